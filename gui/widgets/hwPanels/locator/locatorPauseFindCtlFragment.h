#pragma once
// The locator's range-scan settings: where the scan starts, which way it runs,
// whether following starts by itself when a sonde is found, and "Start". The
// controls follow the locator's scan word while shown; a change the operator
// makes is written back only when it differs from what the locator holds.
#include "gui/widgets/hwPanels/locator/qWinFragment.h"

#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;

class LocatorPauseFindCtlFragment : public QWinFragment {
    Q_OBJECT
public:
    // Bits of the locator's range-scan control word; bits 5 to 7 stay clear.
    enum scanBits : uint8_t {
        scanStartNow = 0x01,    // only in the word that "Start" writes
        scanForward = 0x02,     // clear: backward
        scanFromCurrent = 0x04, // from the antenna's current range position
        scanFrom300km = 0x08,   // meaningful while scanFromCurrent is clear
        scanAutoFollow = 0x10,  // follow the sonde once found
    };
    static constexpr int refreshPeriodMs = 200;

    LocatorPauseFindCtlFragment(kvApp::kvApplication* application,
                                std::shared_ptr<meteoSession::MeteoSessionController> session,
                                std::shared_ptr<hardware::hwTunerBase> tuner,
                                std::shared_ptr<hardware::hwLocatorBase> locator, QWidget* parent);
    ~LocatorPauseFindCtlFragment() override;

    // The word the controls stand for, without the start bit.
    uint8_t settingsWord() const;

    QRadioButton* fromZeroButton() const { return fromZero_; }
    QRadioButton* from300kmButton() const { return from300km_; }
    QRadioButton* fromCurrentButton() const { return fromCurrent_; }
    QRadioButton* forwardButton() const { return forward_; }
    QRadioButton* rewardButton() const { return reward_; }
    QCheckBox* autoFollowBox() const { return autoFollow_; }
    QPushButton* startButton() const { return start_; }

public slots:
    void refresh() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applySettings(bool start);

    bool updating_ = false;
    QRadioButton* fromZero_ = nullptr;
    QRadioButton* from300km_ = nullptr;
    QRadioButton* fromCurrent_ = nullptr;
    QRadioButton* forward_ = nullptr;
    QRadioButton* reward_ = nullptr;
    QCheckBox* autoFollow_ = nullptr;
    QPushButton* start_ = nullptr;
    QButtonGroup* startPoints_ = nullptr;
    QButtonGroup* directions_ = nullptr;
};
