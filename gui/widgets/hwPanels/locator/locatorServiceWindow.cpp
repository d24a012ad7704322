#include "gui/widgets/hwPanels/locator/locatorServiceWindow.h"

#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "gui/guiUtils/fileChooser.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/orientablePushButton.h"
#include "gui/guiUtils/typedNumber.h"
#include "gui/guiUtils/widgetAnalogGauge.h"
#include "gui/guiUtils/widgetSwitch.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/hwPanels/locator/locatorPauseFindCtlFragment.h"
#include "gui/widgets/hwPanels/locator/locatorWindowFollowCtlFragment.h"
#include "gui/widgets/hwPanels/locator/phaseIndicator.h"
#include "gui/widgets/hwPanels/locator/qWinFragment.h"
#include "gui/widgets/hwPanels/locator/sunChart.h"
#include "gui/widgets/hwPanels/locator/sondeAutoSearchConfigFragment.h"
#include "gui/widgets/hwPanels/locator/sunFileFormat.h"
#include "gui/widgets/hwPanels/locator/widgetLocatorEsaAndPosCtl.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwLocatorBase.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "geoMath/geoUtils.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"
#include "utilities/timeUtils.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabWidget>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

constexpr int stepButtonLength = 40;
constexpr int stopButtonLength = 80;


QString angleText(const kvBaseTypes::validatableValue<double>& value) {
    return value.valid ? QString::number(value.value, 'f', 2) : QStringLiteral("-");
}

// The operator's typing wins over the refresh, unless the typed text was
// refused and the edit is to show the current value again.
void showUnlessFocused(QLineEdit* edit, const QString& text, bool force = false) {
    if (edit && (force || !edit->hasFocus()) && edit->text() != text)
        edit->setText(text);
}

double systemClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

