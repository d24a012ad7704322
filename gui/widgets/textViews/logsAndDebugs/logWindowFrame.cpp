#include "gui/widgets/textViews/logsAndDebugs/logWindowFrame.h"

#include <QDialog>
#include <QString>

void logWindowFrame::apply(QDialog& dialog, const QString& title) {
    dialog.setWindowFlags((dialog.windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint) &
                          ~Qt::WindowContextHelpButtonHint);
    dialog.setWindowTitle(title);
    dialog.setMinimumSize(minimumWidth, minimumHeight);
}
