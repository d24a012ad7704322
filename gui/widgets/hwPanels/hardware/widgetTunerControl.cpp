#include "gui/widgets/hwPanels/hardware/widgetTunerControl.h"

#include "appCore/kvApplication.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/widgetAnalogGauge.h"
#include "gui/guiUtils/widgetRoller.h"
#include "gui/guiUtils/widgetSwitch.h"
#include "gui/widgets/hwPanels/hardware/clockPanelMaker.h"
#include "gui/widgets/hwPanels/hardware/panelFrame.h"
#include "gui/widgets/hwPanels/hardware/widgetFrequencyController.h"
#include "hardware/hwLocatorBase.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "utilities/sessionStateFlags.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

using sessionPtr = std::weak_ptr<meteoSession::MeteoSessionController>;

// Positions of the LNA and attenuator selectors.
enum switchChoice : int { choiceAuto = 0, choiceOn = 1, choiceOff = 2 };
// The channel's switch modes.
enum switchMode : int { modeAutoOn = 0, modeAutoOff = 1, modeManualOn = 2, modeManualOff = 3 };

// "Auto" keeps the switch's present on/off state.
int modeForChoice(int choice, int currentMode) {
    switch (choice) {
    case choiceOn:
        return modeManualOn;
    case choiceOff:
        return modeManualOff;
    default:
        return currentMode == modeAutoOff || currentMode == modeManualOff ? modeAutoOff : modeAutoOn;
    }
}

int choiceForMode(int mode) {
    switch (mode) {
    case modeManualOn:
        return choiceOn;
    case modeManualOff:
        return choiceOff;
    default:
        return choiceAuto;
    }
}

void showSwitchMode(EnumSelector<int>* selector, const kvBaseTypes::validatableValue<int>& mode) {
    if (!selector)
        return;
    if (mode.valid)
        selector->setValue(choiceForMode(mode.value));
    selector->setEnabled(mode.valid);
}

QHBoxLayout* rowLayout() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    return row;
}

QVBoxLayout* columnLayout() {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    return column;
}

// One locator command entry: while its running query answers true, a
// disabled entry with the running text; otherwise the command, enabled only
// outside the flight.
void addLocatorCommand(QMenu* menu, const sessionPtr& session, hardware::hwLocatorBase& locator,
                       unsigned runningQuery, const QString& runningText, unsigned command,
                       const QString& commandText, bool inFlight) {
    if (locator.executeCommand(runningQuery)) {
        menu->addAction(runningText)->setEnabled(false);
        return;
    }
    QAction* action = menu->addAction(commandText);
    action->setEnabled(!inFlight);
    QObject::connect(action, &QAction::triggered, menu, [session, command] {
        if (auto l = meteoSession::MeteoSessionController::lockLocator(session))
            l->executeCommand(command);
    });
}

} // namespace

widgetTunerControl::widgetTunerControl(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(&updateTimer_, &QTimer::timeout, this, &widgetTunerControl::onUpdTmr);
    updateTimer_.setInterval(updateMs);
    updateTimer_.start();
    frameColor_ = DesignConfig::instance().frameColor();
}

widgetTunerControl::~widgetTunerControl() = default;

void widgetTunerControl::setClockPanelMaker(std::shared_ptr<clockPanelMaker> maker) {
    clockMaker_ = std::move(maker);
}

void widgetTunerControl::setMeteoSession(std::weak_ptr<meteoSession::MeteoSessionController> session) {
    session_ = std::move(session);
    const auto locked = session_.lock();
    if (!locked)
        return;
    removeControls();
    const auto locator = locked->getLocator().lock();
    const auto channel = locked->getTunerChannel().lock();
    if (locator && channel)
        buildLocatorLayout(channel, locator);
    else if (channel)
        buildTunerLayout(channel);
    for (QWidget* gauge : {static_cast<QWidget*>(built_.gaugeRssi), static_cast<QWidget*>(built_.gaugeAfc)})
        if (gauge)
            built_.gaugeRow.push_back(gauge);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFixedHeight(panelHeight);
    const kvApp::kvApplication* app = locked->getApp();
    if (app && app->guiFlags.timePanel() == kvApp::appGuiFlags::timePanelTunerPanel)
        buildClockPanel();
}

void widgetTunerControl::removeControls() {
    // Every child is a control of the earlier build (or holds some).
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    delete built_.outerLayout;
    built_ = build_t();
}

void widgetTunerControl::makeDial() {
    built_.dial = new widgetFrequencyController(this);
    built_.dial->setMeteoSession(session_);
}

