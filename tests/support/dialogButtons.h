#pragma once
// Finding the buttons of a dialog by their texts, as an operator would.
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kvTest {

// The first push button with exactly this text, or null.
inline QPushButton* buttonNamed(QWidget& dialog, const QString& text) {
    for (auto* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

inline QStringList buttonTexts(QWidget& dialog) {
    QStringList texts;
    for (auto* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

} // namespace kvTest
