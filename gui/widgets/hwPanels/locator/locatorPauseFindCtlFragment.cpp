#include "gui/widgets/hwPanels/locator/locatorPauseFindCtlFragment.h"

#include "hardware/hwLocatorBase.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

LocatorPauseFindCtlFragment::LocatorPauseFindCtlFragment(
    kvApp::kvApplication* application, std::shared_ptr<meteoSession::MeteoSessionController> session,
    std::shared_ptr<hardware::hwTunerBase> tuner, std::shared_ptr<hardware::hwLocatorBase> locator,
    QWidget* parent)
    : QWinFragment(application, std::move(session), std::move(tuner), std::move(locator), parent,
                   refreshPeriodMs) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Pause search settings"), this), 0, 0, 1, 2, Qt::AlignHCenter | Qt::AlignTop);
    grid->addWidget(new QLabel(tr("From point"), this), 1, 0, Qt::AlignHCenter);
    grid->addWidget(new QLabel(tr("To where"), this), 1, 1, Qt::AlignHCenter);

    fromZero_ = new QRadioButton(tr("From 0 km"), this);
    from300km_ = new QRadioButton(tr("From 300 km"), this);
    fromCurrent_ = new QRadioButton(tr("From current pos"), this);
    forward_ = new QRadioButton(tr("Forward"), this);
    reward_ = new QRadioButton(tr("Reward"), this);
    grid->addWidget(fromZero_, 2, 0, Qt::AlignLeft);
    grid->addWidget(from300km_, 3, 0, Qt::AlignLeft);
    grid->addWidget(fromCurrent_, 4, 0, Qt::AlignLeft);
    grid->addWidget(forward_, 2, 1, Qt::AlignLeft);
    grid->addWidget(reward_, 3, 1, Qt::AlignLeft);
    startPoints_ = new QButtonGroup(this);
    startPoints_->setExclusive(true);
    for (QRadioButton* button : {fromZero_, from300km_, fromCurrent_})
        startPoints_->addButton(button);
    directions_ = new QButtonGroup(this);
    directions_->setExclusive(true);
    directions_->addButton(forward_);
    directions_->addButton(reward_);

    autoFollow_ = new QCheckBox(tr("Enable autofollow on sonde found"), this);
    grid->addWidget(autoFollow_, 5, 0, 1, 2, Qt::AlignLeft);
    start_ = new QPushButton(tr("Start"), this);
    start_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Under the two directions, where the column has room: a row of its own
    // would take the Fly page's height from the pointing buttons.
    grid->addWidget(start_, 4, 1);

    for (QRadioButton* button : {fromZero_, from300km_, fromCurrent_, forward_, reward_})
        connect(button, &QRadioButton::toggled, this, [this] { applySettings(false); });
    connect(autoFollow_, &QCheckBox::clicked, this, [this] { applySettings(false); });
    connect(start_, &QPushButton::pressed, this, [this] { applySettings(true); });
}

LocatorPauseFindCtlFragment::~LocatorPauseFindCtlFragment() = default;

uint8_t LocatorPauseFindCtlFragment::settingsWord() const {
    uint8_t word = 0;
    if (autoFollow_->isChecked())
        word |= scanAutoFollow;
    if (from300km_->isChecked())
        word |= scanFrom300km;
    if (fromCurrent_->isChecked())
        word |= scanFromCurrent;
    if (!reward_->isChecked())
        word |= scanForward;
    return word;
}

void LocatorPauseFindCtlFragment::applySettings(bool start) {
    if (updating_ || !locator_)
        return;
    const uint8_t word = settingsWord();
    if (start) {
        locator_->setSwitch(hardware::swStartRangeScan, word | scanStartNow);
        return;
    }
    // Whether the reading is valid does not matter: a word that already
    // matches is not sent again.
    if (locator_->getSwitch(hardware::swStartRangeScan).value != word)
        locator_->setSwitch(hardware::swStartRangeScan, word);
}

void LocatorPauseFindCtlFragment::refresh() {
    if (!isVisible() || !locator_)
        return;
    const auto word = locator_->getSwitch(hardware::swStartRangeScan);
    if (isEnabled() != word.valid)
        setEnabled(word.valid);
    if (!word.valid)
        return;
    const uint64_t v = word.value;
    updating_ = true;
    autoFollow_->setChecked(v & scanAutoFollow);
    if (v & scanFromCurrent)
        fromCurrent_->setChecked(true);
    else if (v & scanFrom300km)
        from300km_->setChecked(true);
    else
        fromZero_->setChecked(true);
    if (v & scanForward)
        forward_->setChecked(true);
    else
        reward_->setChecked(true);
    updating_ = false;
}

void LocatorPauseFindCtlFragment::showEvent(QShowEvent* event) {
    QWinFragment::showEvent(event);
    refresh();
}
