#include "gui/widgets/locator/locatorWindowFollowCtlFragment.h"

#include "gui/guiUtils/typedNumber.h"
#include "hardware/hwLocatorBase.h"
#include "hardware/hwLocatorTesseline/hwLocatorTesseline.h"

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
    grid->addWidget(new QLabel(tr("Range following"), this), 0, 0, 1, 4, Qt::AlignLeft | Qt::AlignTop);
    mode_ = new EnumSelector<int>(this, {{tr("Auto"), followAuto}, {tr("Manual"), followManual}});
    mode_->setFixedSize(selectorWidth, selectorHeight);
    grid->addWidget(mode_, 1, 0, 1, 4, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(new QWidget(this), 2, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Window offset"), this), 3, 0, 1, 2, Qt::AlignBottom);
    grid->addWidget(new QLabel(tr("Pause pos"), this), 3, 2, 1, 2, Qt::AlignBottom);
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
    for (const cell_t& c : {cell_t{offsetUs_, us, 4, 0}, cell_t{offsetKm_, km, 5, 0}, cell_t{pauseUs_, us, 4, 2},
                            cell_t{pauseKm_, km, 5, 2}}) {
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