locatorServiceWindow::locatorServiceWindow(std::shared_ptr<meteoSession::MeteoSessionController> session,
                                           std::shared_ptr<hardware::hwLocatorBase> locator, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), locator_(std::move(locator)), clock_(systemClock),
      fileOpener_([](const std::string& name) {
          QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(name)));
      }),
      sunTable_(std::make_shared<tables::sunFollowTable>()) {
    setWindowFlags((windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(640, 400);
    resize(800, 600);
    setWindowTitle(tr("Locator service window"));

    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    tabs_->addTab(controlPage_ = buildControlPage(), tr("Control"));
    tabs_->addTab(searchPage_ = buildSearchPage(), tr("Search"));
    if ((parametersPage_ = buildParametersPage()))
        tabs_->addTab(parametersPage_, tr("Parameters"));
    tabs_->addTab(sunPage_ = buildSunPage(), tr("Sun tracking"));
    tabs_->addTab(optionsPage_ = buildOptionsPage(), tr("Options"));

    loadSteps();
    updateSunFileFields(true);
    connectControls();
    refresh();
}

locatorServiceWindow::~locatorServiceWindow() {
    // The children die after this part of the window: an edit that loses the
    // focus on the way must not call back into it.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

QWidget* locatorServiceWindow::buildControlPage() {
    auto* page = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(page);
    auto* grid = new QGridLayout();
    pageLayout->addLayout(grid, 60);

    esaControl_ = new widgetLocatorEsaAndPosCtl(page);
    esaControl_->setMeteoSession(session_);
    esaControl_->setLocator(locator_);
    esaControl_->setAutoRepaint(true);
    esaControl_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(esaControl_, 0, 0);

    // Horizontal row, left to right: << < Stop > >>.
    auto* row = new QHBoxLayout();
    const std::pair<stepButton_t, const char*> horizontal[] = {
        {azLargeLeft, "<<"}, {azSmallLeft, "<"}, {stepButtonCount, "Stop"}, {azSmallRight, ">"}, {azLargeRight, ">>"}};
    for (const auto& [which, text] : horizontal) {
        const bool stop = which == stepButtonCount;
        auto* button = new QPushButton(stop ? tr("Stop") : QString::fromLatin1(text), page);
        button->setMinimumWidth(stop ? stopButtonLength : stepButtonLength);
        const Qt::Alignment align = stop                                             ? Qt::AlignHCenter
                                    : (which == azLargeLeft || which == azSmallLeft) ? Qt::AlignLeft
                                                                                     : Qt::AlignRight;
        row->addWidget(button, 0, align);
        (stop ? hStop_ : hButtons_[which]) = button;
    }
    grid->addLayout(row, 1, 0);

    // Vertical column, top to bottom: >> > Stop < << (text read bottom to top,
    // so ">" points up).
    auto* column = new QVBoxLayout();
    const std::pair<stepButton_t, const char*> vertical[] = {
        {elLargeUp, ">>"}, {elSmallUp, ">"}, {stepButtonCount, "Stop"}, {elSmallDown, "<"}, {elLargeDown, "<<"}};
    for (const auto& [which, text] : vertical) {
        const bool stop = which == stepButtonCount;
        auto* button = new OrientablePushButton(stop ? tr("Stop") : QString::fromLatin1(text), page);
        button->setMinimumLength(stop ? stopButtonLength : stepButtonLength);
        const Qt::Alignment align = stop                                         ? Qt::AlignVCenter
                                    : (which == elLargeUp || which == elSmallUp) ? Qt::AlignTop
                                                                                 : Qt::AlignBottom;
        column->addWidget(button, 0, align);
        (stop ? vStop_ : vButtons_[which]) = button;
    }
    grid->addLayout(column, 0, 1);

    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight);
    // Sixteen rows beside the ESA control: tight, so that the buttons keep
    // their height in the window's initial 600 pixels.
    form->setVerticalSpacing(2);
    auto edit = [page](bool readOnly) {
        auto* e = new QLineEdit(page);
        e->setReadOnly(readOnly);
        return e;
    };
    form->addRow(titleLabel(tr("Hardware coords"), page));
    form->addRow(tr("Azimuth"), hwAzimuth_ = edit(false));
    form->addRow(tr("Elevation"), hwElevation_ = edit(false));
    form->addRow(new QLabel(page));
    form->addRow(titleLabel(tr("Geo coords"), page));
    form->addRow(tr("Azimuth"), geoAzimuth_ = edit(true));
    form->addRow(tr("Elevation"), geoElevation_ = edit(true));
    form->addRow(new QLabel(page));
    form->addRow(titleLabel(tr("Sun position"), page));
    form->addRow(tr("Azimuth"), sunAzimuth_ = edit(true));
    form->addRow(tr("Elevation"), sunElevation_ = edit(true));
    form->addRow(pointToSunButton_ = new QPushButton(tr("Point to the sun"), page));
    form->addRow(recordButton_ = new QPushButton(tr("Record sun file"), page));
    form->addRow(new QLabel(page));
    form->addRow(titleLabel(tr("Steps"), page));
    form->addRow(QStringLiteral(">"), smallStepEdit_ = edit(false));
    form->addRow(QStringLiteral(">>"), largeStepEdit_ = edit(false));
    grid->addLayout(form, 0, 2, 1, 2);

    auto* phases = new phaseIndicator(locator_, page);
    phases->setMinimumHeight(100);
    pageLayout->addWidget(phases, 20);
    return page;
}

QWidget* locatorServiceWindow::buildSearchPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    kvApp::kvApplication* app = session_ ? session_->getApp() : nullptr;
    auto frame = [&] {
        auto* f = new QWinFragment(app, session_, nullptr, locator_, page, -1);
        f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return f;
    };

    auto* first = new QHBoxLayout();
    first->addWidget(new LocatorPauseFindCtlFragment(app, session_, nullptr, locator_, page), 50);
    first->addWidget(new LocatorWindowFollowCtlFragment(app, session_, nullptr, locator_, page), 50);
    layout->addLayout(first);

    auto* second = new QHBoxLayout();
    second->addWidget(new SondeAutoSearchConfigFragment(app, session_, nullptr, locator_, page), 50);
    QWinFragment* frameA = frame();
    second->addWidget(frameA, 50);
    layout->addLayout(second);

    auto* third = new QHBoxLayout();
    QWinFragment* frameB = frame();
    third->addWidget(frameB, 0);
    third->addWidget(frame(), 0);
    layout->addLayout(third);

    new QHBoxLayout(frameA);
    new QVBoxLayout(frameB);
    if (const auto channel = tunerChannel(); channel && channel->hasAgcControl())
        buildGainControls(frameA, frameB);
    frameB->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return page;
}

QWidget* locatorServiceWindow::buildParametersPage() {
    const auto parameters = locator_ ? locator_->getParametersTree(-1, true) : nullptr;
    if (!parameters)
        return nullptr;
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setOpaqueResize(true);
    splitter->setChildrenCollapsible(false);
    configTree_ = new widgetConfigTreeWidget(splitter, false);
    configTree_->setMinimumHeight(200);
    configTree_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    splitter->addWidget(configTree_);
    configPage_ = new widgetConfiguratorPage();
    configPage_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    configPage_->setFocusFirstAfterRebuild(true);
    configPage_->setRefreshInterval(100);
    splitter->addWidget(configPage_);
    connect(configTree_, &widgetConfigTreeWidget::onSelectConfigDir, configPage_,
            &widgetConfiguratorPage::rebuildPageSlot);
    splitter->setSizes({200, 600});
    configTree_->addConfigSet(parameters);
    configTree_->flattenRoots();
    return splitter;
}

void locatorServiceWindow::buildGainControls(QWidget* frameA, QWidget* frameB) {
    gainGauge_ = new widgetAnalogGauge(frameA);
    gainGauge_->setCaption(tr("GL (%)"));
    gainGauge_->setShowValue(0);
    const QColor black(Qt::black);
    std::vector<gaugeRange_t> marks;
    for (int value = 0; value <= 100; value += 20) {
        const bool end = value == 0 || value == 100;
        marks.push_back({double(value), value / 100.0, black, black,
                         end ? gaugeRange_t::longTick | gaugeRange_t::labelled : gaugeRange_t::longTick});
    }
    gainGauge_->setRanges(std::move(marks));
    frameA->layout()->addWidget(gainGauge_);

    agcSwitch_ = new widgetSwitch(frameB);
    agcSwitch_->setImage(QStringLiteral(":/images/agc.png"), 1, 2, 0);
    agcSwitch_->fitToImage();
    static_cast<QBoxLayout*>(frameB->layout())->addWidget(agcSwitch_, 0, Qt::AlignTop);
    connect(agcSwitch_, &widgetSwitch::onPosSet, this, &locatorServiceWindow::onAgcSwitch);

    manualGain_ = new QScrollBar(Qt::Horizontal, frameB);
    manualGain_->setRange(0, 100);
    static_cast<QBoxLayout*>(frameB->layout())->addWidget(manualGain_, 0, Qt::AlignTop);
    connect(manualGain_, &QScrollBar::valueChanged, this, &locatorServiceWindow::onManualGlChange);
}

QWidget* locatorServiceWindow::buildSunPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout();
    azimuthOffsetEdit_ = new QLineEdit(QStringLiteral("0.0"), page);
    elevationOffsetEdit_ = new QLineEdit(QStringLiteral("0.0"), page);
    row->addWidget(new QLabel(tr("Azimuth offset:"), page));
    row->addWidget(azimuthOffsetEdit_);
    row->addWidget(new QLabel(tr("Elevation offset:"), page));
    row->addWidget(elevationOffsetEdit_);
    layout->addLayout(row);

    chart_ = new simpleDrawingWidget(page);
    sunChart::addTracks(*chart_, sunTable_);
    layout->addWidget(chart_, 1);
    return page;
}

