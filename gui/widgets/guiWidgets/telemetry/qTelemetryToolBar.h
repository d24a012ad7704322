#pragma once
// The tool bar above a session's telemetry tables: opens or imports a data
// file into the session, saves it as the native data file, exports it into
// any output format, puts it into the archive, and clears, recalculates, sets
// the surface pressure or the start point. The export menu builder and the
// export itself are shared with the main window's menu and the archive view.
//
// The session is held weakly: every operation does nothing once it is gone.
#include "archive/archiveHost.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QToolBar>

#include <memory>
#include <string>

class QAction;
class QMenu;
class QToolButton;
class qmodelTelemetryData;

namespace kvApp {
class kvApplication;
}
namespace meteoSession {
class MeteoSessionController;
class telemetryDataClass;
} // namespace meteoSession

// A tool button showing its text beside the icon of that resource path,
// appended to the bar; the tool bars of the session and the archive use it.
QToolButton* addTextToolButton(QToolBar& bar, const QString& text, const char* icon);

// What the tool bar needs of the session widget set that owns it.
class telemetryToolBarOwner {
public:
    virtual ~telemetryToolBarOwner() = default;
    // The set's table model with that options prefix; null when it has none.
    virtual qmodelTelemetryData* tableModel(const std::string& optionsPrefix) = 0;
};

class QTelemetryToolBar : public QToolBar {
    Q_OBJECT
public:
    // The model refreshed at once after a clear or a recalculation.
    static constexpr const char* refreshedModelPrefix = "mtt";
    static constexpr const char* nativeFormatId = "zoro";
    static constexpr double surfacePressureMin = 900.0;
    static constexpr double surfacePressureMax = 1100.0;
    static constexpr double surfacePressureDefault = 1000.0;
    // The design's menu icons of the export entries.
    static constexpr size_t iconTextExport = 7;
    static constexpr size_t iconBinaryExport = 8;

    // The caller's layout takes the bar; owner may be null; hosts: the
    // formats it opens, saves and exports with and the archive it exports through.
    QTelemetryToolBar(telemetryToolBarOwner* owner, std::weak_ptr<meteoSession::MeteoSessionController> session,
                      archive::stationHosts_t hosts);
    ~QTelemetryToolBar() override;

    // The view whose selected row gives the start point; not owned.
    void setTableView(QAbstractItemView* view) { tableView_ = view; }
    // Enables the controls the session's state and data locks allow.
    void updateActions();

    QAction* clearAction() const { return clearAction_; }
    QAction* recalcAction() const { return recalcAction_; }
    QAction* surfacePressureAction() const { return surfPressureAction_; }
    QAction* startPointAction() const { return startPointAction_; }
    QToolButton* exportButton() const { return exportButton_; }
    QToolButton* archiveButton() const { return archiveButton_; }
    QMenu* exportMenu() const { return exportMenu_.get(); }

    // Appends one entry per exportable configuration of every format that can
    // save; data empty: the session's own telemetry.
    static void buildExportMenu(const archive::stationHosts_t& hosts,
                                const std::weak_ptr<meteoSession::MeteoSessionController>& session,
                                const std::weak_ptr<meteoSession::telemetryDataClass>& data, QMenu* menu,
                                QWidget* parent);
    // One export: a format that prepares its files (the monthly ones) first
    // runs the preparation dialog and ends unless it was left by Export; then
    // asks for the file name and writes (or hands the archiver) the data;
    // data empty or gone: the session's own.
    static void exportToFile(const archive::stationHosts_t& hosts, const std::string& formatId,
                             const std::string& configId,
                             const std::weak_ptr<meteoSession::telemetryDataClass>& data,
                             const std::weak_ptr<meteoSession::MeteoSessionController>& session, QWidget* parent);

public slots:
    void openTelemetryFile();
    void saveAsTelemetryFile();
    void aboutToShowExportMenu();
    void putToArchive();
    void clearData();
    void recalcRCData();
    void changeSurfPressure();
    void actionSetStartPt();

private:
    QToolButton* addButton(const QString& text, const char* icon) {
        return addTextToolButton(*this, text, icon);
    }
    void refreshOwnerModel();
    // True (after the locking message) when the session's data has data locks.
    bool refusedByDataLocks(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                            const QString& text);
    void showCritical(const QString& text);

    telemetryToolBarOwner* const owner_;
    QAction* clearAction_ = nullptr;
    QAction* recalcAction_ = nullptr;
    QAction* surfPressureAction_ = nullptr;
    QAction* startPointAction_ = nullptr;
    QToolButton* exportButton_ = nullptr;
    QToolButton* archiveButton_ = nullptr;
    std::unique_ptr<QMenu> exportMenu_;
    std::unique_ptr<QMenu> operationsMenu_;
    QPointer<QAbstractItemView> tableView_;
    kvApp::kvApplication* app_ = nullptr;
    std::weak_ptr<meteoSession::MeteoSessionController> session_;
    const archive::stationHosts_t hosts_;
};
