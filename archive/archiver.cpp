#include "archive/archiver.h"

#include "application/cacheController.h"
#include "appCore/kvApplication.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "archive/archiveController.h"
#include "archive/archiveHost.h"
#include "logControl/processLogger.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsFactory.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOption.h"
#include "options/kvOptionsHolder.h"
#include "options/tableDescriptorHandlerStd.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/textEncodings.h"
#include "utilities/textMacros.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <cstdio>

KV_LOG_GROUP("arhvr", "Archivator", 6);

namespace archive {

namespace {

using meteoSession::telemetryDataClass;

std::string progressText(size_t done, size_t all) {
    return kvUtils::integerText(done) + "/" + kvUtils::integerText(all);
}

} // namespace

archiver::archiver(kvApp::kvApplication& application, const formats::formatsFactory* registry,
                   archiveController* controller)
    : application_(application), registry_(registry), controller_(controller) {}

archiver::~archiver() {
    std::thread worker;
    {
        std::lock_guard guard(queueMutex_);
        worker = std::move(worker_);
    }
    if (worker.joinable())
        worker.join();
    std::lock_guard guard(queueMutex_);
    taskQueue_.clear();
}

bool archiver::archivate(const std::weak_ptr<meteoSession::MeteoSessionController>& sessionRef, int32_t mode,
                         const meteoSession::tableLock* held, std::function<void()> completed) {
    // Nothing to archive is an archive completed.
    const auto nothingStarted = [&completed] {
        if (completed)
            completed();
        return false;
    };
    const auto session = sessionRef.lock();
    if (!session)
        return nothingStarted();
    const auto formatsTable = session->archiveFormatsTable();
    if (!formatsTable)
        return nothingStarted();
    const auto states = session->getStateController();
    if (!states || !(states->stateFlags() & meteoSession::sessionStates::stHasFlightData))
        return nothingStarted();
    const int rows = formatsTable->getRowsCount();
    if (rows <= 0) {
        // A fresh installation archives nothing until the operator says what.
        warnNotArchived("no formats in the session's archive formats list");
        return nothingStarted();
    }

    archivingContext_t context;
    context.session = sessionRef;
    context.data = session->getTelemetryData();
    context.app = session->getApp();
    const std::string folder = controller_ ? controller_->getArchivePath() : std::string();
    for (int row = 0; row < rows; ++row) {
        auto cell = [&](const char* key) {
            const auto value = formatsTable->cellValueByKey(key, row);
            return value ? value->toString() : std::string();
        };
        exportEntry_t entry;
        entry.formatId = cell("fmtid");
        entry.configName = cell("fmtcfg");
        const std::string mask = cell("mask");
        std::string pattern = mask;
        std::replace(pattern.begin(), pattern.end(), '\\', '/');
        kvApp::formatContext_t macros;
        macros.setSessionData(session.get(), context.data.get());
        macros.openChar = '%';
        macros.closeChar = '%';
        macros.formatId = entry.formatId;
        entry.pathText = folder + kvApp::textFormatter(macros).format(pattern);
        entry.filePath = entry.pathText;
        entry.exportKey = "FMTID:" + entry.formatId + ":FMTCFG:" + entry.configName + ":MASK:" + mask;
        context.exports.push_back(std::move(entry));
    }
    context.completed = std::move(completed);
    return startArchivating(mode, std::move(context), held);
}

bool archiver::archivateWithExport(const std::string& formatId, const std::string& configName,
                                   const std::weak_ptr<meteoSession::MeteoSessionController>& session,
                                   std::shared_ptr<telemetryDataClass> data, bool rememberNames,
                                   kvApp::kvApplication* app, const std::string& filePath,
                                   std::shared_ptr<formats::fmtIOContext_t> ioContext) {
    archivingContext_t context;
    context.session = session;
    context.data = std::move(data);
    context.exports.push_back(exportEntry_t{formatId, configName, std::string(), filePath, std::string()});
    context.isArchive = false;
    context.rememberNames = rememberNames;
    context.app = app;
    context.ioContext = std::move(ioContext);
    return startArchivating(1, std::move(context), meteoSession::noLockHeld);
}

bool archiver::startArchivating(int32_t mode, archivingContext_t context,
                                const meteoSession::tableLock* held) {
    if (context.data)
        meteoSession::sessionAttributes(*context.data).calcFlyStatistics(held, false);
    if (mode == 0) {
        context.inBackground = false;
        // The writers lock the table for reading, which a caller holding its token cannot share.
        const auto table =
            held && context.data ? telemetryDataClass::makeSnapshot(*context.data, held) : context.data;
        return doArchivate(table, context);
    }
    if (mode != 1 || !context.data) {
        if (context.completed)
            context.completed();
        return false;
    }
    auto task = std::make_shared<asyncArchivingTask_t>();
    task->snapshot = telemetryDataClass::makeSnapshot(*context.data, held);
    task->context = std::move(context);
    task->context.notification = makeNotification(task->context, "Queued");
    queueTask(std::move(task));
    return true;
}

void archiver::queueTask(std::shared_ptr<asyncArchivingTask_t> task) {
    std::lock_guard guard(queueMutex_);
    taskQueue_.push_back(std::move(task));
    if (worker_.joinable() && !workerFinished_)
        return;
    if (worker_.joinable())
        worker_.join();
    workerFinished_ = false;
    worker_ = std::thread([this] { workerProc(); });
}

void archiver::workerProc() {
    kvApp::taskControl* tasks = application_.getTaskControl();
    auto task = tasks ? tasks->createTask(KV_TR("archive::archiver", "Background archiving task")) : nullptr;
    if (!task || !task->waitRun()) {
        std::lock_guard guard(queueMutex_);
        workerFinished_ = true;
        return;
    }
    for (;;) {
        std::shared_ptr<asyncArchivingTask_t> next;
        {
            // Found empty under the lock queueTask appends under: a task queued
            // now either is taken here or starts a new worker.
            std::lock_guard guard(queueMutex_);
            if (taskQueue_.empty()) {
                workerFinished_ = true;
                return;
            }
            next = std::move(taskQueue_.front());
            taskQueue_.pop_front();
        }
        next->context.inBackground = true;
        task->heartbeat(1, 5000);
        doArchivate(next->snapshot, next->context);
    }
}

std::shared_ptr<notifications::notificationElement>
archiver::makeNotification(const archivingContext_t& context, const char* text) {
    kvApp::kvApplication* app = context.app ? context.app : &application_;
    notifications::notifications* centre = app->getNotifications();
    if (!centre)
        return nullptr;
    auto element = std::make_shared<notifications::notificationElement>(*centre);
    element->setContext(trContext)
        .setText(text)
        .setTitle(context.isArchive ? KV_TRANSLATE_NOOP("archive::archiver", "Archiving")
                                    : KV_TRANSLATE_NOOP("archive::archiver", "Exporting..."))
        .setPriority(100)
        .setVisible(true, true);
    centre->add(element);
    return element;
}

bool archiver::doArchivate(const std::weak_ptr<telemetryDataClass>& tableRef, archivingContext_t& context) {
    runsWaiting_.fetch_add(1);
    const std::lock_guard run(runMutex_);
    runsWaiting_.fetch_sub(1);

    KVLOGO_I << "Begin archiving...";
    kvApp::kvApplication* app = context.app ? context.app : &application_;
    if (context.completed && context.inBackground) {
        const bool saved = application_.saveRecoveryNow();
        KVLOGO_I << "Flight archive begins: the recovery files keep the flight until it completes"
                 << (saved ? "" : " (no new recovery file written)");
    }
    if (!context.notification)
        context.notification = makeNotification(context, "Archive %1...");
    else
        context.notification->setText(KV_TRANSLATE_NOOP("archive::archiver", "Archive %1..."));
    const auto& element = context.notification;
    const size_t count = context.exports.size();
    size_t written = 0;
    bool result = false;
    const auto session = context.session.lock();
    const auto table = tableRef.lock();
    if (session && table) {
        result = true;
        cache::controller::sharedMap_t names;
        for (size_t i = 0; i < count; ++i) {
            const exportEntry_t& entry = context.exports[i];
            auto format = registry_ ? registry_->makeFormat(entry.formatId) : nullptr;
            if (element)
                element->setTextArg(progressText(i + 1, count));
            if (!format) {
                KVLOGO_W << "Not archived, no format " << entry.formatId << ": " << entry.filePath;
                result = false;
                continue;
            }
            auto io = context.ioContext;
            if (!io)
                io = std::make_shared<formats::fmtIOContext_t>(
                    meteoSession::sourceOfSession(session), table, 1, format.get(),
                    session->getApp() ? session->getApp()->formatIO() : kvApp::formatIOServices{}, entry.configName);
            io->setNonInteractive(context.inBackground);
            io->setPurpose((context.isArchive ? "archive into " : "export into ") + entry.filePath);
            if (!kvUtils::createDirectories(entry.filePath)) {
                KVLOGO_W << "Not archived, folder not made: " << entry.filePath;
                result = false;
                continue;
            }
            const auto options = app->getOptions();
            const std::string coderName =
                options ? options->getString(context.isArchive ? "app.enc.archenc" : "app.enc.expenc",
                                             std::string())
                        : std::string();
            // A run stopped by a kill or a shut-down left its unfinished file beside this one.
            formats::formatBase::removeLeftoverSaves(entry.filePath);
            if (!format->saveToFile(entry.filePath, *io, enc::encoding_t::getCoder(coderName, true))) {
                KVLOGO_W << "Not archived: " << entry.filePath << ": " << io->getError().text;
                result = false;
                continue;
            }
            ++written;
            if (context.rememberNames && context.isArchive)
                names[entry.exportKey] = entry.filePath;
        }
        if (!names.empty())
            rememberNames(app, *table, std::move(names));
    }

    if (element) {
        if (count == 0)
            element->setText(KV_TRANSLATE_NOOP("archive::archiver", "No files for archiving"));
        else
            element->setText(KV_TRANSLATE_NOOP("archive::archiver", "Completed: %1"))
                .setTextArg(progressText(written, count));
        element->setTimeout(5.0).setSticky(true);
    }
    KVLOGO_I << "End archiving, result: " << (result ? "OK" : "Fail") << ": " << written << "/" << count;
    if (controller_)
        controller_->requestRescan();
    if (context.completed)
        context.completed();
    return result;
}

void archiver::rememberNames(kvApp::kvApplication* app, telemetryDataClass& table,
                             std::map<std::string, std::string> names) {
    // Flights without an id would share the names of one another.
    const std::string uid = meteoSession::sessionAttributes(table).flyUid();
    cache::controller* cache = app->getDataCache();
    if (uid.empty() || !cache)
        return;
    const auto previous = cache->getSharedMap(uid);
    auto oldFiles = std::make_shared<std::vector<std::string>>();
    if (previous && !previous->empty())
        for (const auto& [key, path] : names) {
            const auto it = previous->find(key);
            if (it != previous->end() && !it->second.empty() && it->second != path)
                oldFiles->push_back(it->second);
        }
    cache->putSharedMap(uid, std::make_shared<const cache::controller::sharedMap_t>(std::move(names)));
    if (!oldFiles->empty())
        askAboutOldFiles(app, std::move(oldFiles));
}

void archiver::askAboutOldFiles(kvApp::kvApplication* app,
                                std::shared_ptr<const std::vector<std::string>> oldFiles) {
    notifications::notifications* centre = app->getNotifications();
    if (!centre)
        return;
    auto element = std::make_shared<notifications::notificationElement>(*centre);
    element->setContext(trContext)
        .setText(KV_TRANSLATE_NOOP(
            "archive::archiver",
            "Last time the fly was archived with different filenames (%1 files). Delete the old versions?"))
        .setTitle(KV_TRANSLATE_NOOP("archive::archiver", "Filenames changed"))
        .setKind({1, 2})
        .setPriority(100)
        .setTextArg(kvUtils::integerText(oldFiles->size()))
        .setSticky(false)
        .setCategory(1);
    auto actions = std::make_shared<notifications::notifiActions>();
    actions->push_back({dt::trString(KV_TRANSLATE_NOOP("archive::archiver", "Delete"), std::string()), "1",
                        [app, oldFiles](notifications::notifiAction_t*, notifications::notificationElement*) {
                            for (const auto& file : *oldFiles)
                                std::remove(file.c_str());
                            if (kvApp::archiveServices* archive = app->getArchiveServices())
                                archive->rescan();
                            return int(notifications::resultDone);
                        },
                        true, -1});
    actions->push_back({dt::trString(KV_TRANSLATE_NOOP("archive::archiver", "Ignore"), std::string()), "2",
                        [](notifications::notifiAction_t*, notifications::notificationElement*) {
                            return int(notifications::resultDone);
                        },
                        false, -1});
    element->setActions(std::move(actions)).setVisible(true, true);
    centre->add(element);
}

void archiver::warnNotArchived(const std::string& reason) {
    KVLOGO_W << "flight not archived: " << reason;
    notifications::notifications* centre = application_.getNotifications();
    if (!centre)
        return;
    auto element = std::make_shared<notifications::notificationElement>(*centre);
    element->setContext(trContext)
        .setTitle(KV_TRANSLATE_NOOP("archive::archiver", "Archiving"))
        .setKind({1, 2})
        .setText(KV_TRANSLATE_NOOP("archive::archiver", "flight not archived: %1"))
        .setTextArg(application_.translate(dt::trString(reason, trContext)))
        .setPriority(100)
        .setSticky(true)
        .setVisible(true, true);
    centre->add(element);
}

} // namespace archive