void widgetTunerControl::buildLocatorLayout(const std::shared_ptr<hardware::hwTunerChannelBase>& channel,
                                            const std::shared_ptr<hardware::hwLocatorBase>& locator) {
    built_.locatorLayout = true;
    built_.outerLayout = new QHBoxLayout(this);
    built_.outerLayout->setContentsMargins(3, 3, 3, 3);
    built_.outerLayout->setSpacing(4);

    auto* leftBlock = new QWidget(this);
    leftBlock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    leftBlock->setMaximumWidth(400);
    auto* blockLayout = columnLayout();
    leftBlock->setLayout(blockLayout);
    built_.outerLayout->addWidget(leftBlock, 400);
    auto* columns = rowLayout();
    blockLayout->addLayout(columns);
    auto* leftColumn = columnLayout();
    auto* rightColumn = columnLayout();
    columns->addLayout(leftColumn);
    columns->addLayout(rightColumn);

    built_.releaseButton = new QPushButton(tr("Navigate to release point"), leftBlock);
    built_.releaseButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    connect(built_.releaseButton, &QPushButton::clicked, this, [this] {
        if (auto l = meteoSession::MeteoSessionController::lockLocator(session_))
            l->executeCommand(hardware::cmdToReleasePoint);
    });
    rightColumn->addWidget(built_.releaseButton);

    makeDial();
    built_.dial->setDigitCount(5);
    built_.dial->setFractionDigits(1);
    built_.dial->setUnitExponent(5);
    built_.dial->setRollerStep(10000.0, true);
    leftColumn->addWidget(built_.dial);

    makeGaugeRssi(channel);
    makeGaugeAfc(channel);
    for (widgetAnalogGauge* gauge : {built_.gaugeRssi, built_.gaugeAfc})
        if (gauge) {
            gauge->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
            built_.outerLayout->addWidget(gauge, 100);
        }

    makeSwitchAfc(channel);
    built_.selAfc->setMaximumWidth(130);
    leftColumn->addWidget(built_.selAfc);

    const kvApp::kvApplication* app = session_.lock() ? session_.lock()->getApp() : nullptr;
    if (app && app->guiFlags.showTranscvr())
        makeSwitchTransceiver(channel);
    if (built_.selTransceiver) {
        auto* row = rowLayout();
        row->addWidget(new QLabel(tr("Transceiver"), leftBlock));
        built_.selTransceiver->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(built_.selTransceiver);
        blockLayout->addLayout(row);
    } else {
        blockLayout->addStretch(0);
    }

    const auto addLabelledRow = [&](const QString& label, QWidget* selector) {
        auto* row = rowLayout();
        row->addWidget(new QLabel(label, leftBlock));
        selector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(selector);
        rightColumn->addLayout(row);
    };
    makeSwitchTracking(locator);
    addLabelledRow(tr("Sonde tracking"), built_.selTracking);
    makeSwitchLna(channel);
    if (built_.selLna)
        addLabelledRow(tr("ESA zone"), built_.selLna);
    built_.outerLayout->addStretch(1);
}

void widgetTunerControl::buildTunerLayout(const std::shared_ptr<hardware::hwTunerChannelBase>& channel) {
    built_.locatorLayout = false;
    makeDial();
    built_.dial->move(4, 4);
    built_.roller = new widgetRoller(this);
    built_.roller->setGeometry(300, 0, 100, 80);
    connect(built_.roller, &widgetRoller::onRoll, built_.dial, &widgetFrequencyController::changeFreqByRoller);
    // The switches side by side under the dial, each as wide as its texts
    // need in the language shown; the gauges stand right of them.
    int right = 8;
    const auto place = [&right](QWidget* selector, int width) {
        if (!selector)
            return;
        width = std::max(width, selector->sizeHint().width());
        selector->setGeometry(right, 80, width, 22);
        right += width + 5;
    };
    makeSwitchAfc(channel);
    place(built_.selAfc, 96);
    makeSwitchLna(channel);
    place(built_.selLna, 144);
    makeSwitchAtt(channel);
    if (!built_.selLna)
        right = 258;
    place(built_.selAtt, 144);
    // The gauges keep their place at 400 while the switches end by 402 (the
    // layout lets the gauge frame overlap the last switch by 2 px).
    const int gaugesLeft = std::max(400, right - 5 - 2);
    makeGaugeRssi(channel);
    if (built_.gaugeRssi)
        built_.gaugeRssi->setGeometry(gaugesLeft, 4, 140, 100);
    makeGaugeAfc(channel);
    built_.gaugeAfc->setGeometry(gaugesLeft + 160, 4, 140, 100);
    makeSwitchAgc(channel);
    if (built_.switchAgc)
        built_.switchAgc->setGeometry(108, 60, 150, 20);
}

