#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/guiLogGroups.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/qHeaderViewCustom.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/mainWindow/flyPageWidgets.h"
#include "gui/mainWindow/menuSection.h"
#include "gui/mainWindow/tunerPanelClockMaker.h"
#include "gui/widgets/guiWidgets/completeResonDialog.h"
#include "gui/widgets/guiWidgets/mapPainter/telemetryMapWidget.h"
#include "gui/widgets/config/cloudinessCodeEditor.h"
#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"
#include "gui/widgets/guiWidgets/drawnings/adpDrawning.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"
#include "gui/widgets/guiWidgets/drawnings/userDrawningsWidget.h"
#include "gui/widgets/hwPanels/hardware/qSpectrPainter.h"
#include "gui/widgets/hwPanels/hardware/qWindowOscPainter.h"
#include "gui/widgets/hwPanels/hardware/widgetTunerControl.h"
#include "gui/widgets/hwPanels/locator/widgetLocatorEsaAndPosCtl.h"
#include "gui/widgets/guiWidgets/telemetry/qSpecpointsToolBar.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelPreflyData.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelTelemetryData.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryColumns.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "utilities/stringUtils.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGraphicsBlurEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

KV_USE_LOG_GROUP(guiLog::mainWindow);

using meteoSession::MeteoSessionController;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;
namespace states = meteoSession::sessionStates;

namespace {

// Slant ranges from this many metres on are shown in kilometres.
constexpr double kilometreRange = 9999.0;
// Check levels of a switch: 1 and 2 block it, 4 warns.
constexpr int32_t blockingCheckLevels = 1 | 2;
constexpr int32_t warningCheckLevel = 4;
constexpr int preflyStretch = 32;
constexpr int liveStretch = 32;
constexpr int oscilloscopeStretch = 30;
constexpr int liveSpectrumStretch = 15;

QString sessionText(const char* text) {
    return QCoreApplication::translate(mainInterfaceMSessionLinkedWidgets::trContext, text);
}

QString fixed(double value, int decimals) {
    return QString("%1").arg(value, 0, 'f', decimals);
}

QString satelliteSuffix(int first, int second) {
    if (first == 0)
        return {};
    if (second == 0)
        return QString(" (%1)").arg(first);
    return QString(" (%1+%2)").arg(first).arg(second);
}

QLabel* gridLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// A page with a box layout of its own.
template <typename Layout> QWidget* pageWith(Layout** layout, QWidget* parent = nullptr) {
    auto* page = new QWidget(parent);
    *layout = new Layout(page);
    return page;
}

} // namespace

mainInterfaceMSessionLinkedWidgets::mainInterfaceMSessionLinkedWidgets(
    std::weak_ptr<MeteoSessionController> session, int windowHeight, archive::stationHosts_t hosts)
    : QObject(nullptr), session_(std::move(session)), hosts_(std::move(hosts)) {
    const auto live = session_.lock();
    application_ = live ? live->getApp() : nullptr;
    lastRecord_.clear();
    lastRecord_.addingCounter = -1;

    summaryWidget_ = new QWidget;
    summaryWidget_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    preparationWidget_ = new QWidget;
    preparationWidget_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    preparationLayout_ = new QVBoxLayout(preparationWidget_);
    preparationLayout_->setContentsMargins(0, 0, 0, 0);

    buildLiveRow(windowHeight);
    buildPreflyPanel();

    telemetry_ =
        addTablePage(sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Telemetry data")),
                     telemetryColumnsKey, qmodelTelemetryData::modeRecords);
    weather_ =
        addTablePage(sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Local weather")),
                     localWeatherColumnsKey, qmodelTelemetryData::modeLocalWeather);

    buildChartTabs();
    buildSpecialPointTabs();
    bindGraphSources();
    buildStatusGrid();
    rebuildTelegramTabs();
    connect(specialPointsTabs_, &QTabWidget::currentChanged, &telegramTabs_,
            &telegrammsGuiTabsWorker::tabChanged);
}

mainInterfaceMSessionLinkedWidgets::~mainInterfaceMSessionLinkedWidgets() {
    delete stateMenu_;
    delete retiredStateMenu_;
    delete telemetry_.model;
    if (telemetry_.model)
        delete weather_.model;
    delete columnMenu_;
    if (mainTabs_ && weather_.tabPage && mainTabs_->indexOf(weather_.tabPage) < 0)
        delete weather_.tabPage;
    // Without a Telegramms pane nothing took the special-point tabs.
    if (specialPointsTabs_ && !specialPointsTabs_->parent())
        delete specialPointsTabs_;
    // Pages no pane took (a set built without a window).
    fly_.reset();
    for (QWidget* page : {summaryWidget_, preparationWidget_, specialPointsPage_, flyPage_,
                          telemetry_.outerPage, weather_.outerPage})
        if (page && !page->parent())
            delete page;
}

