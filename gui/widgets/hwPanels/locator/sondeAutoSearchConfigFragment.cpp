#include "gui/widgets/hwPanels/locator/sondeAutoSearchConfigFragment.h"

#include "hardware/hwLocatorBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "utilities/extendedTelemetry.h"
#include "utilities/keyedTextTable.h"

#include <QGridLayout>
#include <QLabel>

#include <utility>

SondeAutoSearchConfigFragment::SondeAutoSearchConfigFragment(
    kvApp::kvApplication* application, std::shared_ptr<meteoSession::MeteoSessionController> session,
    std::shared_ptr<hardware::hwTunerBase> tuner, std::shared_ptr<hardware::hwLocatorBase> locator,
    QWidget* parent)
    : QWinFragment(application, std::move(session), std::move(tuner), std::move(locator), parent,
                   refreshPeriodMs) {
    auto* grid = new QGridLayout(this);
    base_ = new QLabel(QStringLiteral("0.00"), this);
    temperature_ = new QLabel(QStringLiteral("0.00"), this);
    humidity_ = new QLabel(QStringLiteral("0.00"), this);
    voltage_ = new QLabel(QStringLiteral("-"), this);
    // The captions wrap: beside the other fragments of the Fly page a whole
    // line of them would not fit at the window's opening size.
    int row = 0;
    for (const auto& [caption, value] :
         {std::pair{tr("Base interval (us)"), base_}, std::pair{tr("Temp interval (us)"), temperature_},
          std::pair{tr("Humi interval (us)"), humidity_}, std::pair{tr("Battery voltage (V)"), voltage_}}) {
        auto* label = new QLabel(caption, this);
        label->setWordWrap(true);
        // Two lines at most: the last word alone goes to the second; three
        // would be higher than the fragments beside it.
        const int lastSpace = caption.lastIndexOf(' ');
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(lastSpace > 0 ? caption.left(lastSpace) : caption));
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    grid->setColumnStretch(0, 1);
}

SondeAutoSearchConfigFragment::~SondeAutoSearchConfigFragment() = default;

void SondeAutoSearchConfigFragment::refresh() {
    if (!locator_)
        return;
    zmDecoders::keyedTextTable texts;
    if (locator_->getStatusTexts(texts, statusCounter_)) {
        const auto show = [&texts](QLabel* label, int32_t key) {
            std::string text;
            label->setText(texts.getText(key, text) ? QString::fromUtf8(text.c_str()) : QStringLiteral("0.00"));
        };
        show(base_, keyBaseInterval);
        show(temperature_, keyTemperatureInterval);
        show(humidity_, keyHumidityInterval);
    }
    if (session_ && session_->getLastRecord(lastRecord_) &&
        lastRecord_.extended.type == kvBaseTypes::extendedTelemetryRecord::typeBatVoltage)
        voltage_->setText(QString::number(lastRecord_.extended.number(), 'f', 1));
}
