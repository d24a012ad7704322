#pragma once
// The program's window until the full main window exists: an empty frame
// titled with the product and version. Closing it asks every task to stop;
// it closes by itself once the task control reports the shut-down (for
// example after a command-line action stopped the program).
#include <QMainWindow>

namespace kvApp {
class kvApplication;
}
class QCloseEvent;
class QTimer;

class plainMainWindow : public QMainWindow {
public:
    // The application must outlive the window.
    explicit plainMainWindow(kvApp::kvApplication& application);
    ~plainMainWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void checkShutdown();

    kvApp::kvApplication& application_;
    QTimer* shutdownTimer_ = nullptr;
};