QWidget* mainInterfaceMSessionLinkedWidgets::dialogParent() const {
    return summaryWidget_->window();
}

// ---- construction ------------------------------------------------------------------

QString mainInterfaceMSessionLinkedWidgets::rangeText(double metres) {
    return metres < kilometreRange
               ? sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "%1 m"))
                     .arg(metres, 0, 'f', 0)
               : sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "%1 km"))
                     .arg(metres / 1000.0, 0, 'f', 1);
}

QString mainInterfaceMSessionLinkedWidgets::valueText(const kvBaseTypes::validatableValue<double>& value,
                                                      const QString& suffix, const QString& missing) {
    return value.valid ? fixed(value.value, 1) + suffix : missing;
}

QString mainInterfaceMSessionLinkedWidgets::pressureText(const record_t& r, bool withUnit) {
    QString text = r.pressureCalcValid ? fixed(r.pressureCalc, 1) : QStringLiteral("---");
    if (r.pressureMeasuredValid)
        text += " (" + fixed(r.pressureMeasured, 1) + ")";
    if (withUnit)
        text += " " + sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "hPa"));
    return text;
}

// The tuner and locator panels above the prefly tool bar, by the hardware the session is linked to.
void mainInterfaceMSessionLinkedWidgets::buildLiveRow(int windowHeight) {
    const auto session = session_.lock();
    const auto set = session ? session->getHardware() : nullptr;
    if (!set)
        return;
    const auto tuner = set->getTuner();
    const auto locator = set->getLocator();
    const auto channel = session->getTunerChannel().lock();
    const bool spectrum = channel && channel->hasSpectrum();
    const int quarterHeight = static_cast<int>(windowHeight * 0.25);
    const std::string key = session->getUid() + ".prep";
    const auto makeSpectrum = [&] {
        spectrum_ = new QSpectrPainter(application_, key);
        spectrum_->setMeteoSession(session_);
        spectrum_->setAutoRepaint(true);
        spectrum_->setMaximumHeight(quarterHeight);
        return spectrum_;
    };
    if (tuner) {
        tunerControl_ = new widgetTunerControl;
        tunerControl_->setClockPanelMaker(std::make_shared<tunerPanelClockMaker>());
        tunerControl_->setMeteoSession(session_);
        preparationLayout_->addWidget(tunerControl_, liveStretch);
    }
    if (tuner && !locator && spectrum)
        preparationLayout_->addWidget(makeSpectrum(), liveStretch);
    if (!locator)
        return;
    auto* row = new QHBoxLayout;
    preparationLayout_->addLayout(row);
    oscilloscope_ = new QWindowOscPainter(application_, key);
    oscilloscope_->setMeteoSession(session_);
    oscilloscope_->setAutoRepaint(true);
    oscilloscope_->setMaximumHeight(quarterHeight);
    row->addWidget(oscilloscope_, oscilloscopeStretch);
    if (spectrum)
        row->addWidget(makeSpectrum(), liveSpectrumStretch);
    esaControl_ = new widgetLocatorEsaAndPosCtl;
    esaControl_->setMeteoSession(session_);
    esaControl_->setLocator(locator);
    esaControl_->setAutoRepaint(true);
    esaControl_->setFixedSize(quarterHeight, quarterHeight);
    row->addWidget(esaControl_, 0);
}

QWidget* mainInterfaceMSessionLinkedWidgets::buildFlyPage() {
    const auto session = session_.lock();
    if (flyPage_ || !session || (application_ && !application_->guiFlags.addFlyPage()))
        return flyPage_;
    flyPage_ = new QWidget;
    fly_ = std::make_unique<flyPageWidgets>(flyPage_, session);
    return flyPage_;
}

QWidget* mainInterfaceMSessionLinkedWidgets::buildSpecialPointsPage() {
    if (!specialPointsPage_) {
        QVBoxLayout* layout = nullptr;
        specialPointsPage_ = pageWith(&layout);
        layout->addWidget(specialPointsTabs_);
    }
    return specialPointsPage_;
}

