#include "gui/mainWindow/flyPageWidgets.h"

#include "appCore/kvApplication.h"
#include "gui/guiUtils/orientablePushButton.h"
#include "gui/guiUtils/typedNumber.h"
#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "gui/mainWindow/tunerPanelClockMaker.h"
#include "gui/widgets/hwPanels/hardware/qSpectrPainter.h"
#include "gui/widgets/hwPanels/hardware/qWindowOscPainter.h"
#include "gui/widgets/hwPanels/hardware/widgetTunerControl.h"
#include "gui/widgets/hwPanels/locator/ostraCoordsCircle.h"
#include "gui/widgets/hwPanels/locator/locatorPauseFindCtlFragment.h"
#include "gui/widgets/hwPanels/locator/locatorWindowFollowCtlFragment.h"
#include "gui/widgets/hwPanels/locator/qWinFragment.h"
#include "gui/widgets/hwPanels/locator/sondeAutoSearchConfigFragment.h"
#include "gui/widgets/hwPanels/locator/widgetLocatorEsaAndPosCtl.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwLocatorBase.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/extendedTelemetry.h"
#include "utilities/stringUtils.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>

using meteoSession::MeteoSessionController;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using sets_t = mainInterfaceMSessionLinkedWidgets;

namespace {

constexpr int tunerStretch = 32;
constexpr int narrowButton = 40;
constexpr int stopButton = 80;
constexpr int rowSpacing = 3;
constexpr int fragmentMargin = 4;
constexpr const char* valueStyle = "font-size: 16px;";
constexpr const char* gridStyle = "font-size: 20px;";
// The widest value the values fragment shows (a range in metres).
constexpr const char* widestValue = "000000.0";
// Larger than any distance between two shift choices and a setting.
constexpr int64_t noShiftDistance = 10000000;
constexpr double hertzPerMHz = 1e6;

QString trText(const char* text) {
    return QCoreApplication::translate(sets_t::trContext, text);
}

QString valueOr(const kvBaseTypes::validatableValue<double>& value, const QString& missing) {
    return sets_t::valueText(value, QString(), missing);
}

QString shiftText(int megahertz) {
    return megahertz > 0 ? "+" + QString::number(megahertz) : QString::number(megahertz);
}

QLabel* styledLabel(const QString& text, const char* style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// A row of the right column: a widget with a horizontal layout.
QHBoxLayout* addRow(QVBoxLayout* column, QWidget* parent, int margin) {
    auto* row = new QWidget(parent);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(rowSpacing);
    layout->setContentsMargins(margin, margin, margin, margin);
    column->addWidget(row);
    return layout;
}

bool channelHasSpectrum(const MeteoSessionController& session) {
    const auto channel = session.getTunerChannel().lock();
    return channel && channel->hasSpectrum();
}

std::shared_ptr<kvOptions::optionsInterface> applicationOptions(const hardware::hwLocatorBase& locator) {
    const auto set = locator.getHardware();
    kvApp::kvApplication* application = set ? set->getApp() : nullptr;
    return application ? application->getOptionsHolder(0, std::string()) : nullptr;
}

struct caption_t {
    const char* text;
    const char* initial;
};

const caption_t flyCaptions[flyPageWidgets::flyValueCount] = {
    {QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "T,°C"), "--,-"},
    {QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "U,%"), "--,-"},
    {QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "P,hPa"), "----,-"},
    {QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "H,m"), "----,-"},
    {QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Az,°"), "---,-"},
    {QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "El,°"), "---,-"},
    {QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Sr,°"), "------"},
};

struct gridCell_t {
    flyPageWidgets::coordValue_t value;
    int row;
    int column;
    const char* caption;
};