void widgetTunerControl::buildClockPanel() {
    if (!clockMaker_)
        return;
    built_.clock = clockMaker_->makeClockPanel(this, [session = session_] { return session.lock(); });
    if (!built_.clock)
        return;
    built_.clock->setMinimumWidth(110);
    if (built_.locatorLayout) {
        // The gauges follow the box layout, so the clock goes into it too,
        // before the closing stretch.
        built_.outerLayout->insertWidget(built_.outerLayout->count() - 1, built_.clock);
    } else {
        // Without a gauge the clock starts where the gauge row would.
        const int x = built_.gaugeRow.empty() ? 400 : built_.gaugeRow.back()->geometry().right() + 4;
        built_.clock->setGeometry(x, 8, 150, 94);
    }
    built_.gaugeRow.push_back(built_.clock);
}

void widgetTunerControl::makeGaugeRssi(const std::shared_ptr<hardware::hwTunerChannelBase>& channel) {
    const hardware::rssiScale_t scale = channel->getRssiScale();
    if (!scale.valid)
        return;
    built_.gaugeRssi = new widgetAnalogGauge(this);
    built_.gaugeRssi->setRanges({
        {scale.bottom, 0.0, Qt::red, Qt::red, 6},
        {scale.firstMark, 0.2, Qt::black, Qt::black, 2},
        {scale.secondMark, 0.4, Qt::black, Qt::black, 2},
        {scale.thirdMark, 0.6, Qt::black, Qt::black, 3},
        {scale.highMark, 0.8, Qt::green, Qt::black, 3},
        {scale.top, 1.0, Qt::green, Qt::green, 7},
    });
    built_.gaugeRssi->setCaption(tr("RSSI"));
    built_.gaugeRssi->setPrecision(1);
    built_.gaugeRssi->setShowValue(1);
}

void widgetTunerControl::makeGaugeAfc(const std::shared_ptr<hardware::hwTunerChannelBase>&) {
    built_.gaugeAfc = new widgetAnalogGauge(this);
    built_.gaugeAfc->setRanges({
        {-100.0, 0.0, Qt::black, Qt::black, 6},
        {-10.0, 0.4, Qt::blue, Qt::blue, 2},
        {0.0, 0.5, Qt::green, Qt::black, 0},
        {10.0, 0.6, Qt::black, Qt::green, 2},
        {100.0, 1.0, Qt::black, Qt::black, 6},
    });
    built_.gaugeAfc->setCaption(tr("AFC"));
    built_.gaugeAfc->setShowValue(0);
}

void widgetTunerControl::makeSwitchAfc(const std::shared_ptr<hardware::hwTunerChannelBase>&) {
    built_.selAfc = new EnumSelector<bool>(this, {{tr("AFC"), true}, {tr("MFC"), false}});
    built_.selAfc->onSelected = [this](bool automatic) {
        if (auto c = meteoSession::MeteoSessionController::lockTunerChannel(session_))
            c->setAfc(automatic);
    };
}

void widgetTunerControl::makeSwitchLna(const std::shared_ptr<hardware::hwTunerChannelBase>& channel) {
    if (!channel->hasLnaControl())
        return;
    built_.selLna = new EnumSelector<int>(this, {{tr("Auto"), choiceAuto}, {tr("Far"), choiceOn}, {tr("Near"), choiceOff}});
    built_.selLna->onSelected = [this](int choice) { onLnaSwitch(choice); };
}

void widgetTunerControl::makeSwitchAtt(const std::shared_ptr<hardware::hwTunerChannelBase>& channel) {
    if (!channel->hasAttControl())
        return;
    built_.selAtt = new EnumSelector<int>(this, {{tr("Auto"), choiceAuto}, {tr("On"), choiceOn}, {tr("Off"), choiceOff}});
    built_.selAtt->onSelected = [this](int choice) { onAttSwitch(choice); };
}

void widgetTunerControl::makeSwitchTransceiver(const std::shared_ptr<hardware::hwTunerChannelBase>&) {
    // No transceiver control exists on the hardware yet: the choice is shown only.
    built_.selTransceiver =
        new EnumSelector<int>(this, {{tr("Off"), 0}, {tr("Auto"), 1}, {tr("Min"), 2}, {tr("Max"), 3}});
}

void widgetTunerControl::makeSwitchAgc(const std::shared_ptr<hardware::hwTunerChannelBase>& channel) {
    if (!channel->hasAgcControl())
        return;
    built_.switchAgc = new widgetSwitch(this);
    built_.switchAgc->setImage(agcImagePath, 1, 2, 0);
    connect(built_.switchAgc, &widgetSwitch::onPosSet, this, &widgetTunerControl::onAgcSwitch);
}