void mainInterfaceMSessionLinkedWidgets::buildPreflyPanel() {
    auto* toolBar = new QToolBar;
    preparationLayout_->addWidget(toolBar, preflyStretch);
    preflyEditButton_ = new QToolButton;
    preflyEditButton_->setText(
        sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Enter prefly options")));
    preflyEditButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    preflyEditButton_->setIcon(QIcon("://images/edit256.png"));
    toolBar->addWidget(preflyEditButton_);
    connect(preflyEditButton_, &QToolButton::clicked, this,
            &mainInterfaceMSessionLinkedWidgets::preflyWindowClicked);

    byLocalWeatherAction_ = toolBar->addAction(
        QIcon("://images/storm.png"),
        sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "By local weather")));
    byLocalWeatherAction_->setVisible(false);
    byLocalWeatherButton_ = qobject_cast<QToolButton*>(toolBar->widgetForAction(byLocalWeatherAction_));
    if (byLocalWeatherButton_) {
        byLocalWeatherButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(byLocalWeatherButton_, &QToolButton::clicked, this,
                &mainInterfaceMSessionLinkedWidgets::preflyByLwsClicked);
    }

    preflyTable_ = new QPreflyTableView;
    preflyModel_ = new qmodelPreflyData(preflyTable_);
    preflyModel_->setSession(session_);
    preflyModel_->setCloudEditor(&cloudinessCodeEditor::runEditor);
    preflyTable_->setModel(preflyModel_);
    preparationLayout_->addWidget(preflyTable_, preflyStretch);
    auto* rows = new QHeaderView(Qt::Vertical);
    rows->hide();
    preflyTable_->setVerticalHeader(rows);
    auto* columns = new QHeaderView(Qt::Horizontal);
    columns->setStretchLastSection(true);
    columns->setDefaultAlignment(static_cast<Qt::Alignment>(preflyHeaderAlignment));
    preflyTable_->setHorizontalHeader(columns);
}

mainInterfaceMSessionLinkedWidgets::tablePage_t
mainInterfaceMSessionLinkedWidgets::addTablePage(const QString& caption, const char* columnsKey,
                                                 int modelKind) {
    tablePage_t page;
    QVBoxLayout* outerLayout = nullptr;
    page.outerPage = pageWith(&outerLayout);
    if (!mainTabs_)
        mainTabs_ = new QTabWidget;

    QVBoxLayout* layout = nullptr;
    page.tabPage = pageWith(&layout);
    layout->setSpacing(1);
    page.tabPage->setWindowTitle(caption);
    mainTabs_->addTab(page.tabPage, caption);

    page.toolBar = new QTelemetryToolBar(this, session_, hosts_);
    layout->addWidget(page.toolBar);
    page.table = new QTableView;
    page.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(page.table);
    page.toolBar->setTableView(page.table);

    page.model = new qmodelTelemetryData(modelKind);
    page.model->setSession(session_);
    page.model->setView(page.table);
    page.model->setOptionsPrefix(columnsKey);
    page.table->setModel(page.model);

    auto* rows = new QHeaderView(Qt::Vertical);
    rows->hide();
    page.table->setVerticalHeader(rows);
    auto* header = new QHeaderViewCustom(Qt::Horizontal);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    page.table->setHorizontalHeader(header);
    header->setFitToWords(true);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this, table = page.table, model = page.model](const QPoint& pt) {
                telemetryMenuContextMenuRequest(table, model, pt);
            });
    return page;
}

void mainInterfaceMSessionLinkedWidgets::buildChartTabs() {
    const kvApp::appGuiFlags* flags = application_ ? &application_->guiFlags : nullptr;
    const auto putTabs = [this] {
        if (!mainTabs_->parent())
            telemetry_.outerPage->layout()->addWidget(mainTabs_);
    };
    if (!flags || flags->showMProfile()) {
        QHBoxLayout* layout = nullptr;
        QWidget* page = pageWith(&layout);
        tempHumiChart_ = new simpleDrawingWidget;
        layout->addWidget(tempHumiChart_);
        mainTabs_->addTab(page,
                          sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Temp-Humi")));
        putTabs();
    }
    if (!flags || flags->showWind()) {
        QHBoxLayout* layout = nullptr;
        QWidget* page = pageWith(&layout);
        windSpeedChart_ = new simpleDrawingWidget;
        windDirectionChart_ = new simpleDrawingWidget;
        layout->addWidget(windSpeedChart_);
        layout->addWidget(windDirectionChart_);
        windDirectionChart_->setCallback(
            [](double value) { return QString::number(reducedDirection(value), 'g', 6); });
        mainTabs_->addTab(page,
                          sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Speed-dir")));
    }
    {
        QVBoxLayout* layout = nullptr;
        QWidget* page = pageWith(&layout);
        adp_ = new adpDrawning(page);
        layout->addWidget(adp_);
        adp_->setSession(session_);
        mainTabs_->addTab(page, sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "ADP")));
    }
    putTabs();
    map_ = new telemetryMapWidget(mainTabs_, mapKeyPrefix, session_.lock());
    mainTabs_->addTab(map_, sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Map")));
    userDrawings_ = new userDrawningsWidget(mainTabs_, session_.lock());
    mainTabs_->addTab(userDrawings_,
                      sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "User drawnings")));
}

