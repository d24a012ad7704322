#pragma once
// A text browser whose mouse side buttons step through the owner's history
// instead of reaching the browser's own click handling.
#include <QTextBrowser>

class QTextBrowserEx : public QTextBrowser {
    Q_OBJECT
public:
    QTextBrowserEx();

signals:
    void backFwd(bool isBack);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
