#include "gui/widgets/lua/QTextBrowserEx.h"

#include <QMouseEvent>

QTextBrowserEx::QTextBrowserEx() : QTextBrowser(nullptr) {}

void QTextBrowserEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        event->ignore();
        emit backFwd(true);
    } else if (event->button() == Qt::ForwardButton) {
        event->ignore();
        emit backFwd(false);
    } else {
        QTextBrowser::mousePressEvent(event);
    }
}