void mainInterfaceMSessionLinkedWidgets::buildSpecialPointTabs() {
    specialPointsTabs_ = new QTabWidget;
    const auto session = session_.lock();
    const auto addPage = [&](const QString& caption, specPointDrawning*& first, specPointDrawning*& second) {
        QVBoxLayout* layout = nullptr;
        QWidget* page = pageWith(&layout);
        layout->setSpacing(2);
        auto* toolBar = new QSpecpointsToolBar(page, session);
        layout->addWidget(toolBar);
        auto* row = new QHBoxLayout;
        layout->addLayout(row);
        first = new specPointDrawning;
        second = new specPointDrawning;
        row->addWidget(first);
        row->addWidget(second);
        toolBar->addDrawning(first);
        toolBar->addDrawning(second);
        first->setLinkedDrawning(second);
        specialPointsTabs_->addTab(page, caption);
    };
    addPage(sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "T/H")), spTemperature_,
            spHumidity_);
    addPage(sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Wind")), spWindSpeed_,
            spWindDirection_);
    // The telegram tabs follow these two.
}

void mainInterfaceMSessionLinkedWidgets::buildStatusGrid() {
    statusGrid_ = new QGridLayout(summaryWidget_);
    statusGrid_->setContentsMargins(statusGridMargin, statusGridMargin, statusGridMargin, statusGridMargin);
    struct cell_t {
        int row;
        int column;
        const char* caption;
        statusValue_t value;
        const char* initial;
    };
    static const cell_t cells[] = {
        {0, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Azimuth/angle:"), statusAzimuth,
         "--.--.--"},
        {1, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Slant range:"), statusRange,
         "--.--.--"},
        {2, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Height:"), statusHeight, "0.0"},
        {3, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Pressure:"), statusPressure,
         "1000.0"},
        {4, 0, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Tuner freq:"), statusTunerFrequency,
         "---"},
        {0, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Temperature:"), statusTemperature,
         "0.0"},
        {1, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Humidity:"), statusHumidity, "0.0"},
        {2, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Wind speed:"), statusWindSpeed,
         "0.0"},
        {3, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Lifting speed:"), statusLiftingSpeed,
         "0.0"},
        {4, 2, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Signal quality:"), statusQuality,
         "0.0"},
        {0, 4, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "1-km layer wind:"), statusLayerWind,
         "0.0"},
        {1, 4, QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Sonde time:"), statusSondeTime,
         "0.0"},
    };
    for (const cell_t& cell : cells) {
        statusGrid_->addWidget(gridLabel(sessionText(cell.caption), summaryWidget_), cell.row, cell.column);
        statusValues_[cell.value] = gridLabel(cell.initial, summaryWidget_);
        statusGrid_->addWidget(statusValues_[cell.value], cell.row, cell.column + 1);
    }
    stateLabel_ =
        new QLabel(sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Current state")),
                   summaryWidget_);
    stateLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stateLabel_->setAlignment(Qt::AlignCenter);
    statusGrid_->addWidget(stateLabel_, 2, 4, 1, 2);
    stateButton_ = new QToolButton(summaryWidget_);
    stateButton_->setText(
        sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "State switch")));
    stateButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    statusGrid_->addWidget(stateButton_, 3, 4, 2, 2);
    connect(stateButton_, &QToolButton::clicked, this, &mainInterfaceMSessionLinkedWidgets::stateBtnClicked);
}

// ---- graph sources -------------------------------------------------------------------

