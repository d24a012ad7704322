/*
 * Shows sonde search readings as a four-row form of labels, refilled by refresh on the base class
 * timer. Interval texts come from the locator's status table, the battery voltage from the
 * session's last record.
 */
#include "gui/widgets/locator/sondeAutoSearchConfigFragment.h"

#include "hardware/hwLocatorBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "utilities/extendedTelemetry.h"
#include "utilities/keyedTextTable.h"

#include <QFormLayout>
#include <QLabel>

SondeAutoSearchConfigFragment::SondeAutoSearchConfigFragment(
    kvApp::kvApplication* application, std::shared_ptr<meteoSession::MeteoSessionController> session,
    std::shared_ptr<hardware::hwTunerBase> tuner, std::shared_ptr<hardware::hwLocatorBase> locator,
    QWidget* parent)
    : QWinFragment(application, std::move(session), std::move(tuner), std::move(locator), parent,
                   refreshPeriodMs) {
    auto* form = new QFormLayout(this);
    base_ = new QLabel(QStringLiteral("0.00"), this);
    temperature_ = new QLabel(QStringLiteral("0.00"), this);
    humidity_ = new QLabel(QStringLiteral("0.00"), this);
    voltage_ = new QLabel(QStringLiteral("-"), this);
    form->addRow(tr("Base interval (us)"), base_);
    form->addRow(tr("Temp interval (us)"), temperature_);
    form->addRow(tr("Humi interval (us)"), humidity_);
    form->addRow(tr("Battery voltage (V)"), voltage_);
}

SondeAutoSearchConfigFragment::~SondeAutoSearchConfigFragment() = default;

// Does not call the base refresh, which would stop the timer after one tick. Without a locator the
// voltage row is not updated either.
void SondeAutoSearchConfigFragment::refresh() {
    if (!locator_)
        return;
    zmDecoders::keyedTextTable texts;
    // The labels keep their texts when this returns false; when it returns true, a key absent from
    // the table shows 0.00.
    if (locator_->getStatusTexts(texts, statusCounter_)) {
        const auto show = [&texts](QLabel* label, int32_t key) {
            std::string text;
            label->setText(texts.getText(key, text) ? QString::fromUtf8(text.c_str()) : QStringLiteral("0.00"));
        };
        show(base_, keyBaseInterval);
        show(temperature_, keyTemperatureInterval);
        show(humidity_, keyHumidityInterval);
    }
    // Records of another extended type leave the last voltage standing; 12.34 shows as 12.3.
    if (session_ && session_->getLastRecord(lastRecord_) &&
        lastRecord_.extended.type == kvBaseTypes::extendedTelemetryRecord::typeBatVoltage)
        voltage_->setText(QString::number(lastRecord_.extended.number(), 'f', 1));
}
