#pragma once
// What the automatic sonde search measures: the analog sonde's pulse
// intervals as the locator reports them, and the battery voltage from the
// session's newest record. Read-only.
#include "gui/widgets/hwPanels/locator/qWinFragment.h"
#include "utilities/telemetryRecord.h"

#include <cstdint>

class QLabel;

class SondeAutoSearchConfigFragment : public QWinFragment {
    Q_OBJECT
public:
    // Keys of the locator's status texts.
    enum statusKey : int32_t { keyTemperatureInterval = 0, keyHumidityInterval = 1, keyBaseInterval = 2 };
    static constexpr int refreshPeriodMs = 200;

    SondeAutoSearchConfigFragment(kvApp::kvApplication* application,
                                  std::shared_ptr<meteoSession::MeteoSessionController> session,
                                  std::shared_ptr<hardware::hwTunerBase> tuner,
                                  std::shared_ptr<hardware::hwLocatorBase> locator, QWidget* parent);
    ~SondeAutoSearchConfigFragment() override;

    QLabel* baseIntervalLabel() const { return base_; }
    QLabel* temperatureIntervalLabel() const { return temperature_; }
    QLabel* humidityIntervalLabel() const { return humidity_; }
    QLabel* batteryVoltageLabel() const { return voltage_; }

public slots:
    void refresh() override;

private:
    int32_t statusCounter_ = 0;
    kvBaseTypes::zmTelemetryRecordStruct lastRecord_{};
    QLabel* base_ = nullptr;
    QLabel* temperature_ = nullptr;
    QLabel* humidity_ = nullptr;
    QLabel* voltage_ = nullptr;
};
