#include "gui/widgets/guiWidgets/telemetry/qTelemetryToolBar.h"

#include "appCore/kvApplication.h"
#include "archive/archiveHost.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsHost.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/fileChooser.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/guiWidgets/telemetry/exportPrepareDialog.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelTelemetryData.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msTelemetryProcessing/processingManager.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/textEncodings.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolButton>

namespace {

namespace st = meteoSession::sessionStates;
using meteoSession::noLockHeld;

QString tbTr(const char* text) {
    return QCoreApplication::translate("QTelemetryToolBar", text);
}

// Asks for the name of a file to write. A name without the extension gets it
// unless a file of exactly that name exists (the dialog asked about that one);
// when the extended name exists the operator is asked before it is replaced.
// Empty when cancelled or declined.
QString chooseSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                           const QString& extension) {
    QString name = fileChooser::saveFile(parent, caption, filter);
    if (name.isEmpty())
        return {};
    if (QFileInfo::exists(name) || QFileInfo(name).suffix() == extension)
        return name;
    name += "." + extension;
    if (!QFileInfo::exists(name))
        return name;
    const int answer = msgBox::create(parent)->question(
        parent, caption,
        tbTr(QT_TRANSLATE_NOOP("QTelemetryToolBar", "File %1 already exists.\r\nDo you want to replace it?"))
            .arg(name),
        msgBox::Yes | msgBox::No, msgBox::No);
    return answer == msgBox::Yes ? name : QString();
}

void showError(QWidget* parent, const QString& text) {
    msgBox::create(parent)->critical(nullptr, tbTr(QT_TRANSLATE_NOOP("QTelemetryToolBar", "Error")), text,
                                     msgBox::Ok, msgBox::Ok);
}

// Writes the context's data with the format, recoded by the export coder.
void writeFile(formats::formatBase& format, formats::fmtIOContext_t& context, const QString& fileName,
               kvApp::kvApplication& app, QWidget* parent) {
    const auto options = app.getOptions();
    const std::string coderName =
        options ? options->getString("app.enc.expenc", std::string()) : std::string();
    if (format.saveToFile(fileName.toLocal8Bit().toStdString(), context,
                          enc::encoding_t::getCoder(coderName, true)))
        return;
    showError(parent, tbTr(QT_TRANSLATE_NOOP("QTelemetryToolBar", "Error while saving file: %1"))
                          .arg("\r\n" + trStringToQString(context.getError())));
}

QString formatName(const formats::fmtBasicInfo_t& info) {
    return trStringToQString(dt::trString(info.name, info.className));
}

} // namespace

QTelemetryToolBar::QTelemetryToolBar(telemetryToolBarOwner* owner,
                                     std::weak_ptr<meteoSession::MeteoSessionController> session,
                                     archive::stationHosts_t hosts)
    : QToolBar(nullptr), owner_(owner), session_(std::move(session)), hosts_(std::move(hosts)) {
    if (const auto alive = session_.lock())
        app_ = alive->getApp();

    connect(addButton(tr("Open"), ":/images/open256.png"), &QToolButton::clicked, this,
            &QTelemetryToolBar::openTelemetryFile);
    connect(addButton(tr("Save as"), ":/images/save256.ico"), &QToolButton::clicked, this,
            &QTelemetryToolBar::saveAsTelemetryFile);
    exportButton_ = addButton(tr("Export"), ":/images/save256.ico");
    connect(exportButton_, &QToolButton::clicked, this, &QTelemetryToolBar::aboutToShowExportMenu);
    archiveButton_ = addButton(tr("Put to archive"), ":/images/archive.png");
    connect(archiveButton_, &QToolButton::clicked, this, &QTelemetryToolBar::putToArchive);

    operationsMenu_ = std::make_unique<QMenu>();
    clearAction_ = operationsMenu_->addAction(QIcon(":/images/clear.png"), tr("Clear data"));
    recalcAction_ =
        operationsMenu_->addAction(QIcon(":/images/edit256.png"), tr("Recalculate rad correction"));
    surfPressureAction_ =
        operationsMenu_->addAction(QIcon(":/images/edit256.png"), tr("Change surface pressure..."));
    startPointAction_ = operationsMenu_->addAction(QIcon(":/images/fwd128.png"), tr("Set start point"));
    connect(clearAction_, &QAction::triggered, this, &QTelemetryToolBar::clearData);
    connect(recalcAction_, &QAction::triggered, this, &QTelemetryToolBar::recalcRCData);
    connect(surfPressureAction_, &QAction::triggered, this, &QTelemetryToolBar::changeSurfPressure);
    connect(startPointAction_, &QAction::triggered, this, &QTelemetryToolBar::actionSetStartPt);
    connect(operationsMenu_.get(), &QMenu::aboutToShow,
            [menu = operationsMenu_.get()] { DesignConfig::instance().applyMenuStyle(menu); });
    QToolButton* operations = addButton(tr("Operations"), ":/images/operations.png");
    operations->setMenu(operationsMenu_.get());
    operations->setPopupMode(QToolButton::InstantPopup);
}

