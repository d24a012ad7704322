#pragma once
// The modal editor of text templates with %group.key% macros: the macro
// groups of the application and the keys of the chosen one, a double click
// inserts a macro at the remembered cursor, and the template's expansion is
// shown live below the editor. Without a session in the context a chooser
// picks the session the example is expanded for. GUI thread only.
#include "utilities/textMacros.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextEdit;

namespace kvApp {
class kvApplication;
}

class formatEditorWindow : public QDialog {
    Q_OBJECT
public:
    // Item data of the list entries: the description, the text inserted between the macro characters.
    static constexpr int descriptionRole = -10;
    static constexpr int insertRole = -11;

    // True when the operator pressed OK; text then holds the edited template,
    // otherwise it is untouched. application names the sessions of the chooser.
    static bool editFormatString(QString& text, bool multiLine, const kvApp::formatContext_t& context,
                                 QWidget* parent, kvApp::kvApplication* application = nullptr);

    formatEditorWindow(QString& target, bool multiLine, const kvApp::formatContext_t& context,
                       QWidget* parent, kvApp::kvApplication* application);
    ~formatEditorWindow() override;

    QListWidget* formatsList() const { return formats_; }
    QListWidget* parametersList() const { return parameters_; }
    QLabel* descriptionLabel() const { return description_; }
    QComboBox* sessionChooser() const { return sessions_; }
    // The editor and the example: QTextEdit in multi-line mode, QLineEdit otherwise.
    QWidget* editor() const;
    QWidget* example() const;
    QString exampleText() const;
    int rememberedCursor() const { return cursor_; }

public slots:
    void FormtsItemClicked(QListWidgetItem* item);
    void FormtsItemDoubleClicked(QListWidgetItem* item);
    void onTextChanged(const QString& str);
    void onTextChanged();
    void onCursorPositionChanged(int oldpos, int newpos);
    void onCursorPositionChanged();
    void cBoxIndexChanged(int index);
    void okClicked();
    void cancelClicked();

private:
    QString editorText() const;

    QString& target_;
    const bool multiLine_;
    int cursor_ = -1;
    kvApp::formatContext_t context_;
    kvApp::kvApplication* application_;
    QListWidget* formats_ = nullptr;
    QListWidget* parameters_ = nullptr;
    QLabel* description_ = nullptr;
    QTextEdit* textEditor_ = nullptr;
    QTextEdit* textExample_ = nullptr;
    QLineEdit* lineEditor_ = nullptr;
    QLineEdit* lineExample_ = nullptr;
    QComboBox* sessions_ = nullptr;
};
