#pragma once
// The "Archive" page: the time filter tree, the record table with its tool
// bar (open a record into the current session, rescan, export) and the
// information panel of the current record. While shown it polls the archive
// controller every 200 ms and refreshes everything when a background load
// has finished; hidden, it does nothing.
//
// The window it is a page of hands itself in as archiveBrowserHost: records
// are then opened and exported through its current session.
#include "archive/archiveHost.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class QArchiveTreeWidget;
class QArchiveTableWidget;
class QArchiveFileInfoWidget;
class archiveBrowserHost;

namespace kvApp {
class kvApplication;
}

class QArchiveViewWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int tickMs = 200;

    // host: where it opens records into (may be null); hosts: the archive it
    // shows and the formats it exports with.
    QArchiveViewWidget(kvApp::kvApplication& application, archiveBrowserHost* host, archive::stationHosts_t hosts,
                       QWidget* parent);
    ~QArchiveViewWidget() override;

    void refreshAll();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QArchiveTreeWidget* tree() const { return tree_; }
    QArchiveTableWidget* table() const { return table_; }
    QArchiveFileInfoWidget* infoPanel() const { return info_; }
    QToolButton* openButton() const { return openButton_; }
    QToolButton* refreshButton() const { return refreshButton_; }
    QToolButton* exportButton() const { return exportButton_; }
    QMenu* exportMenu() const { return exportMenu_.get(); }
    QTimer* timer() const { return timer_; }
    const std::string& selectedFile() const { return selectedFile_; }

public slots:
    void onTmr();
    void setTableFilter(int year, int month);
    void tableFileSelected(const std::string& fileName);
    void openSelected();
    void aboutToShowExportMenu();

private:
    // Enabled while the session's state permits loading a data file.
    void updateOpenButton();

    uint32_t lastChange_ = 0;
    kvApp::kvApplication& app_;
    archiveBrowserHost* host_ = nullptr;
    const archive::stationHosts_t hosts_;
    archive::archiveController* const archive_;
    QArchiveTreeWidget* tree_ = nullptr;
    QArchiveTableWidget* table_ = nullptr;
    QArchiveFileInfoWidget* info_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QToolButton* openButton_ = nullptr;
    QToolButton* refreshButton_ = nullptr;
    QToolButton* exportButton_ = nullptr;
    QTimer* timer_ = nullptr;
    std::unique_ptr<QMenu> exportMenu_;
    std::string selectedFile_;
};