QWidget* locatorServiceWindow::buildOptionsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    auto* group = new QGroupBox(tr("Sun file recording"), page);
    auto* form = new QFormLayout(group);
    folderEdit_ = new QLineEdit(group);
    folderAction_ = folderEdit_->addAction(QIcon(QStringLiteral(":/images/open256.png")), QLineEdit::TrailingPosition);
    intervalEdit_ = new QLineEdit(group);
    form->addRow(tr("File path:"), folderEdit_);
    form->addRow(tr("Time interval (s):"), intervalEdit_);
    layout->addWidget(group);
    layout->addSpacing(500);
    return page;
}

void locatorServiceWindow::connectControls() {
    for (int i = 0; i < stepButtonCount; ++i) {
        const auto which = static_cast<stepButton_t>(i);
        QAbstractButton* button = i < elLargeUp ? static_cast<QAbstractButton*>(hButtons_[i]) : vButtons_[i];
        connect(button, &QAbstractButton::clicked, this, [this, which] { stepTarget(which); });
    }
    connect(hStop_, &QPushButton::clicked, this, [this] {
        if (locator_)
            locator_->executeCommand(hardware::cmdStopDriveFirst);
    });
    connect(vStop_, &QPushButton::clicked, this, [this] {
        if (locator_)
            locator_->executeCommand(hardware::cmdStopDriveSecond);
    });
    connect(smallStepEdit_, &QLineEdit::returnPressed, this, [this] {
        if (const auto step = typedNumber::read(smallStepEdit_->text())) {
            smallStep_ = *step;
            saveSteps();
        }
        refreshControlPage(true);
    });
    connect(largeStepEdit_, &QLineEdit::returnPressed, this, [this] {
        if (const auto step = typedNumber::read(largeStepEdit_->text())) {
            largeStep_ = *step;
            saveSteps();
        }
        refreshControlPage(true);
    });
    connect(hwAzimuth_, &QLineEdit::returnPressed, this, [this] {
        const auto angle = typedNumber::read(hwAzimuth_->text());
        if (angle && locator_)
            locator_->setTargetAzimuth(*angle);
        else if (!angle)
            refreshControlPage(true);
    });
    connect(hwElevation_, &QLineEdit::returnPressed, this, [this] {
        const auto angle = typedNumber::read(hwElevation_->text());
        if (angle && locator_)
            locator_->setTargetElevation(*angle);
        else if (!angle)
            refreshControlPage(true);
    });
    connect(&refreshTimer_, &QTimer::timeout, this, &locatorServiceWindow::refresh);
    refreshTimer_.start(refreshMs);

    connect(pointToSunButton_, &QPushButton::clicked, this, &locatorServiceWindow::pointToSun);
    connect(recordButton_, &QPushButton::clicked, this, &locatorServiceWindow::toggleSunFileRecording);
    connect(&samplingTimer_, &QTimer::timeout, this, &locatorServiceWindow::writeSunFileLine);
    connect(azimuthOffsetEdit_, &QLineEdit::editingFinished, this, &locatorServiceWindow::applyOffsets);
    connect(elevationOffsetEdit_, &QLineEdit::editingFinished, this, &locatorServiceWindow::applyOffsets);
    connect(folderAction_, &QAction::triggered, this, &locatorServiceWindow::selectFolder);
    connect(folderEdit_, &QLineEdit::returnPressed, this, [this] {
        folder_ = folderEdit_->text().toStdString();
        saveSunFileOptions();
        updateSunFileFields(true);
    });
    connect(intervalEdit_, &QLineEdit::returnPressed, this, [this] {
        if (const auto interval = typedNumber::read(intervalEdit_->text())) {
            interval_ = *interval;
            saveSunFileOptions();
        }
        updateSunFileFields(true);
    });
}

