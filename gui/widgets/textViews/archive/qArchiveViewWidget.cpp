#include "gui/widgets/textViews/archive/qArchiveViewWidget.h"

#include "archive/archiveController.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/widgets/textViews/archive/archiveBrowserHost.h"
#include "gui/widgets/textViews/archive/qArchiveFileInfoWidget.h"
#include "gui/widgets/textViews/archive/qArchiveTableWidget.h"
#include "gui/widgets/textViews/archive/qArchiveTreeWidget.h"
#include "gui/widgets/guiWidgets/telemetry/qTelemetryToolBar.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "utilities/sessionStateFlags.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int treeStretch = 20;
constexpr int tableStretch = 50;
constexpr int infoStretch = 30;

bool mayLoadFile(const std::shared_ptr<meteoSession::MeteoSessionController>& session) {
    const auto states = session ? session->getStateController() : nullptr;
    return states && (states->stateFlags() & meteoSession::sessionStates::stMayLoadFile) != 0;
}

} // namespace

QArchiveViewWidget::QArchiveViewWidget(kvApp::kvApplication& application, archiveBrowserHost* host,
                                       archive::stationHosts_t hosts, QWidget* parent)
    : QWidget(parent), app_(application), host_(host), hosts_(std::move(hosts)),
      archive_(hosts_.archive() ? &hosts_.archive()->controller() : nullptr) {
    auto* columns = new QHBoxLayout(this);
    const auto column = [&](const QString& caption, int stretch) {
        auto* layout = new QVBoxLayout;
        columns->addLayout(layout, stretch);
        if (!caption.isEmpty())
            layout->addWidget(new QLabel(caption, this));
        return layout;
    };
    const auto expanding = [](QWidget* widget) {
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return widget;
    };

    tree_ = new QArchiveTreeWidget(app_, archive_, this);
    column(tr("Time filter tree"), treeStretch)->addWidget(expanding(tree_));

    QVBoxLayout* middle = column(QString(), tableStretch);
    toolBar_ = new QToolBar(this);
    middle->addWidget(toolBar_);
    openButton_ = addTextToolButton(*toolBar_, tr("Open file"), ":/images/open256.png");
    refreshButton_ = addTextToolButton(*toolBar_, tr("Refresh"), ":/images/update.png");
    exportButton_ = addTextToolButton(*toolBar_, tr("Export"), ":/images/save256.ico");
    middle->addWidget(new QLabel(tr("Archived record table"), this));
    table_ = new QArchiveTableWidget(app_, archive_, this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    middle->addWidget(expanding(table_));

    info_ = new QArchiveFileInfoWidget(app_, archive_, this);
    column(tr("Selected record info"), infoStretch)->addWidget(expanding(info_));

    timer_ = new QTimer(this);
    timer_->setInterval(tickMs);
    connect(timer_, &QTimer::timeout, this, &QArchiveViewWidget::onTmr);
    installEventFilter(this);
    connect(tree_, &QArchiveTreeWidget::itemSelected, this, &QArchiveViewWidget::setTableFilter);
    connect(table_, &QArchiveTableWidget::tableFileSelected, this, &QArchiveViewWidget::tableFileSelected);
    connect(table_, &QTableWidget::cellDoubleClicked, this, &QArchiveViewWidget::openSelected);
    connect(openButton_, &QToolButton::clicked, this, &QArchiveViewWidget::openSelected);
    connect(refreshButton_, &QToolButton::clicked, this, [this] {
        if (archive::archiveController* controller = archive_)
            controller->requestRescan();
        // The operator may have mended the file: its full load is asked for once more.
        if (!selectedFile_.empty())
            info_->setFile(selectedFile_);
    });
    connect(exportButton_, &QToolButton::clicked, this, &QArchiveViewWidget::aboutToShowExportMenu);
}

QArchiveViewWidget::~QArchiveViewWidget() = default;

bool QArchiveViewWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Show) {
        refreshAll();
        updateOpenButton();
        timer_->start();
    }
    return QWidget::eventFilter(watched, event);
}

void QArchiveViewWidget::onTmr() {
    if (!isVisible()) {
        timer_->stop();
        return;
    }
    if (archive::archiveController* controller = archive_;
        controller && controller->checkChanged(lastChange_))
        refreshAll();
    updateOpenButton();
}

void QArchiveViewWidget::updateOpenButton() {
    openButton_->setEnabled(host_ && mayLoadFile(host_->archiveTargetSession()));
}

void QArchiveViewWidget::refreshAll() {
    if (archive::archiveController* controller = archive_)
        controller->checkChanged(lastChange_);
    tree_->refresh();
    table_->refresh();
    info_->refresh();
}

void QArchiveViewWidget::setTableFilter(int year, int month) {
    selectedFile_.clear();
    table_->setFilter(year, month);
}

void QArchiveViewWidget::tableFileSelected(const std::string& fileName) {
    selectedFile_ = fileName;
    info_->setFile(fileName);
}

void QArchiveViewWidget::openSelected() {
    const auto session = host_ ? host_->archiveTargetSession() : nullptr;
    if (session && !selectedFile_.empty() && session->loadDataFile(selectedFile_)) {
        host_->showTelemetryPage();
        return;
    }
    msgBox::create(nullptr)->critical(nullptr, tr("Error"), tr("Can not open file!"), msgBox::Ok, msgBox::Ok);
}

void QArchiveViewWidget::aboutToShowExportMenu() {
    if (!exportMenu_)
        exportMenu_ = std::make_unique<QMenu>();
    auto* button = qobject_cast<QToolButton*>(sender());
    exportMenu_->clear();
    DesignConfig::instance().applyMenuStyle(exportMenu_.get());

    archive::archiveController* controller = archive_;
    if (!controller)
        return;
    const archive::archEntry_t entry = controller->getEntryByFileName(selectedFile_);
    if (entry.fileName.empty() || entry.loadStatus != archive::full || !entry.data || !button)
        return;
    std::weak_ptr<meteoSession::MeteoSessionController> session;
    if (host_)
        session = host_->archiveTargetSession();
    QTelemetryToolBar::buildExportMenu(hosts_, session, entry.data, exportMenu_.get(), this);
    exportMenu_->popup(button->mapToGlobal(QPoint(0, button->height())));
}