void mainInterfaceMSessionLinkedWidgets::bindGraphSources() {
    const auto session = session_.lock();
    const auto table = session ? session->getTelemetryData() : nullptr;
    if (!table)
        return;
    drawSource_t source;
    source.setSrcFromTelemetry(table);
    source.session = session_;
    source.telemetry = table;
    source.setLineWidth(graphLineWidth);
    const auto bind = [&](simpleDrawingWidget* chart, const char* column, uint64_t colour, bool clear) {
        if (clear)
            chart->clearSources();
        if (!source.setColumnsFromTelemetry(*table, column, "hphef"))
            return;
        source.setColorIndex(colour);
        chart->addSource(source);
    };
    if (tempHumiChart_) {
        bind(tempHumiChart_, "tmprf", 0, true);
        bind(tempHumiChart_, "humf", 1, false);
    }
    if (windSpeedChart_ && windDirectionChart_) {
        bind(windSpeedChart_, "spdf", 2, true);
        bind(windDirectionChart_, "spapf", 3, true);
    }
    setSpDrawningSource(session, sptTemperature, spTemperature_);
    setSpDrawningSource(session, sptHumidity, spHumidity_);
    setSpDrawningSource(session, sptWindSpeed, spWindSpeed_);
    setSpDrawningSource(session, sptWindDirection, spWindDirection_);
}

void mainInterfaceMSessionLinkedWidgets::setSpDrawningSource(
    const std::shared_ptr<MeteoSessionController>& session, int kind, specPointDrawning* drawing) {
    if (!session || !drawing)
        return;
    ::setSpDrawningSource(*drawing, session->getTelemetryData(), session, kind);
}

void mainInterfaceMSessionLinkedWidgets::rebuildTelegramTabs() {
    telegramTabs_.setTabWidget(specialPointsTabs_);
    telegramTabs_.setOwner(this);
    telegramTabs_.rebuildTabs();
}

specPointDrawning* mainInterfaceMSessionLinkedWidgets::spDrawing(int kind) const {
    switch (kind) {
    case sptTemperature:
        return spTemperature_;
    case sptHumidity:
        return spHumidity_;
    case sptWindSpeed:
        return spWindSpeed_;
    case sptWindDirection:
        return spWindDirection_;
    default:
        return nullptr;
    }
}

// ---- the periodic update ---------------------------------------------------------------

void mainInterfaceMSessionLinkedWidgets::updateWidgets() {
    const auto session = session_.lock();
    if (!session)
        return;
    const bool fresh = session->getLastRecord(lastRecord_);
    if (fresh)
        showRecord(lastRecord_);
    else if (lastRecord_.addingCounter < 0)
        showStoredRecord(*session);
    if (fly_ && flyPage_->isVisible())
        fly_->update(session, lastRecord_, fresh);

    showDecoderState(session->getDecoderState());

    if (const auto controller = session->getStateController()) {
        if (controller->currentStateId() != shownStateId_)
            refreshStateControls(session);
        updateStateButtonStyle(session);
    }
    followLocalWeather(session);
    telemetry_.toolBar->updateActions();
    weather_.toolBar->updateActions();
}

void mainInterfaceMSessionLinkedWidgets::showDecoderState(int state) {
    using style_t = void (DesignConfig::*)(QLabel*) const;
    style_t style = nullptr;
    switch (state) {
    case zmDecoders::decoderPackets:
        style = &DesignConfig::setLabelStyleOk;
        break;
    case zmDecoders::decoderFrameStarts:
        style = &DesignConfig::setLabelStyleWarning;
        break;
    case zmDecoders::decoderNoSignal:
        style = &DesignConfig::setLabelStyleError;
        break;
    default:
        return;
    }
    qualityStyle_.apply(statusValues_[statusQuality], state, style);
}

void mainInterfaceMSessionLinkedWidgets::labelStyle_t::apply(QLabel* label, int value,
                                                             void (DesignConfig::*style)(QLabel*) const) {
    const int designRevision = DesignConfig::instance().revision();
    // A style sheet set again re-polishes the label: only a change applies it.
    if (value == shownValue && designRevision == revision && label->styleSheet() == sheet)
        return;
    (DesignConfig::instance().*style)(label);
    shownValue = value;
    revision = designRevision;
    sheet = label->styleSheet();
}

