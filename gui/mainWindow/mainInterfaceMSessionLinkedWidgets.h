#pragma once
// Everything the main window shows of one meteo session: its column for the
// Preparing pane (the tuner and locator panels, prefly tool bar and table),
// its status grid for the bottom strip with the state switch, and its pages
// for the Telemetry pane (the tables, graphs, aerological diagram, map and
// user drawings in mainTabs), the Telegramms pane (the special-point
// drawings) and the Fly pane (flyPageWidgets). The set builds its pages
// without parent and knows nothing of the window: the window's panes take the
// pages they show (mainWindowPane), the Telegramms and Fly pages are built
// only when a pane asks for them. Placed pages die with the window; the set
// deletes the models, the pages it owns and the pages nobody took.
//
// The set follows its session weakly and is fed by polling: the window's
// 250 ms tick calls updateWidgets. The status grid is rewritten only when the
// session collected a new record, so an idle session costs one counter
// comparison; the decoder-state colour, the state controls, the local-weather
// tab and the tool bars follow every tick.
#include "gui/widgets/textViews/telegrams/telegrammsGuiTabsWorker.h"
#include "gui/widgets/guiWidgets/telemetry/qTelemetryToolBar.h"
#include "meteoSessions/msStateControl/stateControllerBaseClass.h"
#include "utilities/telemetryRecord.h"
#include "utilities/validatableValue.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class DesignConfig;
class QAction;
class QGridLayout;
class QLabel;
class QMenu;
class QTabWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QWidget;
class QPreflyTableView;
class QSpectrPainter;
class QWindowOscPainter;
class adpDrawning;
class flyPageWidgets;
class qmodelPreflyData;
class qmodelTelemetryData;
class simpleDrawingWidget;
class specPointDrawning;
class telemetryMapWidget;
class userDrawningsWidget;
class widgetLocatorEsaAndPosCtl;
class widgetTunerControl;

namespace kvApp {
class kvApplication;
}
namespace meteoSession {
class MeteoSessionController;
}