void widgetTunerControl::makeSwitchTracking(const std::shared_ptr<hardware::hwLocatorBase>&) {
    built_.selTracking = new EnumSelector<int>(this, {{tr("Aut"), 1}, {tr("Man"), 0}});
    built_.selTracking->onSelected = [this](int automatic) {
        if (auto l = meteoSession::MeteoSessionController::lockLocator(session_))
            l->setAutoTracking(automatic != 0);
    };
}

void widgetTunerControl::onAgcSwitch(int pos) {
    if (auto c = meteoSession::MeteoSessionController::lockTunerChannel(session_))
        c->setAgc(pos == 0);
}

void widgetTunerControl::onLnaSwitch(int pos) {
    if (auto c = meteoSession::MeteoSessionController::lockTunerChannel(session_))
        c->setLnaMode(modeForChoice(pos, c->getLnaMode().value));
}

void widgetTunerControl::onAttSwitch(int pos) {
    if (auto c = meteoSession::MeteoSessionController::lockTunerChannel(session_))
        c->setAttMode(modeForChoice(pos, c->getAttMode().value));
}

void widgetTunerControl::onUpdTmr() {
    if (!isVisible())
        return;
    if (auto channel = meteoSession::MeteoSessionController::lockTunerChannel(session_))
        refreshChannel(*channel);
    if (auto locator = meteoSession::MeteoSessionController::lockLocator(session_); locator && built_.selTracking) {
        const auto tracking = locator->getAutoTracking();
        if (tracking.valid)
            built_.selTracking->setValue(tracking.value ? 1 : 0);
        built_.selTracking->setEnabled(tracking.valid);
    }
    if (!built_.locatorLayout)
        layoutGaugeRow();
}

void widgetTunerControl::refreshChannel(hardware::hwTunerChannelBase& channel) {
    if (built_.roller)
        built_.roller->setLocked(!channel.getFrequency().valid);
    if (built_.gaugeRssi) {
        const auto rssi = channel.getRssi();
        if (rssi.valid)
            built_.gaugeRssi->setValue(rssi.value);
        built_.gaugeRssi->setActive(rssi.valid);
    }
    if (built_.gaugeAfc) {
        const auto afc = channel.getAfcLevel();
        if (afc.valid)
            built_.gaugeAfc->setValue(50.0 * afc.value);
        built_.gaugeAfc->setActive(afc.valid);
    }
    if (built_.selAfc) {
        const auto afc = channel.getAfc();
        built_.selAfc->setValue(afc.valid ? afc.value : false);
        built_.selAfc->setEnabled(afc.valid);
    }
    if (built_.switchAgc) {
        const auto agc = channel.getAgc();
        built_.switchAgc->setPosition(agc.valid && !agc.value ? 1 : 0, false);
        built_.switchAgc->setInactive(!agc.valid);
    }
    showSwitchMode(built_.selLna, channel.getLnaMode());
    showSwitchMode(built_.selAtt, channel.getAttMode());
}

void widgetTunerControl::layoutGaugeRow() {
    if (built_.gaugeRow.empty() || width() == built_.lastSpreadWidth)
        return;
    built_.lastSpreadWidth = width();
    const int x0 = built_.roller ? built_.roller->geometry().right() + 8 : 400;
    const int slot = std::min(200, (width() - x0) / static_cast<int>(built_.gaugeRow.size()));
    for (size_t i = 0; i < built_.gaugeRow.size(); ++i)
        built_.gaugeRow[i]->setGeometry(x0 + static_cast<int>(i) * slot, 8, slot - 8, height() - 16);
}

void widgetTunerControl::addLocatorMenuActions(QMenu* menu, std::weak_ptr<meteoSession::MeteoSessionController> session) {
    const auto locked = session.lock();
    const auto locator = meteoSession::MeteoSessionController::lockLocator(session);
    if (!locked || !locator || !menu)
        return;
    const auto states = locked->getStateController();
    const bool inFlight = states && (states->stateFlags() & meteoSession::sessionStates::stInFlight) != 0;
    addLocatorCommand(menu, session, *locator, hardware::cmdCalibrationRunning, tr("Calibrating..."),
                      hardware::cmdStartCalibration, tr("Calibrate driver"), inFlight);
    addLocatorCommand(menu, session, *locator, hardware::cmdFlipRunning, tr("Flipping locator..."),
                      hardware::cmdStartFlip, tr("Flip locator"), inFlight);
}

void widgetTunerControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPanelFrame(painter, size(), frameColor_);
}