void mainInterfaceMSessionLinkedWidgets::showRecord(const record_t& r) {
    const QString dashes = QStringLiteral("---");
    const auto& S = statusValues_;
    S[statusHeight]->setText(
        valueText(MeteoSessionController::pickHeight(r),
                  sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", " m")), dashes));
    if (r.raeValid) {
        S[statusAzimuth]->setText(QString::fromStdString(kvUtils::doubleToText(r.rae.azimuth, 1)) + "°/" +
                                  QString::fromStdString(kvUtils::doubleToText(r.rae.elevation, 2)) + "°");
        S[statusRange]->setText(rangeText(r.rae.range));
    } else {
        S[statusAzimuth]->setText(QStringLiteral("--- / ---"));
        S[statusRange]->setText(QStringLiteral("----"));
    }
    S[statusPressure]->setText(pressureText(r, true));
    S[statusTemperature]->setText(
        valueText(MeteoSessionController::pickTemperature(r),
                  sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", " °C")), dashes));
    S[statusHumidity]->setText(
        valueText(MeteoSessionController::pickHumidity(r), QStringLiteral(" %"), dashes));
    S[statusWindSpeed]->setText(
        valueText(MeteoSessionController::pickWindSpeed(r),
                  sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", " m/s")), dashes));
    S[statusLiftingSpeed]->setText(
        valueText(MeteoSessionController::pickVerticalVelocity(r),
                  sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", " m/s")), dashes));

    QLabel* time = S[statusSondeTime];
    const QString timeText = QString::fromStdString(r.referenceTimeText());
    if (r.referenceTimeValid)
        time->setText(timeText + satelliteSuffix(r.navi.sat0Count, r.navi.sat1Count));
    else
        time->setText(timeText);
    timeStyle_.apply(time, r.referenceTimeValid ? 1 : 0,
                     r.referenceTimeValid ? &DesignConfig::setLabelStyleOk
                                          : &DesignConfig::setLabelStyleError);

    if (const auto channel = MeteoSessionController::lockTunerChannel(session_)) {
        const auto frequency = channel->getFrequency();
        S[statusTunerFrequency]->setText(
            frequency.valid ? sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "%1 MHz"))
                                  .arg(frequency.value / 1e6, 0, 'f', 1)
                            : dashes);
    }
    S[statusQuality]->setText(
        r.signalQualityValid ? sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "%1%[%2]"))
                                   .arg(r.signalQuality * 100.0, 0, 'f', 1)
                                   .arg(r.fifoLoadValid ? fixed(r.fifoLoad * 100.0, 0) : QStringLiteral("-"))
                             : dashes);
}

void mainInterfaceMSessionLinkedWidgets::showStoredRecord(MeteoSessionController& session) {
    const auto table = session.getTelemetryData();
    if (!table)
        return;
    record_t last;
    {
        const auto lock = table->lockRead();
        const size_t count = table->recordCount();
        if (count == storedRecordsShown_ || !table->getRecord(last, -1, &lock))
            return;
        storedRecordsShown_ = count;
    }
    showRecord(last);
}

void mainInterfaceMSessionLinkedWidgets::followLocalWeather(
    const std::shared_ptr<MeteoSessionController>& session) {
    const auto table = session->getTelemetryData();
    if (!table)
        return;
    bool readings = false;
    {
        const auto lock = table->lockRead();
        readings = table->localWeather().size() > 0;
    }
    byLocalWeatherAction_->setVisible(readings);
    if (localWeatherShown_ != readings) {
        localWeatherShown_ = readings;
        const int index = mainTabs_->indexOf(weather_.tabPage);
        if (!readings) {
            if (index >= 0)
                mainTabs_->removeTab(index);
            // Hidden before it loses its parent, so that it never shows as a window of its own.
            weather_.tabPage->hide();
            weather_.tabPage->setParent(nullptr);
        } else if (index < 0) {
            mainTabs_->insertTab(mainTabs_->indexOf(telemetry_.tabPage) + 1, weather_.tabPage,
                                 weather_.tabPage->windowTitle());
        }
    }
    byLocalWeatherAction_->setEnabled(session->applySurfaceData(true));
}

qmodelTelemetryData* mainInterfaceMSessionLinkedWidgets::tableModel(const std::string& optionsPrefix) {
    if (telemetry_.model && telemetry_.model->optionsPrefix() == optionsPrefix)
        return telemetry_.model;
    if (weather_.model && weather_.model->optionsPrefix() == optionsPrefix)
        return weather_.model;
    return nullptr;
}

// ---- state controls ---------------------------------------------------------------------

void mainInterfaceMSessionLinkedWidgets::refreshStateControls(
    const std::shared_ptr<MeteoSessionController>& session) {
    const auto controller = session ? session->getStateController() : nullptr;
    if (!controller)
        return;
    shownStateId_ = controller->currentStateId();
    const meteoSession::sessionStateDescription_t& current = controller->stateById(shownStateId_);
    stateLabel_->setText(translatedText(current.context, current.title));

    // A state without a next one leaves nothing to press.
    const std::string target = current.next.empty() ? std::string() : current.next.front();
    const meteoSession::sessionStateDescription_t& first = controller->stateById(target);
    stateButton_->setProperty(toStateProperty, QString::fromStdString(target));
    stateButton_->setText(translatedText(first.context, first.actionText));
    stateButton_->setEnabled(!target.empty());

    // The menu that may have sent the signal being handled stays until the next refresh.
    delete retiredStateMenu_;
    retiredStateMenu_ = stateMenu_;
    stateMenu_ = nullptr;
    if (current.next.size() < 2) {
        stateButton_->setPopupMode(QToolButton::DelayedPopup);
        stateButton_->setMenu(nullptr);
    } else {
        stateButton_->setPopupMode(QToolButton::MenuButtonPopup);
        stateMenu_ = new QMenu;
        for (size_t i = 1; i < current.next.size(); ++i) {
            const auto& state = controller->stateById(current.next[i]);
            QAction* action = stateMenu_->addAction(translatedText(state.context, state.actionText));
            action->setProperty(toStateProperty, QString::fromStdString(state.id));
            connect(action, &QAction::triggered, this,
                    &mainInterfaceMSessionLinkedWidgets::stateActionClicked);
        }
        stateButton_->setMenu(stateMenu_);
    }
    updateStateButtonStyle(session);
}

int mainInterfaceMSessionLinkedWidgets::stateStyleFor(
    const std::vector<meteoSession::stateCheckMessage_t>& checks, uint32_t flags) {
    if (meteoSession::anyCheckCodeInMask(checks, blockingCheckLevels))
        return styleCheckFailed;
    if (meteoSession::anyCheckCodeInMask(checks, warningCheckLevel))
        return styleCheckWarning;
    if (flags & states::stInFlight)
        return styleFlying;
    if (flags & states::stCompleted)
        return styleCompleted;
    if (flags & states::stPreparing)
        return stylePreparing;
    return styleOther;
}

void mainInterfaceMSessionLinkedWidgets::updateStateButtonStyle(
    const std::shared_ptr<MeteoSessionController>& session) {
    const auto controller = session ? session->getStateController() : nullptr;
    if (!controller)
        return;
    const std::string target = stateButton_->property(toStateProperty).toString().toStdString();
    const int style = stateStyleFor(controller->checkSwitchToState(target), controller->stateFlags());
    const QString sheet = DesignConfig::instance().toolButtonStyle(static_cast<size_t>(style));
    if (stateButton_->styleSheet() != sheet)
        stateButton_->setStyleSheet(sheet);
}

void mainInterfaceMSessionLinkedWidgets::requestStateChange(const std::string& target) {
    const auto session = session_.lock();
    const auto controller = session ? session->getStateController() : nullptr;
    if (!controller || !confirmCompletionReason(session, target))
        return;
    dt::trString error;
    const auto result = controller->switchToState(target, states::stateSrcOperator, &error);
    if (result != states::stateSwitched) {
        const QString errorText = trStringToQString(error);
        const QString text = errorText.isEmpty()
                                 ? sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets",
                                                                 "Can not change session state!"))
                                 : sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets",
                                                                 "Can not change state: %1"))
                                       .arg(errorText);
        KVLOGO_I << "State switch to " << target << " refused: " << text.toStdString();
        QWidget* parent = dialogParent();
        msgBox::create(parent)->critical(
            parent, sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Error")), text,
            msgBox::Ok, msgBox::Ok);
        return;
    }
    refreshStateControls(session);
}

