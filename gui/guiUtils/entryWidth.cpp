#include "gui/guiUtils/entryWidth.h"

#include <QFontMetrics>
#include <QMargins>
#include <QStyle>

void fitToEntries(QComboBox& box) {
    box.ensurePolished();
    // Its own least width counts only a few characters, whatever its entries.
    box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box.setMinimumWidth(box.sizeHint().width());
}

void fitToText(QLineEdit& edit) {
    edit.ensurePolished();
    const QMargins margins = edit.textMargins();
    edit.setMinimumWidth(edit.fontMetrics().boundingRect(edit.text()).width() + 4 +
                         2 * edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit) +
                         margins.left() + margins.right());
}
