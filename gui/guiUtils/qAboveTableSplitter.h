#pragma once
// A thin grey bar next to an option table: dragging it with the left mouse
// button changes the table's minimum height, which is kept in the application
// option "opt.tab_height.<name>", so the table has the same height the next
// time its page is built. Heights below 80 pixels are never set.
#include <QPoint>
#include <QWidget>

#include <string>

namespace kvApp {
class kvApplication;
}

class QAboveTableSplitter : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumTableHeight = 80;
    static constexpr const char* optionPrefix = "opt.tab_height.";

    QAboveTableSplitter(QWidget* parent, QWidget* table, const std::string& name, kvApp::kvApplication* app);
    ~QAboveTableSplitter() override;

    // Sets the stored height (80 or more) as the table's minimum height.
    void restoreHeight();
    void saveHeight();
    std::string optionKey() const { return optionPrefix + name; }
    bool isDragging() const { return dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool dragging = false;
    QPoint pressPos{0, 0};
    int startHeight = 0;
    QWidget* table = nullptr;
    kvApp::kvApplication* app = nullptr;
    std::string name;
};