bool mainInterfaceMSessionLinkedWidgets::confirmCompletionReason(
    const std::shared_ptr<MeteoSessionController>& session, const std::string& target) {
    const auto controller = session->getStateController();
    if (!controller || !controller->stateById(target).closing)
        return true;
    std::string comment;
    kvBaseTypes::flyCompletionCode code = kvBaseTypes::fccNone;
    if (!completeResonDialog::selectReason(comment, code, dialogParent()))
        return false;
    if (const auto table = session->getTelemetryData()) {
        meteoSession::sessionAttributes attributes(*table);
        attributes.setFlyEndCause(code);
        attributes.setFlyEndText(comment);
    }
    return true;
}

void mainInterfaceMSessionLinkedWidgets::stateBtnClicked() {
    if (const QObject* from = sender())
        requestStateChange(from->property(toStateProperty).toString().toStdString());
}

void mainInterfaceMSessionLinkedWidgets::stateActionClicked(bool) {
    if (const QObject* from = sender())
        requestStateChange(from->property(toStateProperty).toString().toStdString());
}

// ---- prefly data ---------------------------------------------------------------------------

void mainInterfaceMSessionLinkedWidgets::preflyWindowClicked() {
    const auto session = session_.lock();
    const auto controller = session ? session->getStateController() : nullptr;
    const bool editable = controller && (controller->stateFlags() & states::stPreparing);
    // The editor of the prefly options opens here while they may be edited.
    if (session && !editable) {
        QWidget* active = QApplication::activeWindow();
        if (active) {
            auto* blur = new QGraphicsBlurEffect;
            blur->setBlurHints(QGraphicsBlurEffect::AnimationHint);
            blur->setBlurRadius(4);
            active->setGraphicsEffect(blur);
        }
        auto box = msgBox::create(nullptr);
        box->setIcon(msgBox::iconCritical);
        box->setText(sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets",
                                                   "Can not modify prefly data in this state")));
        box->exec();
        if (active)
            active->setGraphicsEffect(nullptr);
    } else if (session) {
        // The prefly options as a set of their own, made again whenever a
        // table on the page changes the session's options.
        optionsDescriptorsSetEditDialog::builder_t builder =
            [](std::shared_ptr<meteoSession::MeteoSessionController> owner,
               std::shared_ptr<kvOptions::kvOptDescriptors>& set) {
                kvApp::kvApplication* app = owner ? owner->getApp() : nullptr;
                const auto configuration = app ? app->getConfiguration() : nullptr;
                const auto all =
                    configuration
                        ? configuration->getDescriptorsByUid(owner->getUid(), kvOptions::ownerMeteoSession)
                        : nullptr;
                if (!all)
                    return false;
                set = all->filterByFlags(kvOptions::dfPrefly);
                return set != nullptr;
            };
        int refresh = 0;
        optionsDescriptorsSetEditDialog::editSet(session, builder, refresh);
    }
    preflyModel_->reload();
}

