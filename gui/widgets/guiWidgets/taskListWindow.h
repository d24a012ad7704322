#pragma once
// The list of the application's running tasks with their states, refreshed
// every 30 ms while it is open. For information it has a Close button; while
// the program shuts down it has no title bar, says it waits for the tasks and
// closes itself once none is left. Either way it closes when no task is left.
#include <QDialog>

class QListWidget;
class QTimer;

namespace kvApp {
class kvApplication;
}

class taskListWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int refreshMs = 30;
    // Item data roles: the refresh pass that last saw the task, and its identity.
    static constexpr int passRole = -100;
    static constexpr int idRole = -99;

    taskListWindow(kvApp::kvApplication& application, bool whileShutdown, QWidget* parent);
    ~taskListWindow() override;

    // One pass: new tasks appended, states updated in place, ended tasks removed.
    void refreshTasks();
    QListWidget* list() const { return list_; }

public slots:
    void onCloseTmr();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Widens the window until the longest task name fits its row.
    void fitNames();

    kvApp::kvApplication& app_;
    QTimer* timer_ = nullptr;
    QListWidget* list_ = nullptr;
    int pass_ = 1;
};
