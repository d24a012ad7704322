#include "gui/widgets/hwPanels/locator/locatorWindowFollowCtlFragment.h"

#include "gui/guiUtils/typedNumber.h"
#include "hardware/hwLocatorBase.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstring>

namespace {

// The window start travels as the bit pattern of a double.
uint64_t doubleBits(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double bitsDouble(uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The frame and inner margins of a line edit around its text.
constexpr int editPadding = 12;

void putText(QLineEdit* edit, const QString& text, bool force) {
    if (force || !edit->hasFocus())
        edit->setText(text);
}

} // namespace

LocatorWindowFollowCtlFragment::LocatorWindowFollowCtlFragment(
    kvApp::kvApplication* application, std::shared_ptr<meteoSession::MeteoSessionController> session,
    std::shared_ptr<hardware::hwTunerBase> tuner, std::shared_ptr<hardware::hwLocatorBase> locator,
    QWidget* parent)
    : QWinFragment(application, std::move(session), std::move(tuner), std::move(locator), parent,
                   refreshPeriodMs) {
    auto* grid = new QGridLayout(this);
    // The captions wrap: beside the other fragments of the Fly page a whole
    // line of them would not fit at the window's opening size.
    const auto caption = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        return label;
    };
    grid->addWidget(caption(tr("Range following")), 0, 0, 1, 4, Qt::AlignTop);
    mode_ = new EnumSelector<int>(this, {{tr("Auto"), followAuto}, {tr("Manual"), followManual}});
    mode_->setFixedSize(selectorWidth, selectorHeight);
    grid->addWidget(mode_, 1, 0, 1, 4, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(new QWidget(this), 2, 0, 1, 2);
    grid->addWidget(caption(tr("Window offset")), 3, 0, 1, 2, Qt::AlignBottom);
    grid->addWidget(caption(tr("Pause pos")), 3, 2, 1, 2, Qt::AlignBottom);
    offsetUs_ = new QLineEdit(this);
    offsetKm_ = new QLineEdit(this);
    pauseUs_ = new QLineEdit(this);
    pauseKm_ = new QLineEdit(this);
    struct cell_t {
        QLineEdit* edit;
        QString unit;
        int row;
        int column;
    };
    const QString us = tr("uS");
    const QString km = tr("km");
    // Room for a window start in the thousands of microseconds; the style's
    // least edit is wider than the fragment can give on the Fly page.
    const int editWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + editPadding;
    for (const cell_t& c : {cell_t{offsetUs_, us, 4, 0}, cell_t{offsetKm_, km, 5, 0}, cell_t{pauseUs_, us, 4, 2},
                            cell_t{pauseKm_, km, 5, 2}}) {
        c.edit->setMinimumWidth(editWidth);
        grid->addWidget(c.edit, c.row, c.column);
        grid->addWidget(new QLabel(c.unit, this), c.row, c.column + 1, Qt::AlignBottom);
    }

    mode_->onSelected = [this](int mode) {
        if (locator_)
            locator_->setSwitch(hardware::swRangeAutoTrack, mode == followAuto ? 1 : 0);
    };
    connect(offsetUs_, &QLineEdit::returnPressed, this, [this] {
        if (const auto microseconds = typedNumber::read(offsetUs_->text()))
            writeWindowStart(*microseconds);
        else
            refreshValues(true);
    });
    connect(offsetKm_, &QLineEdit::returnPressed, this, [this] {
        if (const auto kilometres = typedNumber::read(offsetKm_->text()))
            writeWindowStart(*kilometres / kmPerMicrosecond);
        else
            refreshValues(true);
    });
}

LocatorWindowFollowCtlFragment::~LocatorWindowFollowCtlFragment() = default;

void LocatorWindowFollowCtlFragment::writeWindowStart(double microseconds) {
    if (!locator_)
        return;
    locator_->setSwitch(hardware::swWindowStart, doubleBits(microseconds));
    refreshValues(true);
}

void LocatorWindowFollowCtlFragment::refreshValues(bool force) {
    if (!locator_)
        return;
    const auto following = locator_->getSwitch(hardware::swRangeAutoTrack);
    mode_->setEnabled(following.valid);
    if (following.valid)
        mode_->setValue(int(following.value ^ 1));
    const auto start = locator_->getSwitch(hardware::swWindowStart);
    if (start.valid) {
        const double t = bitsDouble(start.value);
        putText(offsetUs_, QString::number(t, 'f', 1), force);
        putText(offsetKm_, QString::number(t * kmPerMicrosecond, 'f', 2), force);
    } else {
        putText(offsetUs_, QStringLiteral("-"), force);
        putText(offsetKm_, QStringLiteral("-"), force);
    }
}

void LocatorWindowFollowCtlFragment::refresh() {
    if (isVisible())
        refreshValues(false);
}

void LocatorWindowFollowCtlFragment::showEvent(QShowEvent* event) {
    QWinFragment::showEvent(event);
    refresh();
}
