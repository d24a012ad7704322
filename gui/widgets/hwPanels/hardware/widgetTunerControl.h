#pragma once
// The strip of receiver controls shown for each meteo session: the frequency
// dial, the signal (RSSI) and AFC gauges, the AFC, LNA and attenuator
// selectors and the AGC switch of the session's tuner channel, the sonde
// tracking selector and the release-point button of its locator, and
// optionally a transceiver selector and the clock panel.
//
// Binding to a session builds the controls its hardware offers: with a
// locator, a compact box layout for the locator's receiver channel; with a
// tuner channel alone, fixed positions with a roller for the frequency. Every
// 50 ms, while visible, the panel reads the channel and the locator back into
// its controls; operator actions go to the hardware at once. Hardware objects
// are never kept: they are locked through the session for each access.
#include "gui/guiUtils/enumSelector.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QMenu;
class QPushButton;
class clockPanelMaker;
class widgetAnalogGauge;
class widgetFrequencyController;
class widgetRoller;
class widgetSwitch;

namespace hardware {
class hwLocatorBase;
class hwTunerChannelBase;
}
namespace meteoSession {
class MeteoSessionController;
}

class widgetTunerControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int updateMs = 50;
    static constexpr int panelHeight = 110;
    static constexpr const char* agcImagePath = ":/images/agc.png";

    explicit widgetTunerControl(QWidget* parent = nullptr);
    ~widgetTunerControl() override;

    // The maker of the clock panel that the option "app.gui.timepanel" asks
    // for; without one no clock is built. Takes effect at the next binding.
    void setClockPanelMaker(std::shared_ptr<clockPanelMaker> maker);
    // Builds the panel for the session's hardware, replacing an earlier build;
    // a session already gone is only stored.
    void setMeteoSession(std::weak_ptr<meteoSession::MeteoSessionController> session);

    // Appends the session's locator commands (drive calibration, flip) to the
    // menu; nothing when the session or its locator is gone.
    static void addLocatorMenuActions(QMenu* menu, std::weak_ptr<meteoSession::MeteoSessionController> session);
    static void fillLocatorMenu(QMenu* menu, std::weak_ptr<meteoSession::MeteoSessionController> session) {
        addLocatorMenuActions(menu, std::move(session));
    }

    // Spreads the gauges and the clock over the width right of the roller,
    // when the width changed since the last spreading.
    void layoutGaugeRow();

    // ---- the built controls, each absent when not built
    bool usesLocatorLayout() const { return built_.locatorLayout; }
    widgetFrequencyController* frequencyDial() const { return built_.dial; }
    widgetRoller* roller() const { return built_.roller; }
    widgetAnalogGauge* rssiGauge() const { return built_.gaugeRssi; }
    widgetAnalogGauge* afcGauge() const { return built_.gaugeAfc; }
    EnumSelector<bool>* afcSelector() const { return built_.selAfc; }
    EnumSelector<int>* lnaSelector() const { return built_.selLna; }
    EnumSelector<int>* attSelector() const { return built_.selAtt; }
    EnumSelector<int>* transceiverSelector() const { return built_.selTransceiver; }
    EnumSelector<int>* trackingSelector() const { return built_.selTracking; }
    widgetSwitch* agcSwitch() const { return built_.switchAgc; }
    QPushButton* releasePointButton() const { return built_.releaseButton; }
    QWidget* clockPanel() const { return built_.clock; }
    const std::vector<QWidget*>& gaugeRow() const { return built_.gaugeRow; }

public slots:
    void onUpdTmr();
    void onAgcSwitch(int pos);
    void onLnaSwitch(int pos);
    void onAttSwitch(int pos);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void removeControls();
    void buildLocatorLayout(const std::shared_ptr<hardware::hwTunerChannelBase>& channel,
                            const std::shared_ptr<hardware::hwLocatorBase>& locator);
    void buildTunerLayout(const std::shared_ptr<hardware::hwTunerChannelBase>& channel);
    void buildClockPanel();
    void makeDial();
    void makeGaugeRssi(const std::shared_ptr<hardware::hwTunerChannelBase>& channel);
    void makeGaugeAfc(const std::shared_ptr<hardware::hwTunerChannelBase>& channel);
    void makeSwitchAfc(const std::shared_ptr<hardware::hwTunerChannelBase>& channel);
    void makeSwitchLna(const std::shared_ptr<hardware::hwTunerChannelBase>& channel);
    void makeSwitchAtt(const std::shared_ptr<hardware::hwTunerChannelBase>& channel);
    void makeSwitchTransceiver(const std::shared_ptr<hardware::hwTunerChannelBase>& channel);
    void makeSwitchAgc(const std::shared_ptr<hardware::hwTunerChannelBase>& channel);
    void makeSwitchTracking(const std::shared_ptr<hardware::hwLocatorBase>& locator);
    void refreshChannel(hardware::hwTunerChannelBase& channel);

    std::weak_ptr<meteoSession::MeteoSessionController> session_;
    std::shared_ptr<clockPanelMaker> clockMaker_;
    // What one binding built; a rebinding starts again from an empty one.
    struct build_t {
        bool locatorLayout = false;
        widgetFrequencyController* dial = nullptr;
        widgetRoller* roller = nullptr;
        widgetAnalogGauge* gaugeRssi = nullptr;
        widgetAnalogGauge* gaugeAfc = nullptr;
        EnumSelector<bool>* selAfc = nullptr;
        EnumSelector<int>* selLna = nullptr;
        EnumSelector<int>* selAtt = nullptr;
        EnumSelector<int>* selTransceiver = nullptr;
        EnumSelector<int>* selTracking = nullptr;
        widgetSwitch* switchAgc = nullptr;
        QPushButton* releaseButton = nullptr;
        QWidget* clock = nullptr;
        QHBoxLayout* outerLayout = nullptr;
        std::vector<QWidget*> gaugeRow;
        int lastSpreadWidth = -1;
    };
    build_t built_;
    QColor frameColor_;
    QTimer updateTimer_;
};
