#pragma once
// The small always-on-top window that steers a replay: the simulator's state
// in the title, a position bar to seek and a speed bar in tenths of real
// time; when the file is refused, why, under the bars. It only watches the
// simulator through a weak pointer, so the hardware set stays free to drop
// it; the window then closes itself. Destroying the window while the replay
// is still the set's own ends it. GUI thread only.
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace simulator {
class simulatorBase;
}

class simulationCtlToolWin : public QWidget {
    Q_OBJECT
public:
    simulationCtlToolWin(QWidget* parent, std::weak_ptr<simulator::simulatorBase> simulator);
    ~simulationCtlToolWin() override;

    QScrollBar* positionBar() const { return timebar_; }
    QScrollBar* speedBar() const { return speedbar_; }
    // Hidden unless the replay failed.
    QLabel* reasonLabel() const { return reason_; }

public slots:
    void updTmrEvent();
    void speedbarvalueChanged(int val);
    void timebarvalueChanged(int val);

private:
    // The simulator, or none after closing the window.
    std::shared_ptr<simulator::simulatorBase> lockOrClose();
    void showState(const simulator::simulatorBase& sim);
    void fitReason();

    std::weak_ptr<simulator::simulatorBase> simulator_;
    QScrollBar* timebar_ = nullptr;
    QScrollBar* speedbar_ = nullptr;
    QLabel* reason_ = nullptr;
    QTimer updTmr_;
};