std::shared_ptr<kvOptions::optionsInterface> locatorServiceWindow::appOptions() const {
    kvApp::kvApplication* app = nullptr;
    if (locator_)
        if (const auto set = locator_->getHardware())
            app = set->getApp();
    if (!app && session_)
        app = session_->getApp();
    return app ? app->getOptionsHolder(0, std::string()) : nullptr;
}

std::shared_ptr<hardware::hwTunerChannelBase> locatorServiceWindow::tunerChannel() const {
    return meteoSession::MeteoSessionController::lockTunerChannel(session_);
}

void locatorServiceWindow::loadSteps() {
    // The current steps are the defaults; the copies choose the reading
    // with a default, not the one that reports presence.
    if (const auto options = appOptions()) {
        largeStep_ = options->getDouble(largeStepKey, static_cast<double>(largeStep_));
        smallStep_ = options->getDouble(smallStepKey, static_cast<double>(smallStep_));
    }
}

void locatorServiceWindow::saveSteps() {
    if (const auto options = appOptions()) {
        options->setDouble(largeStepKey, largeStep_, false);
        options->setDouble(smallStepKey, smallStep_, false);
    }
}

QPushButton* locatorServiceWindow::horizontalButton(stepButton_t which) const {
    return which < elLargeUp ? hButtons_[which] : nullptr;
}