const gridCell_t gridCells[] = {
    {flyPageWidgets::coefA, 1, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "A coefficient")},
    {flyPageWidgets::coefB, 2, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "B coefficient")},
    {flyPageWidgets::coefC, 3, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "C coefficient")},
    {flyPageWidgets::serialNumber, 4, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Serial number")},
    {flyPageWidgets::manufactured, 1, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Manufactured")},
    {flyPageWidgets::sensorsSerial, 2, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Sensors serial")},
    {flyPageWidgets::surfaceWindSpeed, 3, 2,
     QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Wind speed, m/s")},
    {flyPageWidgets::surfaceWindDirection, 4, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Wind dir, °")},
    {flyPageWidgets::surfacePressure, 1, 4,
     QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Surface pressure, hPa")},
    {flyPageWidgets::surfaceTemperature, 2, 4,
     QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Surface temperature, °C")},
    {flyPageWidgets::surfaceHumidity, 3, 4,
     QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Surface humidity, %")},
    {flyPageWidgets::forecast, 4, 4, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Forecast")},
    {flyPageWidgets::latitude, 6, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Latitude")},
    {flyPageWidgets::longitude, 7, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Longitude")},
    {flyPageWidgets::azimuth, 8, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Azimuth")},
    {flyPageWidgets::elevation, 9, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Elevation")},
    {flyPageWidgets::height, 6, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Height, m")},
    {flyPageWidgets::distance, 7, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Distance, m")},
    {flyPageWidgets::temperature, 8, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Temperature, °C")},
    {flyPageWidgets::humidity, 9, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Humidity, %")},
    {flyPageWidgets::pressure, 6, 4, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Pressure, hPa")},
    {flyPageWidgets::windSpeed, 7, 4, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Wind speed, m/s")},
    {flyPageWidgets::windDirection, 8, 4, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Wind dir, °")},
    {flyPageWidgets::batteryVoltage, 9, 4,
     QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Battery voltage, V")},
};

// Prefly values from the session's options; decimals -1: as stored.
struct optionCell_t {
    flyPageWidgets::coordValue_t value;
    const char* key;
    int decimals;
};

const optionCell_t optionCells[] = {
    {flyPageWidgets::coefA, "probe.decoder.coef.A", 5},
    {flyPageWidgets::coefB, "probe.decoder.coef.B", 2},
    {flyPageWidgets::coefC, "probe.decoder.coef.C", 4},
    {flyPageWidgets::serialNumber, "sonde.serial", -1},
    {flyPageWidgets::manufactured, "sonde.mfgdate", -1},
    {flyPageWidgets::sensorsSerial, "sonde.sensors.serial", -1},
    {flyPageWidgets::surfaceWindSpeed, "surface.wind.speed", -1},
    {flyPageWidgets::surfaceWindDirection, "surface.wind.dir", -1},
    {flyPageWidgets::surfacePressure, "surface.pressure", -1},
    {flyPageWidgets::surfaceTemperature, "surface.temp", -1},
    {flyPageWidgets::surfaceHumidity, "surface.humidity", -1},
    {flyPageWidgets::forecast, "surface.clouds", -1},
};

} // namespace

flyPageWidgets::flyPageWidgets(QWidget* page, const std::shared_ptr<MeteoSessionController>& session)
    : QObject(nullptr), page_(page), session_(session) {
    const auto set = session ? session->getHardware() : nullptr;
    const auto locator = set ? set->getLocator() : nullptr;
    locatorVariant_ = locator != nullptr;
    if (locatorVariant_)
        buildLocatorVariant(session, locator);
    else
        buildCoordinatesVariant(session);
}

flyPageWidgets::~flyPageWidgets() = default;

// ---- the locator variant ------------------------------------------------------------

void flyPageWidgets::buildLocatorVariant(const std::shared_ptr<MeteoSessionController>& session,
                                         const std::shared_ptr<hardware::hwLocatorBase>& locator) {
    auto* pageLayout = new QVBoxLayout(page_);
    pageLayout->setContentsMargins(fragmentMargin, fragmentMargin, fragmentMargin, fragmentMargin);
    pageLayout->setSpacing(rowSpacing);
    tunerControl_ = new widgetTunerControl;
    tunerControl_->setClockPanelMaker(std::make_shared<tunerPanelClockMaker>());
    tunerControl_->setMeteoSession(session_);
    pageLayout->addWidget(tunerControl_, tunerStretch);
    auto* body = new QHBoxLayout;
    pageLayout->addLayout(body);
    auto* grid = new QGridLayout;
    body->addLayout(grid);
    esaControl_ = new widgetLocatorEsaAndPosCtl;
    esaControl_->setMeteoSession(session_);
    esaControl_->setLocator(locator);
    esaControl_->setAutoRepaint(true);
    // It draws the largest square its cell allows, centred, and asks for no
    // size of its own: a square as high as the cell would run under the
    // elevation buttons and the fragments beside it.
    esaControl_->setDecimals(1);
    esaControl_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(esaControl_, 0, 0);
    grid->addWidget(buildAzimuthButtons(locator), 1, 0);
    // Beside the azimuth row too: the column holds five buttons.
    grid->addWidget(buildElevationButtons(locator), 0, 1, 2, 1);

    loadSteps(locator);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    body->addLayout(column);
    QHBoxLayout* first = addRow(column, page_, 1);
    first->addWidget(buildValuesFragment());
    first->addWidget(buildSettingsFragment(session, locator));
    const std::string key = session->getUid() + ".fly";
    if (channelHasSpectrum(*session)) {
        spectrum_ = new QSpectrPainter(session->getApp(), key);
        spectrum_->setMeteoSession(session_);
        spectrum_->setAutoRepaint(true);
        spectrum_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        first->addWidget(spectrum_);
    }
    QHBoxLayout* second = addRow(column, page_, 0);
    oscilloscope_ = new QWindowOscPainter(session->getApp(), key);
    oscilloscope_->setMeteoSession(session_);
    oscilloscope_->setAutoRepaint(true);
    oscilloscope_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    second->addWidget(oscilloscope_);
    // The fragments take the page's whole width under the control and the
    // column: beside the control they would cut their texts at the window's
    // opening size.
    auto* fragments = new QVBoxLayout;
    fragments->setContentsMargins(0, 0, 0, 0);
    pageLayout->addLayout(fragments);
    QHBoxLayout* third = addRow(fragments, page_, 1);
    third->parentWidget()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    kvApp::kvApplication* application = session->getApp();
    const auto tuner = session->getHardware()->getTuner();
    // Room to spare goes to the last fragment, whose captions wrap. Tight
    // margins and rows: at the window's opening size the page has no pixel
    // to give them.
    const auto place = [third](QWinFragment* fragment, int stretch) {
        fragment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        fragment->layout()->setContentsMargins(fragmentMargin, fragmentMargin, fragmentMargin, fragmentMargin);
        fragment->layout()->setSpacing(rowSpacing);
        third->addWidget(fragment, stretch);
    };
    if (!application || application->guiFlags.addPauseSearchBox()) {
        pauseSearch_ = new LocatorPauseFindCtlFragment(application, session, tuner, locator, nullptr);
        place(pauseSearch_, 0);
    }
    windowFollow_ = new LocatorWindowFollowCtlFragment(application, session, tuner, locator, nullptr);
    place(windowFollow_, 0);
    autoSearch_ = new SondeAutoSearchConfigFragment(application, session, tuner, locator, nullptr);
    place(autoSearch_, 1);
}

namespace {

// One pointing button: its text, least size along its length, place in the
// row, direction and step (none: the drive's stop).
struct pointing_t {
    const char* text;
    int size;
    Qt::Alignment alignment;
    double sign;
    const double* step;
};

// The angle the buttons of one row or column move.
struct pointingAxis_t {
    hardware::hwLocatorBase::vDouble (hardware::hwLocatorBase::*target)() const;
    bool (hardware::hwLocatorBase::*setTarget)(double);
    unsigned stopCommand;
};

// Builds the buttons into the layout; a press moves the locator's target by
// the step read at that moment, unless the target is unknown.
template <typename Button, size_t N>
void addPointingButtons(QObject* context, QBoxLayout* layout, const pointing_t (&table)[N],
                        std::array<Button*, N>& buttons, const std::shared_ptr<hardware::hwLocatorBase>& locator,
                        const pointingAxis_t& axis, const std::function<void(Button*, int)>& size) {
    for (size_t i = 0; i < N; ++i) {
        const pointing_t& b = table[i];
        auto* button = new Button(b.step ? QString(b.text) : trText(b.text), layout->parentWidget());
        size(button, b.size);
        layout->addWidget(button, 0, b.alignment);
        buttons[i] = button;
        if (!b.step) {
            QObject::connect(button, &QPushButton::clicked, context,
                             [locator, command = axis.stopCommand] { locator->executeCommand(command); });
            continue;
        }
        QObject::connect(button, &QPushButton::clicked, context, [locator, axis, sign = b.sign, step = b.step] {
            const auto target = ((*locator).*axis.target)();
            if (target.valid)
                ((*locator).*axis.setTarget)(target.value + sign * *step);
        });
    }
}

} // namespace

QWidget* flyPageWidgets::buildAzimuthButtons(const std::shared_ptr<hardware::hwLocatorBase>& locator) {
    auto* row = new QWidget(page_);
    auto* layout = new QHBoxLayout(row);
    const pointing_t buttons[azButtonCount] = {
        {"<<", narrowButton, Qt::AlignLeft, -1.0, &bigStep_},
        {"<", narrowButton, Qt::AlignLeft, -1.0, &smallStep_},
        {QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Stop"), stopButton, Qt::AlignCenter, 0.0, nullptr},
        {">", narrowButton, Qt::AlignRight, 1.0, &smallStep_},
        {">>", narrowButton, Qt::AlignRight, 1.0, &bigStep_},
    };
    const pointingAxis_t axis{&hardware::hwLocatorBase::getTargetAzimuth, &hardware::hwLocatorBase::setTargetAzimuth,
                              hardware::cmdStopDriveFirst};
    addPointingButtons<QPushButton>(this, layout, buttons, azimuthButtons_, locator, axis,
                                    [](QPushButton* button, int width) {
                                        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
                                        button->setMinimumWidth(width);
                                    });
    return row;
}

QWidget* flyPageWidgets::buildElevationButtons(const std::shared_ptr<hardware::hwLocatorBase>& locator) {
    auto* column = new QWidget(page_);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // Top to bottom; the top buttons lower the antenna. The arrows are as
    // long as their text, leaving the column's height to the stop.
    const pointing_t buttons[elButtonCount] = {
        {">>", 0, Qt::AlignTop, -1.0, &bigStep_},
        {">", 0, Qt::AlignTop, -1.0, &smallStep_},
        {QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Stop"), stopButton, Qt::AlignVCenter, 0.0,
         nullptr},
        {"<", 0, Qt::AlignBottom, 1.0, &smallStep_},
        {"<<", 0, Qt::AlignBottom, 1.0, &bigStep_},
    };
    const pointingAxis_t axis{&hardware::hwLocatorBase::getTargetElevation,
                              &hardware::hwLocatorBase::setTargetElevation, hardware::cmdStopDriveSecond};
    addPointingButtons<OrientablePushButton>(this, layout, buttons, elevationButtons_, locator, axis,
                                             [](OrientablePushButton* button, int length) {
                                                 button->setMinimumLength(length);
                                             });
    return column;
}

QWinFragment* flyPageWidgets::buildValuesFragment() {
    const auto session = session_.lock();
    auto* fragment = new QWinFragment(session ? session->getApp() : nullptr, nullptr, nullptr, nullptr, nullptr, -1);
    fragment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* grid = new QGridLayout(fragment);
    grid->setSpacing(1);
    for (size_t i = 0; i < flyValueCount; ++i) {
        grid->addWidget(styledLabel(trText(flyCaptions[i].text), valueStyle, fragment), int(i), 0);
        flyValues_[i] = styledLabel(flyCaptions[i].initial, valueStyle, fragment);
        // Room for the widest value from the start, so that the first values
        // do not find the fragment too narrow.
        flyValues_[i]->ensurePolished();
        flyValues_[i]->setMinimumWidth(flyValues_[i]->fontMetrics().horizontalAdvance(widestValue));
        grid->addWidget(flyValues_[i], int(i), 1);
    }
    return fragment;
}

QWinFragment* flyPageWidgets::buildSettingsFragment(const std::shared_ptr<MeteoSessionController>& session,
                                                    const std::shared_ptr<hardware::hwLocatorBase>& locator) {
    auto* fragment =
        new QWinFragment(session->getApp(), session, session->getHardware()->getTuner(), locator, nullptr, -1);
    fragment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* grid = new QGridLayout(fragment);

    shiftCombo_ = new QComboBox(fragment);
    for (int megahertz = shiftMinMHz; megahertz <= shiftMaxMHz; ++megahertz)
        shiftCombo_->addItem(shiftText(megahertz), double(megahertz) * hertzPerMHz);
    auto* shiftCaption =
        new QLabel(trText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Transmitter shift, MHz")), fragment);
    // It wraps rather than crowd the values beside it at the window's opening size.
    shiftCaption->setWordWrap(true);
    shiftCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(shiftCaption, 1, 0);
    grid->addWidget(shiftCombo_, 1, 1);
    grid->addWidget(new QLabel(trText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Step moving config")),
                               fragment),
                    2, 0, 1, 2, Qt::AlignHCenter | Qt::AlignBottom);
    bigStepEdit_ = new QLineEdit(fragment);
    smallStepEdit_ = new QLineEdit(fragment);
    grid->addWidget(new QLabel(trText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Big step,°")), fragment),
                    3, 0, Qt::AlignRight);
    grid->addWidget(bigStepEdit_, 3, 1);
    grid->addWidget(
        new QLabel(trText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Small step,°")), fragment), 4, 0,
        Qt::AlignRight);
    grid->addWidget(smallStepEdit_, 4, 1);

    const auto stepEntered = [this, locator](QLineEdit* edit, double* step) {
        connect(edit, &QLineEdit::returnPressed, this, [this, locator, edit, step] {
            if (const auto typed = typedNumber::read(edit->text())) {
                *step = *typed;
                saveSteps(locator);
            }
            refreshStepEdits(true);
        });
    };
    stepEntered(bigStepEdit_, &bigStep_);
    stepEntered(smallStepEdit_, &smallStep_);
    connect(shiftCombo_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, locator](int) { shiftChosen(locator); });
    refreshStepEdits(true);
    return fragment;
}

void flyPageWidgets::loadSteps(const std::shared_ptr<hardware::hwLocatorBase>& locator) {
    if (const auto options = applicationOptions(*locator)) {
        // The stored value or the step as it is: an absent key leaves it.
        options->getDouble(bigStepKey, bigStep_);
        options->getDouble(smallStepKey, smallStep_);
    }
}

void flyPageWidgets::saveSteps(const std::shared_ptr<hardware::hwLocatorBase>& locator) {
    const auto options = locator ? applicationOptions(*locator) : nullptr;
    if (!options)
        return;
    options->setDouble(bigStepKey, bigStep_, false);
    options->setDouble(smallStepKey, smallStep_, false);
}

void flyPageWidgets::refreshStepEdits(bool force) {
    if (!bigStepEdit_ || !smallStepEdit_)
        return;
    if (force || !bigStepEdit_->hasFocus())
        bigStepEdit_->setText(QString::number(bigStep_, 'f', 1));
    if (force || !smallStepEdit_->hasFocus())
        smallStepEdit_->setText(QString::number(smallStep_, 'f', 1));
}

void flyPageWidgets::shiftChosen(const std::shared_ptr<hardware::hwLocatorBase>& locator) {
    if (shiftUpdating_)
        return;
    const auto hertz = static_cast<int32_t>(shiftCombo_->currentData().toDouble());
    locator->setSwitch(hardware::swFreqOffset, static_cast<uint32_t>(hertz));
    refreshTransmitterShift(true);
}

void flyPageWidgets::refreshTransmitterShift(bool force) {
    if (!shiftCombo_)
        return;
    const auto session = session_.lock();
    const auto set = session ? session->getHardware() : nullptr;
    const auto locator = set ? set->getLocator() : nullptr;
    const auto setting = locator ? locator->getSwitch(hardware::swFreqOffset) : hardware::hwLocatorBase::vU64();
    if (!setting.valid) {
        shiftCombo_->setEnabled(false);
        return;
    }
    if (shiftCombo_->hasFocus() && !force)
        return;
    shiftCombo_->setEnabled(true);
    // The locator holds the offset as a signed 32-bit number of hertz.
    const double hertz = static_cast<int32_t>(static_cast<uint32_t>(setting.value));
    int nearest = -1;
    int64_t best = noShiftDistance;
    for (int i = 0; i < shiftCombo_->count(); ++i) {
        const auto distance = static_cast<int64_t>(std::fabs(shiftCombo_->itemData(i).toDouble() - hertz));
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    if (nearest < 0 || nearest == shiftCombo_->currentIndex())
        return;
    shiftUpdating_ = true;
    shiftCombo_->setCurrentIndex(nearest);
    shiftUpdating_ = false;
}

// ---- the coordinates variant -------------------------------------------------------------

void flyPageWidgets::buildCoordinatesVariant(const std::shared_ptr<MeteoSessionController>& session) {
    auto* pageLayout = new QVBoxLayout(page_);
    auto* top = new QHBoxLayout;
    pageLayout->addLayout(top);
    auto* grid = new QGridLayout;
    pageLayout->addLayout(grid);
    coordsCircle_ = new ostraCoordsCircle;
    top->addWidget(coordsCircle_);
    if (session && channelHasSpectrum(*session)) {
        spectrum_ = new QSpectrPainter(session->getApp(), session->getUid() + ".fly.p");
        spectrum_->setMeteoSession(session_);
        spectrum_->setAutoRepaint(true);
        top->addWidget(spectrum_);
    }
    grid->addWidget(styledLabel(trText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Prefly data")),
                                gridStyle, page_),
                    0, 0, 1, 6);
    grid->addWidget(styledLabel(trText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Current data")),
                                gridStyle, page_),
                    5, 0, 1, 6);
    for (const gridCell_t& cell : gridCells) {
        grid->addWidget(styledLabel(trText(cell.caption), gridStyle, page_), cell.row, cell.column);
        coordValues_[cell.value] = styledLabel(QStringLiteral("-.-"), gridStyle, page_);
        grid->addWidget(coordValues_[cell.value], cell.row, cell.column + 1);
    }
}

// ---- the periodic update ---------------------------------------------------------------

void flyPageWidgets::update(const std::shared_ptr<MeteoSessionController>& session, const record_t& last,
                            bool fresh) {
    const auto set = session ? session->getHardware() : nullptr;
    if (!set)
        return;
    refreshStepEdits(false);
    refreshTransmitterShift(false);
    const auto locator = set->getLocator();
    if (locatorVariant_ && locator)
        showLocatorValues(*locator, last, fresh);
    else if (!locatorVariant_)
        showCoordinates(session, last);
}

void flyPageWidgets::showLocatorValues(const hardware::hwLocatorBase& locator, const record_t& last, bool fresh) {
    const QString noAngle = QStringLiteral("---.-");
    const auto target = locator.getTargetAzimuth();
    const auto geoAzimuth = target.valid ? locator.deviceToGeoAzimuth(target.value, NAN) : target;
    flyValues_[flyAzimuth]->setText(valueOr(geoAzimuth, noAngle));
    const auto current = locator.getElevation();
    const auto geoElevation = current.valid ? locator.deviceToGeoElevation(current.value) : current;
    flyValues_[flyElevation]->setText(valueOr(geoElevation, noAngle));
    flyValues_[flyRange]->setText(valueOr(locator.range(), QStringLiteral("------")));
    if (!fresh)
        return;
    flyValues_[flyPressure]->setText(sets_t::pressureText(last, false));
    flyValues_[flyTemperature]->setText(valueOr(MeteoSessionController::pickTemperature(last), "--.-"));
    flyValues_[flyHumidity]->setText(valueOr(MeteoSessionController::pickHumidity(last), "--.-"));
    flyValues_[flyHeight]->setText(valueOr(MeteoSessionController::pickHeight(last), "----.-"));
}

void flyPageWidgets::showCoordinates(const std::shared_ptr<MeteoSessionController>& session, const record_t& last) {
    if (const auto options = session->getOptions()) {
        for (const optionCell_t& cell : optionCells) {
            const auto value = options->getValue(cell.key);
            const std::string text =
                !value ? std::string() : value->toString(cell.decimals >= 0 ? &cell.decimals : nullptr);
            coordValues_[cell.value]->setText(QString::fromStdString(text));
        }
    }
    auto& V = coordValues_;
    if (last.coordFilt.wgs84Valid) {
        V[latitude]->setText(QString::fromStdString(MeteoSessionController::formatDegMinSec(
            last.coordFilt.wgs84.lat, trText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "S")).toStdString(),
            trText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "N")).toStdString())));
        V[longitude]->setText(QString::fromStdString(MeteoSessionController::formatDegMinSec(
            last.coordFilt.wgs84.lon, trText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "W")).toStdString(),
            trText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "E")).toStdString())));
    } else {
        V[latitude]->setText(QStringLiteral("--.--"));
        V[longitude]->setText(QStringLiteral("--.--"));
    }
    if (last.raeValid) {
        const QString azimuthText = QString::fromStdString(kvUtils::doubleToText(last.rae.azimuth, 1)) + "°";
        const QString elevationText = QString::fromStdString(kvUtils::doubleToText(last.rae.elevation, 2)) + "°";
        V[azimuth]->setText(azimuthText);
        V[elevation]->setText(elevationText);
        V[distance]->setText(sets_t::rangeText(last.rae.range));
        if (coordsCircle_ != nullptr) {
            coordsCircle_->setTexts(azimuthText, elevationText);
            coordsCircle_->setPosition(last.rae.azimuth, last.rae.elevation);
        }
    } else {
        V[azimuth]->setText(QStringLiteral("---"));
        V[elevation]->setText(QStringLiteral("---"));
        V[distance]->setText(QStringLiteral("----"));
        if (coordsCircle_ != nullptr)
            coordsCircle_->clearPosition();
    }
    const QString dashes = QStringLiteral("---");
    V[height]->setText(valueOr(MeteoSessionController::pickHeight(last), dashes));
    V[temperature]->setText(valueOr(MeteoSessionController::pickTemperature(last), dashes));
    V[humidity]->setText(valueOr(MeteoSessionController::pickHumidity(last), dashes));
    V[windSpeed]->setText(valueOr(MeteoSessionController::pickWindSpeed(last), dashes));
    V[windDirection]->setText(valueOr(MeteoSessionController::pickWindDirection(last), dashes));
    V[pressure]->setText(sets_t::pressureText(last, false));
    if (last.extended.type == kvBaseTypes::extendedTelemetryRecord::typeBatVoltage)
        V[batteryVoltage]->setText(QString::fromStdString(kvUtils::doubleToText(last.extended.number(), 1)));
}
