#pragma once
// Range following of the locator: automatic or manual, and the offset of the
// range window in microseconds and kilometres. The values follow the locator
// while shown; an edit the operator is typing in is left alone until Return.
#include "gui/guiUtils/enumSelector.h"
#include "gui/widgets/hwPanels/locator/qWinFragment.h"

class QLineEdit;

class LocatorWindowFollowCtlFragment : public QWinFragment {
    Q_OBJECT
public:
    enum followMode : int { followAuto = 0, followManual = 1 };
    // Kilometres of range per microsecond of signal delay.
    static constexpr double kmPerMicrosecond = 299792458.0e-9 / 2.00068;
    static constexpr int refreshPeriodMs = 300;
    static constexpr int selectorWidth = 96;
    static constexpr int selectorHeight = 24;

    LocatorWindowFollowCtlFragment(kvApp::kvApplication* application,
                                   std::shared_ptr<meteoSession::MeteoSessionController> session,
                                   std::shared_ptr<hardware::hwTunerBase> tuner,
                                   std::shared_ptr<hardware::hwLocatorBase> locator, QWidget* parent);
    ~LocatorWindowFollowCtlFragment() override;

    // Writes the locator's values into the controls; an edit with the focus
    // keeps its text unless forced.
    void refreshValues(bool force);

    EnumSelector<int>* modeSelector() const { return mode_; }
    QLineEdit* offsetMicrosecondsEdit() const { return offsetUs_; }
    QLineEdit* offsetKilometresEdit() const { return offsetKm_; }
    QLineEdit* pauseMicrosecondsEdit() const { return pauseUs_; }
    QLineEdit* pauseKilometresEdit() const { return pauseKm_; }

public slots:
    void refresh() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void writeWindowStart(double microseconds);

    EnumSelector<int>* mode_ = nullptr;
    QLineEdit* offsetUs_ = nullptr;
    QLineEdit* offsetKm_ = nullptr;
    // Shown for the layout's sake; no locator value belongs to them.
    QLineEdit* pauseUs_ = nullptr;
    QLineEdit* pauseKm_ = nullptr;
};
