#include "gui/widgets/hwPanels/hardware/simulationCtlToolWin.h"

#include "gui/guiUtils/translationInstaller.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/simulating/simulators/simulatorBase.h"

#include <QFormLayout>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>

namespace {

constexpr int updateIntervalMs = 100;
constexpr int speedBarScale = 10; // the bar counts tenths of real time
constexpr int barMinHeight = 24;

QScrollBar* makeBar(QWidget* parent) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setTracking(true);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The design's style sheet sets a smaller minimum while polishing: polish first.
    bar->ensurePolished();
    bar->setMinimumHeight(barMinHeight);
    return bar;
}

int speedToBar(double speed) {
    return static_cast<int>(speed * speedBarScale);
}

} // namespace

simulationCtlToolWin::simulationCtlToolWin(QWidget* parent, std::weak_ptr<simulator::simulatorBase> simulator)
    : QWidget(parent), simulator_(std::move(simulator)) {
    setWindowFlags((windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(350, 100);

    auto* form = new QFormLayout(this);
    form->setAlignment(Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    timebar_ = makeBar(this);
    speedbar_ = makeBar(this);
    form->addRow(tr("Position:"), timebar_);
    form->addRow(tr("Speed:"), speedbar_);
    reason_ = new QLabel(this);
    reason_->setWordWrap(true);
    reason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reason_->hide();
    form->addRow(reason_);

    connect(speedbar_, &QScrollBar::valueChanged, this, &simulationCtlToolWin::speedbarvalueChanged);
    connect(timebar_, &QScrollBar::valueChanged, this, &simulationCtlToolWin::timebarvalueChanged);
    connect(&updTmr_, &QTimer::timeout, this, &simulationCtlToolWin::updTmrEvent);
    updTmr_.start(updateIntervalMs);
}

simulationCtlToolWin::~simulationCtlToolWin() {
    // A newer replay that the set took since is left alone.
    if (const auto sim = simulator_.lock())
        if (const auto set = sim->getHardware(); set && set->getSimulator() == sim)
            set->setSimulator(nullptr);
}

std::shared_ptr<simulator::simulatorBase> simulationCtlToolWin::lockOrClose() {
    auto sim = simulator_.lock();
    if (!sim) {
        updTmr_.stop();
        close();
    }
    return sim;
}

void simulationCtlToolWin::showState(const simulator::simulatorBase& sim) {
    uint32_t progressBits = 0, error = 0;
    sim.getLoadStatus(progressBits, error);
    float progress = 0;
    std::memcpy(&progress, &progressBits, sizeof progress);
    switch (sim.getState()) {
    case simulator::simulatorLoading:
        setWindowTitle(tr("Loading simulation file, %1%...").arg(double(progress) * 100.0, 0, 'f', 0));
        break;
    case simulator::simulatorNotLinked:
        setWindowTitle(tr("Wrong hardware type, can't link interfaces"));
        break;
    case simulator::simulatorPlaying: {
        const uint32_t length = sim.getDuration();
        const double share = length ? double(sim.getCurrentTime()) / length * 100.0 : 0.0;
        setWindowTitle(tr("Simulating %1%...").arg(share, 0, 'f', 1));
        break;
    }
    case simulator::simulatorCompleted:
        setWindowTitle(tr("Completed"));
        break;
    case simulator::simulatorFailed:
        setWindowTitle(tr("File open failed, error %1").arg(error));
        break;
    default:
        break;
    }
    const bool failed = sim.getState() == simulator::simulatorFailed;
    if (failed) {
        const uint64_t byte = sim.getErrorByte();
        QString reason = trStringToQString(simulator::simulatorBase::errorTemplate(error));
        if (reason.contains(QLatin1String("%1")))
            reason = reason.arg(byte == simulator::noErrorByte ? QStringLiteral("?") : QString::number(byte));
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
        if (reason_->text() != reason) {
            reason_->setText(reason);
            fitReason();
        }
    }
    if (reason_->isHidden() == failed) {
        reason_->setVisible(failed);
        fitReason();
    }
}

void simulationCtlToolWin::fitReason() {
    // The wrapped reason needs more height than the bars alone: the window
    // grows to show it whole and is not made smaller than that while shown.
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    setMinimumHeight(reason_->isVisible() ? std::max(100, needed) : 100);
    if (height() < needed)
        resize(width(), needed);
}

void simulationCtlToolWin::updTmrEvent() {
    const auto sim = lockOrClose();
    if (!sim)
        return;
    showState(*sim);
    {
        // Our own updates must not come back to the simulator as seeks.
        const QSignalBlocker blocker(timebar_);
        timebar_->setMaximum(static_cast<int>(sim->getDuration()));
        timebar_->setValue(static_cast<int>(sim->getCurrentTime()));
    }
    const QSignalBlocker blocker(speedbar_);
    speedbar_->setMinimum(speedToBar(sim->getMinSpeed()));
    speedbar_->setMaximum(speedToBar(sim->getMaxSpeed()));
    speedbar_->setValue(speedToBar(sim->getSpeed()));
}

void simulationCtlToolWin::speedbarvalueChanged(int val) {
    if (const auto sim = lockOrClose())
        sim->setSpeed(double(val) / speedBarScale);
}

void simulationCtlToolWin::timebarvalueChanged(int val) {
    if (const auto sim = lockOrClose())
        sim->time(static_cast<uint32_t>(val < 0 ? 0 : val));
}