OrientablePushButton* locatorServiceWindow::verticalButton(stepButton_t which) const {
    return which >= elLargeUp && which < stepButtonCount ? vButtons_[which] : nullptr;
}

void locatorServiceWindow::stepTarget(stepButton_t which) {
    if (!locator_)
        return;
    const bool azimuth = which < elLargeUp;
    const auto target = azimuth ? locator_->getTargetAzimuth() : locator_->getTargetElevation();
    if (!target.valid)
        return;
    double shift = 0.0;
    switch (which) {
    case azLargeLeft: shift = -largeStep_; break;
    case azSmallLeft: shift = -smallStep_; break;
    case azSmallRight: shift = smallStep_; break;
    case azLargeRight: shift = largeStep_; break;
    case elLargeUp: shift = -largeStep_; break;
    case elSmallUp: shift = -smallStep_; break;
    case elSmallDown: shift = smallStep_; break;
    case elLargeDown: shift = largeStep_; break;
    case stepButtonCount: return;
    }
    if (azimuth)
        locator_->setTargetAzimuth(target.value + shift);
    else
        locator_->setTargetElevation(target.value + shift);
}

kvBaseTypes::validatableValue<double> locatorServiceWindow::locatorGeoAzimuth() const {
    if (!locator_)
        return {};
    const auto target = locator_->getTargetAzimuth();
    if (!target.valid)
        return {};
    return locator_->deviceToGeoAzimuth(target.value, std::numeric_limits<double>::quiet_NaN());
}

kvBaseTypes::validatableValue<double> locatorServiceWindow::locatorGeoElevation() const {
    if (!locator_)
        return {};
    const auto elevation = locator_->getElevation();
    if (!elevation.valid)
        return {};
    return locator_->deviceToGeoElevation(elevation.value);
}

std::pair<double, double> locatorServiceWindow::sunPosition() const {
    double latitude = 0.0;
    double longitude = 0.0;
    if (const auto options = session_ ? session_->getOptions() : nullptr) {
        latitude = options->getDouble(latitudeKey, 0.0);
        longitude = options->getDouble(longitudeKey, 0.0);
    }
    double out[2] = {0.0, 0.0};
    geoUtils::calcSunPosition(out, latitude, longitude, std::floor(clock_()), 0.0);
    return {out[0], out[1]};
}

double locatorServiceWindow::localNow() const {
    return clock_() + kvUtils::utcOffsetSeconds();
}

void locatorServiceWindow::refresh() {
    if (controlPage_->isVisible())
        refreshControlPage();
    if (searchPage_->isVisible())
        refreshGainControls();
    updateSunFileFields(false);
}