void mainInterfaceMSessionLinkedWidgets::preflyByLwsClicked() {
    const auto session = session_.lock();
    if (!session)
        return;
    session->applySurfaceData(false);
    preflyModel_->refresh();
}

// ---- column menu -----------------------------------------------------------------------------

int mainInterfaceMSessionLinkedWidgets::columnInsertPosition(const QTableView& table, const QPoint& pt) {
    const int column = table.columnAt(pt.x());
    if (column < 0)
        return table.model() ? table.model()->columnCount() : 0;
    int middle = 0;
    for (int i = 0; i < column; ++i)
        middle += table.columnWidth(i);
    middle += table.columnWidth(column) / 2;
    return middle < pt.x() ? column + 1 : column;
}

void mainInterfaceMSessionLinkedWidgets::telemetryMenuContextMenuRequest(QTableView* table,
                                                                         qmodelTelemetryData* model,
                                                                         QPoint pt) {
    delete columnMenu_;
    columnMenu_ = new QMenu;
    DesignConfig::instance().applyMenuStyle(columnMenu_);
    addMenuSection(sessionText(QT_TRANSLATE_NOOP("mainInterfaceMSessionLinkedWidgets", "Visible columns")),
                   columnMenu_);
    const auto session = session_.lock();
    const auto data = session ? session->getTelemetryData() : nullptr;
    if (!data || !table || !model)
        return;
    kvBaseTypes::fieldDescriptorList offered;
    {
        const auto lock = data->lockRead();
        if (const auto* vector = model->dataVector(data.get()))
            offered = vector->descriptors(meteoSession::columnSetVisibleMenu);
    }
    for (const auto& field : offered) {
        QAction* action = columnMenu_->addAction(
            QCoreApplication::translate(meteoSession::columnCaptionContext, field.caption.c_str()));
        action->setProperty(mnemonicProperty, QString::fromStdString(field.code));
        if (model->hasColumn(field.code))
            action->setIcon(QIcon(shownColumnIcon));
    }
    const QAction* chosen = columnMenu_->exec(QCursor::pos());
    if (!chosen)
        return;
    const std::string name = chosen->property(mnemonicProperty).toString().toStdString();
    const bool shown = model->hasColumn(name);
    model->toggleColumn(name, !shown, columnInsertPosition(*table, pt));
}
