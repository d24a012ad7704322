#pragma once
// The live log: the records the in-memory logger takes, as they come, in a
// table that only grows. Opening a view switches the capture on, closing any
// view switches it off (and the other views close themselves), so the logger
// costs nothing while no one watches.
#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <memory>

class QCheckBox;
class QTableWidget;
class ramLogger;

namespace kvApp {
class kvApplication;
}

class QRamLogView : public QDialog {
    Q_OBJECT
public:
    // Non-modal; deletes itself when closed.
    QRamLogView(kvApp::kvApplication& application, QWidget* parent);
    ~QRamLogView() override;

    static constexpr int tickMs = 50;

private slots:
    void updTimerEvt();

private:
    void appendRecords();

    QTimer timer_;
    const std::shared_ptr<ramLogger> logger_;
    uint64_t shown_ = 0; // the logger's count of records taken, as far as this view has shown them
    QTableWidget* table_ = nullptr;
    QCheckBox* autoScroll_ = nullptr;
};