void locatorServiceWindow::refreshControlPage(bool force) {
    showUnlessFocused(smallStepEdit_, QString::number(smallStep_, 'f', 2), force);
    showUnlessFocused(largeStepEdit_, QString::number(largeStep_, 'f', 2), force);
    if (locator_) {
        showUnlessFocused(hwAzimuth_, angleText(locator_->getTargetAzimuth()), force);
        showUnlessFocused(hwElevation_, angleText(locator_->getElevation()), force);
    }
    showUnlessFocused(geoAzimuth_, angleText(locatorGeoAzimuth()));
    showUnlessFocused(geoElevation_, angleText(locatorGeoElevation()));
    if (session_ && session_->getOptions()) {
        const auto [azimuth, elevation] = sunPosition();
        sunAzimuth_->setText(QString::number(azimuth, 'f', 2));
        sunElevation_->setText(QString::number(elevation, 'f', 2));
    }
}

void locatorServiceWindow::refreshGainControls() {
    const auto channel = tunerChannel();
    if (!channel)
        return;
    const auto agc = channel->getAgc();
    if (agcSwitch_) {
        agcSwitch_->setPosition(agc.valid && !agc.value ? 1 : 0, false);
        agcSwitch_->setInactive(!agc.valid);
    }
    if (manualGain_) {
        const auto level = channel->getManualGain();
        if (level.valid) {
            updating_ = true;
            manualGain_->setValue(static_cast<int>(100.0 * level.value));
            updating_ = false;
            manualGain_->setEnabled(agc.valid && !agc.value);
            manualGain_->setFixedHeight(20);
        } else {
            manualGain_->setEnabled(false);
        }
    }
    if (gainGauge_) {
        const auto gain = channel->getGainLevel();
        if (gain.valid)
            gainGauge_->setValue(100.0 * gain.value);
        gainGauge_->setActive(gain.valid);
    }
}

void locatorServiceWindow::onAgcSwitch(int position) {
    if (const auto channel = tunerChannel())
        channel->setAgc(position == 0);
}

void locatorServiceWindow::onManualGlChange(int value) {
    if (updating_)
        return;
    if (const auto channel = tunerChannel())
        channel->setManualGain(value * 0.01);
}

void locatorServiceWindow::pointToSun() {
    if (!locator_)
        return;
    const auto [azimuth, elevation] = sunPosition();
    locator_->setTargetGeo(azimuth, elevation);
}

void locatorServiceWindow::applyOffsets() {
    const auto take = [](QLineEdit* edit, double& offset) {
        if (const auto typed = typedNumber::read(edit->text()))
            offset = *typed;
        else
            edit->setText(QString::number(offset, 'f', 1));
    };
    take(azimuthOffsetEdit_, azimuthOffset_);
    take(elevationOffsetEdit_, elevationOffset_);
    sunTable_->setShifts(azimuthOffset_, elevationOffset_);
}

bool locatorServiceWindow::isRecording() const {
    return sunFile_ && sunFile_->is_open();
}

namespace {

void criticalBox(QWidget* parent, const QString& text) {
    auto box = msgBox::create(parent);
    box->setIcon(msgBox::iconCritical);
    box->setText(text);
    box->exec();
}

} // namespace

void locatorServiceWindow::toggleSunFileRecording() {
    if (isRecording()) {
        samplingTimer_.stop();
        // Closing writes out what the stream still buffers: a failure there
        // loses lines as much as a failed write does.
        sunFile_->close();
        const bool failed = sunFile_->fail();
        sunFile_.reset();
        recordButton_->setText(tr("Record sun file"));
        folderEdit_->setEnabled(true);
        intervalEdit_->setEnabled(true);
        if (failed)
            criticalBox(this, tr("Error while writing file: %1!").arg(QString::fromStdString(fileName_)));
        fileOpener_(fileName_);
        return;
    }
    if (interval_ < minimumInterval) {
        criticalBox(this, tr("Invalid capture interval: %1!").arg(interval_, 0, 'f', 1));
        return;
    }
    fileName_ = sunFileFormat::fileName(folder_, localNow());
    // A second recording of the day goes on in the same file; only a new
    // (or empty) file gets the header.
    sunFileNeedsHeader_ = kvUtils::fileSize(fileName_) <= 0;
    sunFile_ = std::make_shared<std::ofstream>(std::filesystem::path(fileName_),
                                               std::ios::binary | std::ios::out | std::ios::app);
    sunTable_->clear();
    if (!sunFile_->is_open()) {
        criticalBox(this, tr("Can not create file: %1!").arg(QString::fromStdString(fileName_)));
        return;
    }
    samplingTimer_.start(static_cast<int>(interval_ * 1000.0));
    recordButton_->setText(tr("Stop recording"));
    folderEdit_->setEnabled(false);
    intervalEdit_->setEnabled(false);
}