class mainInterfaceMSessionLinkedWidgets : public QObject,
                                           public telemetryToolBarOwner,
                                           public telegramTabsOwner {
    Q_OBJECT
public:
    // One table tab: the outer page in the Telemetry pane stack, the tab page
    // in mainTabs with the tool bar and the table, and the table's model.
    struct tablePage_t {
        QWidget* outerPage = nullptr;
        QWidget* tabPage = nullptr;
        QTelemetryToolBar* toolBar = nullptr;
        QTableView* table = nullptr;
        qmodelTelemetryData* model = nullptr;
    };

    static constexpr const char* trContext = "mainInterfaceMSessionLinkedWidgets";
    // The dynamic property that names the target state of a state control.
    static constexpr const char* toStateProperty = "toState";
    static constexpr const char* mnemonicProperty = "mnemonic";
    static constexpr const char* telemetryColumnsKey = "mtt";
    static constexpr const char* localWeatherColumnsKey = "lws";
    static constexpr const char* mapKeyPrefix = "mtmap";
    static constexpr const char* shownColumnIcon = ":/dark/checkbox_checked.svg";
    // Graph curves are drawn this wide; special-point drawings set their own width.
    static constexpr double graphLineWidth = 2.2;
    static constexpr int statusGridMargin = 4;
    // Header alignment of the prefly table: centred, word-wrapped.
    static constexpr int preflyHeaderAlignment = Qt::AlignCenter | Qt::TextWordWrap;

    // Values of the status grid, by meaning.
    enum statusValue_t : size_t {
        statusAzimuth,
        statusRange,
        statusHeight,
        statusPressure,
        statusTunerFrequency,
        statusTemperature,
        statusHumidity,
        statusWindSpeed,
        statusLiftingSpeed,
        statusQuality,
        statusLayerWind,
        statusSondeTime,
        statusValueCount
    };
    // Indexes of the design's state-button styles.
    enum stateStyle_t : int {
        styleCheckFailed = 0,
        styleCheckWarning = 1,
        stylePreparing = 2,
        styleOther = 3,
        styleFlying = 4,
        styleCompleted = 5,
    };

    // The session must be alive while the constructor runs. The live panels
    // are sized from the height of the window the set is built for.
    // hosts: the formats and the archive its tool bars and telegram tabs use.
    mainInterfaceMSessionLinkedWidgets(std::weak_ptr<meteoSession::MeteoSessionController> session,
                                       int windowHeight, archive::stationHosts_t hosts = {});
    ~mainInterfaceMSessionLinkedWidgets() override;
    mainInterfaceMSessionLinkedWidgets(const mainInterfaceMSessionLinkedWidgets&) = delete;
    mainInterfaceMSessionLinkedWidgets& operator=(const mainInterfaceMSessionLinkedWidgets&) = delete;

    // Empty once the session is gone.
    std::shared_ptr<meteoSession::MeteoSessionController> getSession() const override {
        return session_.lock();
    }
    archive::stationHosts_t stationHosts() const override { return hosts_; }

    // Brings the telegram tabs behind the special-point pages in line with the session's tab list.
    void rebuildTelegramTabs();
    telegrammsGuiTabsWorker& telegramTabs() { return telegramTabs_; }

    // The periodic refresh from the session.
    void updateWidgets();
    // Writes the status grid from a record.
    void showRecord(const kvBaseTypes::zmTelemetryRecordStruct& record);
    // The record's calculated pressure with the measured one in brackets.
    static QString pressureText(const kvBaseTypes::zmTelemetryRecordStruct& record, bool withUnit);
    // The value with one decimal and the suffix, or the missing text.
    static QString valueText(const kvBaseTypes::validatableValue<double>& value, const QString& suffix,
                             const QString& missing);
    // Metres below 9999 m, kilometres from there on.
    static QString rangeText(double metres);

    // ---- state controls
    void refreshStateControls(const std::shared_ptr<meteoSession::MeteoSessionController>& session);
    void updateStateButtonStyle(const std::shared_ptr<meteoSession::MeteoSessionController>& session);
    void requestStateChange(const std::string& target);
    // True when the target needs no completion reason or the operator gave one
    // (then stored with the session's data).
    bool confirmCompletionReason(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                                 const std::string& target);
    // The state style the controls show for these checks and this current flag word.
    static int stateStyleFor(const std::vector<meteoSession::stateCheckMessage_t>& checks, uint32_t flags);

    // ---- graphs
    void bindGraphSources();
    // Replaces the sources of a special-point drawing by one parameter of the
    // session (sptDrawningType); nothing for an empty session.
    static void setSpDrawningSource(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                                    int kind, specPointDrawning* drawing);

    // Where a column shown from a header click at pt goes: after the clicked
    // column from its right half, before it from its left half; right of the
    // last column it is appended.
    static int columnInsertPosition(const QTableView& table, const QPoint& pt);

    qmodelTelemetryData* tableModel(const std::string& optionsPrefix) override;

    // The session's page of the Telegramms pane and of the Fly pane, built on
    // the first call (the Fly page only with its option); the page afterwards.
    QWidget* buildSpecialPointsPage();
    QWidget* buildFlyPage();

    // ---- panels, for the main window's panes and tests
    QWidget* summaryWidget() const { return summaryWidget_; }
    QWidget* preparationWidget() const { return preparationWidget_; }
    QWidget* telemetryOuterPage() const { return telemetry_.outerPage; }
    QWidget* localWeatherOuterPage() const { return weather_.outerPage; }
    QWidget* specialPointsPage() const { return specialPointsPage_; }
    QWidget* flyPage() const { return flyPage_; }
    // The fly page's controls; null without a fly page.
    flyPageWidgets* flyPanel() const { return fly_.get(); }
    QTabWidget* mainTabs() const { return mainTabs_; }
    QTabWidget* specialPointsTabs() const { return specialPointsTabs_; }
    QLabel* statusLabel(statusValue_t value) const { return statusValues_[value]; }
    QToolButton* stateButton() const { return stateButton_; }
    QLabel* stateLabel() const { return stateLabel_; }
    QMenu* stateMenu() const { return stateMenu_; }
    QMenu* columnMenu() const { return columnMenu_; }
    const std::string& shownStateId() const { return shownStateId_; }
    QToolButton* preflyEditButton() const { return preflyEditButton_; }
    QAction* byLocalWeatherAction() const { return byLocalWeatherAction_; }
    QToolButton* byLocalWeatherButton() const { return byLocalWeatherButton_; }
    qmodelPreflyData* preflyModel() const { return preflyModel_; }
    QPreflyTableView* preflyTable() const { return preflyTable_; }
    QTableView* telemetryTable() const { return telemetry_.table; }
    qmodelTelemetryData* telemetryModel() const { return telemetry_.model; }
    QTelemetryToolBar* telemetryToolBar() const { return telemetry_.toolBar; }
    QTableView* localWeatherTable() const { return weather_.table; }
    qmodelTelemetryData* localWeatherModel() const { return weather_.model; }
    QTelemetryToolBar* localWeatherToolBar() const { return weather_.toolBar; }
    QWidget* localWeatherTabPage() const { return weather_.tabPage; }
    bool isLocalWeatherShown() const { return localWeatherShown_; }
    simpleDrawingWidget* tempHumiChart() const { return tempHumiChart_; }
    simpleDrawingWidget* windSpeedChart() const { return windSpeedChart_; }
    simpleDrawingWidget* windDirectionChart() const { return windDirectionChart_; }
    telemetryMapWidget* map() const { return map_; }
    adpDrawning* adp() const { return adp_; }
    userDrawningsWidget* userDrawings() const { return userDrawings_; }
    specPointDrawning* spDrawing(int kind) const;

public slots:
    void stateBtnClicked();
    void stateActionClicked(bool checked);
    void telemetryMenuContextMenuRequest(QTableView* table, qmodelTelemetryData* model, QPoint pt);
    void preflyWindowClicked();
    void preflyByLwsClicked();

private:
    // The colour a label shows for a value; applied again only when the
    // value, the design or the label's sheet changed.
    struct labelStyle_t {
        int shownValue = -1;
        int revision = -1;
        QString sheet;
        void apply(QLabel* label, int value, void (DesignConfig::*style)(QLabel*) const);
    };

    void buildLiveRow(int windowHeight);
    tablePage_t addTablePage(const QString& caption, const char* columnsKey, int modelKind);
    void buildPreflyPanel();
    void buildChartTabs();
    void buildSpecialPointTabs();
    void buildStatusGrid();
    // Until the session collects a record, the last one its table holds (a
    // restored flight's), written again only when the table's count changed.
    void showStoredRecord(meteoSession::MeteoSessionController& session);
    // Colours the signal quality by the decoder's reception state.
    void showDecoderState(int state);
    // Shows or hides the local-weather tab and the action that copies its reading.
    void followLocalWeather(const std::shared_ptr<meteoSession::MeteoSessionController>& session);

    // The window the set's dialogs open over: the one its status grid stands in.
    QWidget* dialogParent() const;

    kvApp::kvApplication* application_ = nullptr;
    std::weak_ptr<meteoSession::MeteoSessionController> session_;
    const archive::stationHosts_t hosts_;
    QMenu* columnMenu_ = nullptr;
    bool localWeatherShown_ = true;
    kvBaseTypes::zmTelemetryRecordStruct lastRecord_;
    size_t storedRecordsShown_ = 0;

    QWidget* summaryWidget_ = nullptr;
    QWidget* preparationWidget_ = nullptr;
    QVBoxLayout* preparationLayout_ = nullptr;
    QGridLayout* statusGrid_ = nullptr;
    // The live row's panels, built by their own library.
    widgetTunerControl* tunerControl_ = nullptr;
    QSpectrPainter* spectrum_ = nullptr;
    QWindowOscPainter* oscilloscope_ = nullptr;
    widgetLocatorEsaAndPosCtl* esaControl_ = nullptr;
    QToolButton* preflyEditButton_ = nullptr;
    QToolButton* byLocalWeatherButton_ = nullptr;
    QAction* byLocalWeatherAction_ = nullptr;
    qmodelPreflyData* preflyModel_ = nullptr;
    QPreflyTableView* preflyTable_ = nullptr;
    QWidget* specialPointsPage_ = nullptr;
    QWidget* flyPage_ = nullptr;
    std::unique_ptr<flyPageWidgets> fly_;
    tablePage_t telemetry_;
    tablePage_t weather_;
    QTabWidget* mainTabs_ = nullptr;
    simpleDrawingWidget* tempHumiChart_ = nullptr;
    simpleDrawingWidget* windDirectionChart_ = nullptr;
    simpleDrawingWidget* windSpeedChart_ = nullptr;
    telemetryMapWidget* map_ = nullptr;
    adpDrawning* adp_ = nullptr;
    userDrawningsWidget* userDrawings_ = nullptr;
    QTabWidget* specialPointsTabs_ = nullptr;
    specPointDrawning* spTemperature_ = nullptr;
    specPointDrawning* spHumidity_ = nullptr;
    specPointDrawning* spWindSpeed_ = nullptr;
    specPointDrawning* spWindDirection_ = nullptr;
    std::array<QLabel*, statusValueCount> statusValues_{};
    labelStyle_t qualityStyle_;
    labelStyle_t timeStyle_;
    QToolButton* stateButton_ = nullptr;
    QLabel* stateLabel_ = nullptr;
    std::string shownStateId_;
    QMenu* stateMenu_ = nullptr;
    QMenu* retiredStateMenu_ = nullptr;
    telegrammsGuiTabsWorker telegramTabs_;
};