QTelemetryToolBar::~QTelemetryToolBar() = default;

QToolButton* addTextToolButton(QToolBar& bar, const QString& text, const char* icon) {
    auto* button = new QToolButton(&bar);
    button->setText(text);
    button->setIcon(QIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar.addWidget(button);
    return button;
}

void QTelemetryToolBar::updateActions() {
    const auto session = session_.lock();
    if (!session)
        return;
    const uint32_t flags = session->currentStateFlags();
    clearAction_->setEnabled(session->clearSessionData(false, true));
    const auto data = session->getTelemetryData();
    const bool unlocked = data && data->dataLocksCount(noLockHeld) == 0;
    startPointAction_->setEnabled((flags & st::stInFlight) != 0 && unlocked && tableView_);
    archiveButton_->setEnabled((flags & st::stHasFlightData) != 0);
}

void QTelemetryToolBar::showCritical(const QString& text) {
    auto box = msgBox::create(this);
    box->setText(text);
    box->setIcon(msgBox::iconCritical);
    box->exec();
}

bool QTelemetryToolBar::refusedByDataLocks(
    const std::shared_ptr<meteoSession::MeteoSessionController>& session, const QString& text) {
    const auto data = session->getTelemetryData();
    if (!data || data->dataLocksCount(noLockHeld) == 0)
        return false;
    showCritical(text);
    return true;
}

void QTelemetryToolBar::refreshOwnerModel() {
    if (!owner_)
        return;
    if (qmodelTelemetryData* model = owner_->tableModel(refreshedModelPrefix))
        model->refresh();
}

void QTelemetryToolBar::openTelemetryFile() {
    if (!app_)
        return;
    const std::shared_ptr<formats::formatsHost> host = hosts_.formats();
    QStringList patterns;
    QString filters;
    if (host) {
        const auto& registry = host->registry();
        for (size_t i = 0; i < registry.count(); ++i) {
            const formats::fmtBasicInfo_t info = registry.getInfoByIndex(i);
            if (!info.canLoad)
                continue;
            const QString pattern = "*." + QString::fromStdString(info.extension);
            patterns << pattern;
            filters += ";;" + formatName(info) + " (" + pattern + ")";
        }
    }
    const QString filter = tr("All formats (%1)").arg(patterns.join(' ')) + filters;
    const QString name = fileChooser::openFile(this, tr("Open/import File"), filter);
    if (name.isEmpty())
        return;
    const auto session = session_.lock();
    if (!session)
        return;
    if (!session->loadDataFile(name.toLocal8Bit().toStdString()))
        showError(this, tr("Can not open file!"));
}

void QTelemetryToolBar::saveAsTelemetryFile() {
    const QString name = chooseSaveFileName(this, tr("Save File"), tr("zoro file (*.zoro)"), nativeFormatId);
    if (name.isEmpty())
        return;
    const auto session = session_.lock();
    const std::shared_ptr<formats::formatsHost> host = hosts_.formats();
    if (!session || !host)
        return;
    const auto format = host->registry().makeFormat(nativeFormatId);
    if (!format)
        return;
    formats::fmtIOContext_t context(meteoSession::sourceOfSession(session), session->getTelemetryData(), 1,
                                    format.get(), app_->formatIO(), "default");
    writeFile(*format, context, name, *app_, this);
}

void QTelemetryToolBar::aboutToShowExportMenu() {
    if (!exportMenu_)
        exportMenu_ = std::make_unique<QMenu>();
    exportMenu_->clear();
    DesignConfig::instance().applyMenuStyle(exportMenu_.get());
    buildExportMenu(hosts_, session_, {}, exportMenu_.get(), this);
    exportMenu_->popup(exportButton_->mapToGlobal(QPoint(0, exportButton_->height())));
}

void QTelemetryToolBar::putToArchive() {
    const auto session = session_.lock();
    if (!session || !app_)
        return;
    if (kvApp::archiveServices* archive = app_->getArchiveServices())
        archive->archivate(session, 1, noLockHeld);
}

void QTelemetryToolBar::clearData() {
    const auto session = session_.lock();
    if (!session)
        return;
    session->clearSessionData(false, false);
    refreshOwnerModel();
}

void QTelemetryToolBar::recalcRCData() {
    const auto session = session_.lock();
    if (!session || refusedByDataLocks(session, tr("Telemetry lockings exist! Can not recalculate!")))
        return;
    session->recalcProcessedData(true, false, meteoSession::telemetryProcessing::stageDewPointRadCorr);
    refreshOwnerModel();
}

void QTelemetryToolBar::changeSurfPressure() {
    const auto session = session_.lock();
    if (!session ||
        refusedByDataLocks(session, tr("Telemetry lockings exist! Can not change surface pressure!")))
        return;
    const auto options = session->getOptions();
    const double current =
        options ? options->getDouble("surface.pressure", surfacePressureDefault) : surfacePressureDefault;
    bool accepted = false;
    const double pressure = QInputDialog::getDouble(this, tr("Change surface pressure value"),
                                                    tr("Input new surface pressure (hPa):"), current,
                                                    surfacePressureMin, surfacePressureMax, 1, &accepted);
    if (!accepted)
        return;
    // The dialog ran its own event loop: the session may have gone meanwhile.
    const auto still = session_.lock();
    if (!still)
        return;
    meteoSession::telemetryProcessing::processingManager::changeSurfacePressure(
        pressure, still->getTelemetryData().get(), still.get(), &still->getProcessingManager());
}

void QTelemetryToolBar::actionSetStartPt() {
    if (!tableView_ || !tableView_->selectionModel())
        return;
    const QModelIndexList selected = tableView_->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    const auto session = session_.lock();
    if (!session || refusedByDataLocks(session, tr("Telemetry lockings exist! Can not set start point!")))
        return;
    const auto data = session->getTelemetryData();
    if (!data)
        return;
    int32_t end = 0;
    {
        const auto lock = data->lockRead();
        end = data->endIndex();
    }
    if (row >= end) {
        showCritical(tr("Invalid index! Can not set start point!"));
        return;
    }
    data->startIndex(row, noLockHeld);
    meteoSession::sessionAttributes(*data).calcFlyStatistics(noLockHeld, true);
}

void QTelemetryToolBar::buildExportMenu(const archive::stationHosts_t& hosts,
                                        const std::weak_ptr<meteoSession::MeteoSessionController>& session,
                                        const std::weak_ptr<meteoSession::telemetryDataClass>& data,
                                        QMenu* menu, QWidget* parent) {
    const std::shared_ptr<formats::formatsHost> host = hosts.formats();
    if (!menu || !host || !session.lock())
        return;
    const auto& registry = host->registry();
    const auto& configurations = host->configurations();
    for (size_t i = 0; i < registry.count(); ++i) {
        const formats::fmtBasicInfo_t info = registry.getInfoByIndex(i);
        if (!info.canSave || !configurations)
            continue;
        if (!registry.makeFormat(info.id))
            continue;
        std::vector<int32_t> exportable;
        for (int32_t k = 0; k < configurations->getCount(info.id); ++k)
            if (configurations->isExportable(info.id, k))
                exportable.push_back(k);
        if (exportable.empty())
            continue;
        QIcon icon;
        if (info.textFormat == 0)
            icon = QIcon(DesignConfig::instance().menuIconPath(iconBinaryExport));
        else if (info.textFormat == 1)
            icon = QIcon(DesignConfig::instance().menuIconPath(iconTextExport));
        const QString title = formatName(info);
        const auto addEntry = [&](QMenu* into, const QString& text, const std::string& configId) {
            auto* action = new QAction(icon, text, parent);
            into->addAction(action);
            QObject::connect(
                action, &QAction::triggered,
                [hosts, formatId = info.id, configId, data, session, parent = QPointer<QWidget>(parent)] {
                    exportToFile(hosts, formatId, configId, data, session, parent);
                });
        };
        if (exportable.size() == 1) {
            addEntry(menu, title, configurations->getId(info.id, exportable.front()));
            continue;
        }
        auto* submenu = new QMenu(title, parent);
        submenu->setIcon(icon);
        menu->addMenu(submenu);
        for (const int32_t k : exportable)
            addEntry(submenu, trStringToQString(configurations->getDisplayName(info.id, k)),
                     configurations->getId(info.id, k));
    }
}

void QTelemetryToolBar::exportToFile(const archive::stationHosts_t& hosts, const std::string& formatId,
                                     const std::string& configId,
                                     const std::weak_ptr<meteoSession::telemetryDataClass>& data,
                                     const std::weak_ptr<meteoSession::MeteoSessionController>& session,
                                     QWidget* parent) {
    const auto alive = session.lock();
    if (!alive)
        return;
    kvApp::kvApplication* app = alive->getApp();
    const std::shared_ptr<formats::formatsHost> host = hosts.formats();
    if (!host || !app)
        return;
    std::shared_ptr<meteoSession::telemetryDataClass> table = data.lock();
    const bool own = !table;
    if (own)
        table = alive->getTelemetryData();
    const auto format = host->registry().makeFormat(formatId);
    if (!format)
        return;
    auto context = std::make_shared<formats::fmtIOContext_t>(meteoSession::sourceOfSession(alive), table,
                                                             own ? 1 : 0, format.get(), app->formatIO(), configId);
    if (format->prepareSaveMode() != 0) {
        formats::fmtPrepareSaveContext prepare;
        prepare.flyTime = table ? table->flyBeginTime() : 0;
        prepare.flags = formats::fmtPrepareSaveContext::prepByTime;
        if (!format->prepareSave(*context, prepare)) {
            showError(nullptr,
                      tbTr(QT_TRANSLATE_NOOP("QTelemetryToolBar", "Unable to prepare export data.")));
            return;
        }
        context->getPrepareContext().loadExclusions(*app);
        // The operator confirms the month's files first.
        exportPrepareDialog dialog(*app, hosts.archive(), context, parent);
        dialog.exec();
        if (!dialog.accepted())
            return;
    }
    const formats::fmtBasicInfo_t info = host->registry().getInfoById(formatId);
    const QString extension = QString::fromStdString(info.extension);
    const QString filter =
        tbTr(QT_TRANSLATE_NOOP("QTelemetryToolBar", "%1 (*.%2)")).arg(formatName(info), extension);
    const QString name = chooseSaveFileName(
        parent, tbTr(QT_TRANSLATE_NOOP("QTelemetryToolBar", "Export File")), filter, extension);
    if (name.isEmpty())
        return;
    if (info.exportViaArchiver) {
        const std::shared_ptr<archive::archiveHost> archive = hosts.archive();
        // The data the entry was made for (an archived flight's, not the live
        // session's); the archiver writes its own snapshot of it, so the run
        // gets no context of ours (nothing was prepared).
        if (!archive ||
            !archive->getArchiver().archivateWithExport(formatId, configId, alive, table, true, app,
                                                        name.toLocal8Bit().toStdString(), nullptr))
            showError(nullptr,
                      tbTr(QT_TRANSLATE_NOOP("QTelemetryToolBar", "Failed to start exporting file")));
        return;
    }
    writeFile(*format, *context, name, *app, parent);
}