void locatorServiceWindow::writeSunFileLine() {
    if (!isRecording()) {
        recordButton_->click();
        return;
    }
    std::ofstream& file = *sunFile_;
    if (sunFileNeedsHeader_) {
        file << sunFileFormat::header << sunFileFormat::lineEnd;
        sunFileNeedsHeader_ = false;
    }
    const double now = localNow();
    const auto [sunAzimuth, sunElevation] = sunPosition();
    const auto azimuth = locatorGeoAzimuth();
    const auto elevation = locatorGeoElevation();
    // Each line reaches the disk at once: a crash loses none, and a full
    // disk shows at the line that did not fit.
    file << sunFileFormat::line(now, sunAzimuth, sunElevation, azimuth, elevation) << sunFileFormat::lineEnd
         << std::flush;

    tables::sunFollowTableRec_t row;
    row.sunAz = sunAzimuth;
    row.sunAzValid = true;
    row.sunEl = sunElevation;
    row.sunElValid = true;
    row.locAz = azimuth.value;
    row.locAzValid = azimuth.valid;
    row.locEl = elevation.value;
    row.locElValid = elevation.valid;
    sunTable_->addRow(row);

    // Stopping tells the operator: the stream stays failed through its close.
    if (!file.good())
        recordButton_->click();
}

void locatorServiceWindow::saveSunFileOptions() {
    if (const auto options = appOptions()) {
        options->setDouble(sunIntervalKey, interval_, false);
        options->setString(sunFolderKey, folder_, false);
    }
}

void locatorServiceWindow::updateSunFileFields(bool reload) {
    if (reload)
        if (const auto options = appOptions()) {
            interval_ = options->getDouble(sunIntervalKey, static_cast<double>(interval_));
            folder_ = options->getString(sunFolderKey, std::string());
        }
    const QString interval = QString::fromStdString(sunFileFormat::intervalText(interval_));
    const QString folder = QString::fromStdString(folder_);
    if (reload) {
        intervalEdit_->setText(interval);
        folderEdit_->setText(folder);
    } else {
        showUnlessFocused(intervalEdit_, interval);
        showUnlessFocused(folderEdit_, folder);
    }
}

void locatorServiceWindow::selectFolder() {
    const QString chosen = fileChooser::folder(this, tr("Select Directory"));
    if (chosen.isEmpty())
        return;
    folderEdit_->setText(
        QString::fromStdString(kvUtils::toBackslashPath(kvUtils::withTrailingBackslash(chosen.toStdString()))));
    folder_ = folderEdit_->text().toStdString();
    saveSunFileOptions();
}

void locatorServiceWindow::closeEvent(QCloseEvent* event) {
    kvApp::kvApplication* app = session_ ? session_->getApp() : nullptr;
    kvApp::taskControl* tasks = app ? app->getTaskControl() : nullptr;
    const bool shuttingDown = tasks && tasks->isShuttingDown();
    if (!isRecording() || shuttingDown) {
        event->accept();
        return;
    }
    auto box = msgBox::create(this);
    const QString text = tr("Sun file is recording now: %1").arg(QString::fromStdString(fileName_)) +
                         QStringLiteral("\r\n") + tr("Close window and stop recording?");
    if (box->question(this, tr("Sun file recording"), text, msgBox::Yes | msgBox::No, 0) != msgBox::Yes) {
        event->ignore();
        return;
    }
    toggleSunFileRecording();
    event->accept();
}
