/*
 * Builds, starts and takes down the application object that ties the program's services together.
 * The constructor reads the command line and the options, makes the services in the order of their
 * dependencies, then the hardware sets and meteo sessions, and last starts the background work;
 * run() restores recovery data and sets the registered runnables going. Services made late are
 * reached through callbacks or published plain pointers that give null until the service exists
 * and again once it is gone. Events go through one queue, which a separate executor drains and
 * then hands on to the reports. shutDown() waits for the tasks to end and then releases everything
 * in dependency order, while tasks that do not end lead to a save and the end of the process.
 */
#include "appCore/kvApplication.h"

#include "appCore/audioServices.h"
#include "appCore/reportServices.h"

#include "application/cacheController.h"
#include "appCore/appEventQueue.h"
#include "appCore/commandLineActions.h"
#include "appCore/componentServices.h"
#include "appCore/configurationFile.h"
#include "appCore/decodersRegistryInterface.h"
#include "appCore/extensionServices.h"
#include "appCore/formatServices.h"
#include "appCore/hardwareSetFactory.h"
#include "appCore/kvAppConfiguration.h"
#include "appCore/meteoSessionFactory.h"
#include "appCore/recoverySaver.h"
#include "appCore/runnableAppIface.h"
#include "appCore/scriptBackstop.h"
#include "appCore/scriptLibraryServices.h"
#include "appCore/userControl.h"
#include "application/logsCleanerAppComp.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "application/weatherForecast.h"
#include "debugging/criticalFaults.h"
#include "logControl/boundedLogFile.h"
#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"
#include "debugging/logFilesSearcher.h"
#include "debugging/logGroupLevels.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "debugging/recovery/recoverable.h"
#include "geoMath/egmCorrectorInterpolator.h"
#include "options/kvOptionsHolder.h"
#include "options/networkProxy.h"
#include "platform/endOnce.h"
#include "utilities/decoderInterfaces.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"
#include "utilities/stationEnvironment.h"
#include "utilities/textMacros.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <thread>

KV_LOG_GROUP("zmapp", "Application instance", 4);

namespace kvApp {

namespace {

// The configuration tables of the formats; empty without formats.
kvAppConfiguration::formatTableFactory_t formatTableFactory(const std::shared_ptr<formatServices>& formats) {
    if (!formats)
        return {};
    // The factory goes into the configuration tree, which shutDown() releases later than the
    // formats. A weak pointer lets the formats go in the meantime; a call after that yields no
    // table instead of reaching a dead object.
    return [weak = std::weak_ptr<formatServices>(formats)](
               std::weak_ptr<kvOptions::kvOptionDescriptor> descriptor,
               std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
               const std::string& formatId) -> std::shared_ptr<kvOptions::tableDescriptorHandlerBase> {
        auto services = weak.lock();
        return services ? services->makeConfigurationsTable(std::move(descriptor), std::move(descriptors),
                                                            formatId)
                        : nullptr;
    };
}

} // namespace

kvApplication::kvApplication(const std::string& appId, int argc, char** argv, const std::string& runId)
    : kvApplication(appId, argc, argv, runId, startOptions_t{}) {}

kvApplication::kvApplication(const std::string& appId, int argc, char** argv, const std::string& runId,
                             startOptions_t options)
    : guiFlags(this), startOptions_(std::move(options)), ramLogger_(std::make_shared<ramLogger>()),
      appId_(appId.empty() ? defaultAppId : appId), runId_(runId), appDir_(appId_ + "/") {
    // The command line is parsed before the options are loaded, since --app decides whose
    // configuration is read. With "--app test" the id becomes "test" and the folder "test/",
    // whatever id the caller passed; an empty value leaves the caller's id in force.
    commandLine_ = std::make_unique<kv::commandLineActions>(argc, argv);
    std::string otherId;
    if (commandLine_->getArgValue({"--app"}, &otherId) && !otherId.empty()) {
        appId_ = otherId;
        appDir_ = appId_ + "/";
    }

    options_ = std::make_shared<kvOptions::kvOptionsHolder>("app", this);
    // A failed load does not stop the start: the error is logged and construction goes on with
    // what the options holder contains.
    if (!loadConfiguration())
        KVLOGO_E << "Failed to load app configuration";
    KVLOGO_I << "Application ID: " << appId_;
    // The group levels are read from the options, so this has to follow the load.
    loadLogGroupLevels(options_.get());
    // Run this early so that a translator installed here is there when the configuration tree is
    // made further down and copies it.
    if (startOptions_.languageInstaller)
        startOptions_.languageInstaller(*this);

    // The notification centre does not exist yet: recovery write failures are only logged.
    appRecoveryCtl::registerApplication(
        this, appRecoveryCtl::appBinding_t{appId_, appDir_, options_.get(), nullptr});
    // Lets shutDown() unregister exactly when a registration was made.
    registeredForRecovery_ = true;
    // The sink stays until the last step of shutDown(), so the messages of the whole take-down
    // reach it as well.
    kvLog::addSink(ramLogger_);
    enviStorage_ = std::make_unique<envi::enviStorage>(this);

    recoveryObject_ = std::make_shared<recoverable>("mo", this);
    // The block with key 0 is accepted unread; the content of any other key is read as options,
    // and a failed read is reported back as false.
    recoveryObject_->setRestoreHandler([this](int32_t key, std::istream& in, uint64_t size) {
        return key == 0 || loadOptionsRecoveryData(in, static_cast<int64_t>(size));
    });
    const uint8_t noData = 0;
    recoveryObject_->saveRecoveryData(recoverySaver::optionsBlockKey, &noData, 0, -1);

    // The cache, the notification centre, the critical-event object and the log searcher below are
    // all given references to the task control. It therefore comes before them and goes after them
    // in shutDown().
    tasks_ = std::make_unique<taskControl>(*this, startOptions_.fullStopLimitMs);
    // The network settings are made near the end of the constructor. The callback looks them up at
    // each call, so the cache gets default proxy settings until then and the configured ones
    // afterwards.
    dataCache_ = std::make_unique<cache::controller>(*tasks_, [this] {
        cfgNetworkSettings* network = networkSettingsRef_.load();
        return network ? network->getSettings() : proxySettings_t{};
    });
    // The audio controller comes later; until then (and after it) notifications play nothing.
    notifications_ = std::make_unique<notifications::notifications>(*tasks_, [this](int32_t soundEvent) {
        if (audioServices* audio = audio_.load())
            audio->playEvent(soundEvent);
    });
    // Supplies what was passed as nullptr at the registration above; from here on the recovery
    // code has a notification centre to report to.
    appRecoveryCtl::setNotifier(this, notifications_.get());
    stationScriptBackstop::host_t backstop;
    // The backstop outlives the task control in shutDown(), hence the null test: without tasks the
    // answer is false.
    backstop.isShuttingDown = [this] {
        const taskControl* tasks = getTaskControl();
        return tasks && tasks->isShuttingDown();
    };
    backstop.notifier = [this] { return getNotifications(); };
    scriptBackstop_ = std::make_unique<stationScriptBackstop>(std::move(backstop));
    weatherForecast_ = std::make_unique<weather::weatherForecast>(
        notifications_.get(), [this](events::appEvent* event) { postEvent(event); });
    users_ = std::make_unique<users::userControl>(*options_);
    // These three need the task control and the notification centre.
    criticalEvents_ = std::make_shared<criticalEventProcessingObject>(criticalFaultHost_t{
        *tasks_, *notifications_, [this](const dt::trString& text) { return translate(text); }});
    // Has to follow the task control, because createAppComponents() returns without doing anything
    // when there is none.
    createAppComponents(true);
    commandLine_->startActions(*tasks_, [this] { return getCriticalFaultsCount(); });
    // Only made here. Its saving starts at the end of the constructor, when the sessions whose
    // state matters exist.
    recoverySaver_ = std::make_unique<recoverySaver>(recoverySaver::host_t{
        tasks_.get(), options_, recoveryObject_, this, appDir_, [this] { return flightArchivePending(); }});

    // The configuration tree lists the formats, so they come first.
    if (startOptions_.formatsFactory)
        formats_ = startOptions_.formatsFactory(formatHostServices{
            options_, [this] { return getConfiguration(); }, [this] { return formatIO(); }});
    if (formats_)
        dataCache_->setDerivedTableSource(formats_->derivedTables());
    // The enabled state is read here because the tree is given users_->isEnabled() as a plain
    // value in the next step.
    users_->loadEnabled();
    configuration_ = std::make_shared<kvAppConfiguration>(
        this,
        appTreeSources_t{appId_, appDir_, users_->isEnabled(),
                         formats_ ? formats_->formatList() : std::vector<formatInfo_t>{}},
        formatTableFactory(formats_));
    // Its texts in the language installed at the start, until an installer sets its own.
    {
        // The tree's callback holds its own copy of the translator. It needs no lock when called,
        // and a later setTranslator() does not change the tree's language by itself.
        std::shared_lock lock(translatorLock_);
        if (translator_)
            configuration_->setTranslator(
                [translator = translator_](const std::string& text, const std::string& context) {
                    return translator(dt::trString(text, context));
                });
    }

    // The three empty members are the callbacks, filled in below before the host is moved into the
    // searcher.
    logSearchHost_t searchHost{*tasks_, *notifications_, makeConfigurationPath(false), "zmLogs/", {}, {}, {}};
    searchHost.hardwareLogFolders = [this] { return hardwareLogFolders(); };
    // The archive is made later; the searcher's passes run once the application runs.
    searchHost.archiveFolder = [this] {
        const archiveServices* archive = getArchiveServices();
        return archive ? archive->archiveFolder() : std::string();
    };
    searchHost.findArchivedRun = [this](const std::string& runId, archivedRun_t& out) {
        const archiveServices* archive = getArchiveServices();
        return archive && archive->findArchivedRun(runId, out);
    };
    logFilesSearcher_ = std::make_unique<logFilesSearcher>(std::move(searchHost));
    textMacros_ = std::make_unique<formatStrings>(this);
    if (startOptions_.scriptLibraryFactory)
        scriptLibraryOwner_ = startOptions_.scriptLibraryFactory(*this);
    // Other code reads this plain pointer while the owner member holds the object; without a
    // factory it is stored as null.
    scriptLibrary_.store(scriptLibraryOwner_.get());

    // The registry is bound before the sessions are made, since initialising a session creates its
    // decoders through createDecoder(). The hardware comes before the sessions too, so
    // findHardware() can already answer them.
    reinitEgmInterpolator();
    bindDecodersRegistry();
    createHardware();
    createSessions();
    // createSessions() tries for at least one session, so an empty list means there is no session
    // factory or each creation failed.
    if (sessions_.empty()) {
        KVLOGO_E << "No meteo sessions created! Exit";
        // Returning here leaves the archive, audio, network settings, components and reports
        // unmade and the background tasks unstarted. shutDown() copes with this half-built state
        // because each release accepts an empty pointer. Without the option, construction goes on
        // with no sessions.
        if (startOptions_.endWithoutSessions) {
            endRequested_ = true;
            return;
        }
    }

    createArchive();
    if (startOptions_.audioFactory)
        audioOwner_ = startOptions_.audioFactory(*this);
    audio_.store(audioOwner_.get());
    networkSettings_ = std::make_unique<cfgNetworkSettings>(this);
    networkSettingsRef_.store(networkSettings_.get());
    if (startOptions_.componentsFactory)
        componentsOwner_ = startOptions_.componentsFactory(*this);
    if (componentsOwner_) {
        // The pointer is published before loading, so a component that asks the application for
        // the components during its own loading finds them.
        components_.store(componentsOwner_.get());
        componentsOwner_->loadComponents();
    }
    // Its sequences' mail targets look for the mail senders among the components.
    if (startOptions_.reportsFactory)
        reportsOwner_ = startOptions_.reportsFactory(
            *this, reportRunServices{*tasks_, *notifications_, *this, archive_.get()});
    if (reportsOwner_) {
        reports_.store(reportsOwner_.get());
        reportsOwner_->initializeConfigDescriptors();
    }

    // Background work starts once the objects it uses are in place: the event executor reads
    // reports_, and the saver asks the sessions about their flight archives.
    startEventsPostProcessingTask();
    startRecoveryDataSavingTask();
    if (reportsOwner_)
        reportsOwner_->startPeriodicWorker();
    // init made the decoders; this keeps them.
    for (const auto& session : sessions_)
        startOptions_.sessionFactory->reinitDecoder(*session, true);
}

// Makes the sets hw0, hw1 and so on, up to the number in app.hardwares; zero or a negative number
// makes none. A set that cannot be created is skipped and leaves no gap: if hw1 of three fails,
// the list holds hw0 and hw2, and index 1 means hw2. Use the uid, not the index, to name a
// particular set.
void kvApplication::createHardware() {
    // The sessions' trees offer the sets' uids; the source reads the list when asked.
    configuration_->setHardwareUidsSource([this] {
        std::vector<std::string> uids;
        std::shared_lock lock(hardwareLock_);
        for (const auto& set : hardware_)
            uids.push_back(startOptions_.hardwareFactory->uid(*set));
        return uids;
    });
    hardwareSetFactory* factory = startOptions_.hardwareFactory.get();
    if (!factory)
        return;
    const int64_t count = options_->getLLong("app.hardwares", int64_t(0));
    KVLOGO_I << "Hardware sets count: " << count;
    std::vector<std::string> disabled;
    commandLine_->getArgValues({"--disable-hw"}, disabled);
    for (int64_t i = 0; i < count; ++i) {
        const std::string uid = "hw" + std::to_string(i);
        KVLOGO_I << "Creating hardware set [" << uid << "] ...";
        // A set disabled on the command line is still created, with the flag telling the factory
        // so. The numbering and the uids of the other sets stay the same.
        const bool off = std::find(disabled.begin(), disabled.end(), uid) != disabled.end();
        auto set = factory->create(static_cast<int32_t>(i), uid, options_, *this, off);
        if (!set) {
            KVLOGO_E << "Hardware set " << uid << " not created";
            continue;
        }
        // The lock covers just the insertion. Were it held during create(), a factory calling back
        // into findHardware() would wait on a lock its own thread holds.
        std::unique_lock lock(hardwareLock_);
        hardware_.push_back(std::move(set));
    }
}

// Removes the uid source first, because the tree is handed out as a shared pointer and may outlive
// this object, which the source refers to.
void kvApplication::releaseHardware() {
    if (configuration_)
        configuration_->setHardwareUidsSource({});
    std::vector<std::shared_ptr<hardware::zmBaseStationHardware>> sets;
    {
        std::unique_lock lock(hardwareLock_);
        // The sets are moved out under the lock and destroyed after it is released, so a
        // destructor that takes time or asks for the hardware list does not block on
        // hardwareLock_.
        sets.swap(hardware_);
    }
    // Sessions linked to a set keep it until they go.
    sets.clear();
}

size_t kvApplication::hardwareCount() const {
    std::shared_lock lock(hardwareLock_);
    return hardware_.size();
}

// The index is a position in the list, not the number in the uid. An index past the end gives an
// empty weak pointer, so the caller has to test the result of lock() in either case.
std::weak_ptr<hardware::zmBaseStationHardware> kvApplication::getHardwareWeak(size_t index) const {
    std::shared_lock lock(hardwareLock_);
    return index < hardware_.size() ? hardware_[index] : nullptr;
}

std::vector<logsCleanerAppComp::hardwareLog_t> kvApplication::hardwareLogs() const {
    std::vector<logsCleanerAppComp::hardwareLog_t> logs;
    std::shared_lock lock(hardwareLock_);
    for (const auto& set : hardware_)
        logs.push_back(startOptions_.hardwareFactory->hardwareLog(*set));
    return logs;
}

// Collects each folder once, in the order of the sets. The folder of the log file in use takes
// precedence; the set's configured log folder counts only while no file is named.
std::vector<std::string> kvApplication::hardwareLogFolders() const {
    std::vector<std::string> folders;
    for (const auto& log : hardwareLogs()) {
        std::string folder =
            log.currentFile.empty() ? log.logFolder : kvUtils::directoryOfPath(log.currentFile);
        // A log file named without a folder would make the whole working folder a search folder.
        if (folder.empty() || folder == log.currentFile)
            continue;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

void kvApplication::createSessions() {
    meteoSessionFactory* factory = startOptions_.sessionFactory.get();
    if (!factory)
        return;
    const int64_t configured = options_->getLLong("app.meteosessions", int64_t(0));
    // At least one session is made whatever the option says: 0 or -2 gives one session, 3 gives
    // three.
    const int64_t count = std::max<int64_t>(configured, 1);
    KVLOGO_I << "Meteo sessions count: " << count;
    std::vector<std::string> disabled;
    commandLine_->getArgValues({"--disable-ms"}, disabled);
    for (int64_t i = 0; i < count; ++i) {
        const std::string uid = "msess" + std::to_string(i);
        KVLOGO_I << "Creating meteo session " << uid << "...";
        // The session gets its position in the list, not the loop counter. If msess1 fails, msess2
        // is created with position 1, which matches the index that getSession() and
        // getEnviStorage() take.
        auto session = factory->create(uid, options_, this, static_cast<int32_t>(sessions_.size()));
        if (!session) {
            KVLOGO_E << "Meteo session " << uid << " not created";
            continue;
        }
        // The flag is set before init(), so a disabled session is already marked as terminated
        // when its decoders are made.
        if (std::find(disabled.begin(), disabled.end(), uid) != disabled.end())
            factory->setTerminated(*session, true);
        // Added to the list before init(), so that getSession() and getSharedPtr() find the
        // session if its initialisation asks for it.
        sessions_.push_back(session);
        factory->init(session);
        // One storage is added for each session that was added, which keeps both lists in step:
        // sessionEnvi_[i] belongs to sessions_[i].
        sessionEnvi_.push_back(std::make_unique<envi::enviStorage>(this));
    }
}

// Makes the archive in the folder from app.arch.path, or in the working folder when the option is
// absent, and connects it to the cache and the configuration tree. Without a factory, or when the
// factory returns nothing, archive_ stays empty and its users have to test for that.
void kvApplication::createArchive() {
    if (!startOptions_.archiveFactory)
        return;
    archive_ = startOptions_.archiveFactory(*this, options_->getString("app.arch.path", std::string(".")));
    if (!archive_)
        return;
    dataCache_->setArchiveSource(archive_->telemetrySource());
    // The tree is released after the archive, so the hook holds it weakly; a path changed later
    // than that is ignored.
    configuration_->setArchivePathHook(
        [archive = std::weak_ptr<archiveServices>(archive_)](const std::string& path) {
            if (auto services = archive.lock())
                services->setArchivePath(path);
        });
}

// Takes the sessions down in three steps: decoders, then queued events, then the session objects.
// It has to run before releaseDecodersRegistry(), so that the decoders are destroyed while the
// registry that made them is still there.
void kvApplication::releaseSessions() {
    if (sessions_.empty())
        return;
    // Every task has ended: no decoder thread or session worker runs any more.
    for (const auto& session : sessions_)
        startOptions_.sessionFactory->destroyDecoder(*session);
    // Queued events keep sessions alive; they go first.
    const size_t dropped = events_.discardQueued();
    if (dropped)
        KVLOGO_I << "Undelivered events deleted: " << dropped;
    sessions_.clear();
    sessionEnvi_.clear();
}

std::shared_ptr<meteoSession::MeteoSessionController> kvApplication::getSession(size_t index) const {
    return index < sessions_.size() ? sessions_[index] : nullptr;
}

// Turns a plain pointer into a share in the session by comparing addresses, and gives null for one
// that is not in the list. The list is read without a lock: createSessions() fills it during
// construction and releaseSessions() empties it after the tasks have ended, so changing it at any
// other time would need one.
std::shared_ptr<meteoSession::MeteoSessionController>
kvApplication::getSharedPtr(const meteoSession::MeteoSessionController* session) const {
    for (const auto& s : sessions_)
        if (s.get() == session)
            return s;
    return {};
}

textMacroSession* kvApplication::getMacroSession(size_t index) const {
    if (index >= sessions_.size() || !startOptions_.sessionFactory)
        return nullptr;
    return startOptions_.sessionFactory->macroSession(*sessions_[index]);
}

void kvApplication::invalidateStationPositions() {
    // No test of the factory is needed: a session gets into the list only through the factory, so
    // without one the loop has nothing to visit.
    for (const auto& session : sessions_)
        startOptions_.sessionFactory->invalidateStationPosition(*session);
}

// Returns a shared pointer, so the set stays alive for the caller even if releaseHardware()
// empties the list right after the lock is released.
std::shared_ptr<hardware::zmBaseStationHardware> kvApplication::findHardware(const std::string& uid) const {
    std::shared_lock lock(hardwareLock_);
    for (const auto& set : hardware_)
        if (startOptions_.hardwareFactory->uid(*set) == uid)
            return set;
    return {};
}

void kvApplication::setDecoderFactory(decoderFactory_t factory) {
    std::unique_lock lock(decoderFactoryLock_);
    decoderFactory_ = std::move(factory);
}

// Copies the factory under the lock and calls it without the lock, so that making a decoder does
// not hold up setDecoderFactory(). A call already under way may therefore go on after the factory
// was replaced, which is why the registry is released only after the tasks have ended. Without a
// factory the result is null.
std::unique_ptr<zmDecoders::decoderBase>
kvApplication::createDecoder(const std::string& typeId, zmDecoders::decoderSession* session) const {
    decoderFactory_t factory;
    {
        std::shared_lock lock(decoderFactoryLock_);
        factory = decoderFactory_;
    }
    return factory ? factory(typeId, session) : nullptr;
}

void kvApplication::bindDecodersRegistry() {
    decodersRegistryInterface* registry = startOptions_.decodersRegistry.get();
    if (!registry)
        return;
    // The registry learns its application before it is published, so whoever finds it through
    // decodersRegistry_ gets it ready for use.
    registry->setApplication(this);
    decodersRegistry_.store(registry);
    // The hooks hold the plain pointer: releaseDecodersRegistry removes them
    // before the registry can go.
    setDecoderFactory([registry](const std::string& typeId, zmDecoders::decoderSession* session) {
        return registry->createDecoder(typeId, session, true);
    });
    configuration_->setDecoderTypesSource([registry] {
        std::vector<zmDecoders::decoderInfo_t> types;
        const size_t count = registry->typesCount();
        for (size_t i = 0; i < count; ++i)
            types.push_back(registry->typeInfoByIndex(i));
        return types;
    });
}

void kvApplication::releaseDecodersRegistry() {
    if (!startOptions_.decodersRegistry)
        return;
    // Undoes bindDecodersRegistry(): the hooks go first, then the published pointer, then the
    // registry's link back to this object, and last this object's share in the registry.
    setDecoderFactory({});
    if (configuration_)
        configuration_->setDecoderTypesSource({});
    decodersRegistry_.store(nullptr);
    // Its common options sets refer to this object: they go now, whoever
    // else still holds the registry.
    startOptions_.decodersRegistry->setApplication(nullptr);
    startOptions_.decodersRegistry.reset();
}

// Hands out a share, so a calculation keeps its interpolator for as long as it needs it; an index
// without one gives null.
std::shared_ptr<egm2008::correctorInterpolator> kvApplication::getEgmInterpolator(size_t index) const {
    std::shared_lock lock(egmLock_);
    return index < egmInterpolators_.size() ? egmInterpolators_[index] : nullptr;
}

scriptBackstop* kvApplication::getScriptBackstop() const {
    return scriptBackstop_.get();
}

// Gathers the services as they are at this moment. The decoders, archive, cache and script library
// may be null early in the start or during shut-down, and the struct is not updated later, so ask
// again rather than keep it. The shutting-down question is a callback and gives the current
// answer.
formatIOServices kvApplication::formatIO() {
    formatIOServices services;
    services.options = this;
    services.textMacros = this;
    services.decoders = getDecodersRegistry();
    services.archive = getArchiveServices();
    services.dataCache = getDataCache();
    services.geoid = getEgmInterpolator(0);
    services.isShuttingDown = [this] {
        const taskControl* tasks = getTaskControl();
        return tasks && tasks->isShuttingDown();
    };
    services.scriptLibrary = getScriptLibrary();
    services.scriptMemoryLimitBytes = scriptMemoryLimitBytes();
    services.scriptOutputLimitBytes = scriptOutputLimitBytes();
    services.scriptLogOutputLimitBytes = scriptLogOutputLimitBytes();
    services.backstop = scriptBackstop_.get();
    return services;
}

size_t kvApplication::scriptOutputLimitBytes() const {
    const int64_t mb = options_ ? options_->getLLong("app.script.output", int64_t(defaultScriptOutputLimitMb))
                                : int64_t(defaultScriptOutputLimitMb);
    // The option is in megabytes and the shift by 20 turns it into bytes: 16 becomes 16777216.
    // Zero or a negative number means the default, not "no output" or "no limit".
    return static_cast<size_t>(mb > 0 ? mb : int64_t(defaultScriptOutputLimitMb)) << 20;
}

size_t kvApplication::scriptLogOutputLimitBytes() const {
    const auto fallback = static_cast<int64_t>(defaultScriptLogOutputLimitMb);
    const int64_t mb = options_ ? options_->getLLong("app.script.logOutput", fallback) : fallback;
    // Unlike the limit for the plain output, this one is also capped, at the largest size a log
    // file may have. Zero or less again means the default.
    return static_cast<size_t>(mb > 0 ? std::min<int64_t>(mb, kvLog::maxLogFileLimitMb) : fallback) << 20;
}

uint64_t kvApplication::logFileLimitBytes() const {
    const auto fallback = static_cast<int64_t>(kvLog::defaultLogFileLimitMb);
    const int64_t mb = options_ ? options_->getLLong("app.logs.fileLimit", fallback) : fallback;
    // An out-of-range value is replaced by the one clampedLogFileLimitMb() returns, and the
    // warning tells the operator which limit is really used.
    const int64_t used = kvLog::clampedLogFileLimitMb(mb);
    if (used != mb)
        KVLOGO_W << "Option app.logs.fileLimit of " << kvUtils::integerText(mb) << " MB lies outside "
                 << kvUtils::integerText(kvLog::minLogFileLimitMb) << " MB to "
                 << kvUtils::integerText(kvLog::maxLogFileLimitMb) << " MB: the log files' limit is "
                 << kvUtils::integerText(used) << " MB";
    return static_cast<uint64_t>(used) << 20;
}

uint64_t kvApplication::logFolderLimitBytes() const {
    const int64_t fallback = logsCleanerAppComp::defaultProgramLogsMb;
    const int64_t mb = options_ ? options_->getLLong("app.logs.folderLimit", fallback) : fallback;
    // A value outside the range moves to the nearer bound instead of falling back to the default.
    // The cast comes before the shift, so large limits are computed in 64 bits: 4096 MB gives
    // 4294967296 bytes. createAppComponents() passes the result to the cleaner once, so a changed
    // option takes effect when the cleaner is next made.
    return static_cast<uint64_t>(
               std::clamp(mb, logsCleanerAppComp::minSizeMb, logsCleanerAppComp::maxProgramLogsMb))
           << 20;
}

size_t kvApplication::scriptMemoryLimitBytes() const {
    const int64_t mb = options_ ? options_->getLLong("app.script.memory", int64_t(defaultScriptMemoryLimitMb))
                                : int64_t(defaultScriptMemoryLimitMb);
    // Follows the same rule as the output limit: megabytes in the option, bytes in the result, and
    // the default for zero or less.
    return static_cast<size_t>(mb > 0 ? mb : int64_t(defaultScriptMemoryLimitMb)) << 20;
}

void kvApplication::reinitEgmInterpolator() {
    KVLOGO_I << "Load EGM interpolator for app " << appId_;
    const std::string path = std::string(".") + "/" + "zmSysData" + "/" + "egm2.5.dat";
    // Built before the lock is taken, so that threads calling getEgmInterpolator() wait just for
    // the insertion. The path is relative to the working folder of the process.
    auto interpolator = std::make_shared<egm2008::correctorInterpolator>(path, 2.5f);
    std::unique_lock lock(egmLock_);
    egmInterpolators_.push_back(std::move(interpolator));
}

kvApplication::~kvApplication() {
    shutDown();
}

// May be called directly before the destructor calls it again: the flag turns the second call into
// a no-op. It is set before the work starts, so a call made from within the take-down returns at
// once as well.
void kvApplication::shutDown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    if (tasks_ && !tasks_->waitFullStop())
        endWithStuckTasks();
    // Every task has ended (or the wait gave up); the two threads are joined
    // before anything they use goes.
    eventsExecutor_.reset();
    recoverySaver_.reset();
    // Its worker and runs have ended with the other tasks; the event thread is joined.
    reports_.store(nullptr);
    // The published pointer is cleared before the object behind it is destroyed, so a reader gets
    // null and skips the service instead of using a dead one. The audio, the network settings, the
    // script library and the components follow the same order.
    reportsOwner_.reset();
    // Its worker and players have ended with the other tasks.
    audio_.store(nullptr);
    audioOwner_.reset();
    // The components' workers have ended with the other tasks.
    if (componentsOwner_)
        componentsOwner_->unloadComponents();
    // Its workers have ended with the other tasks; its runs hold the sessions weakly.
    archive_.reset();
    // The hardware list goes first, the sessions then drop their own links to the sets, and the
    // registry follows once the sessions' decoders are gone.
    releaseHardware();
    releaseSessions();
    releaseDecodersRegistry();
    formats_.reset();
    if (registeredForRecovery_) {
        appRecoveryCtl::unregisterApplication(this);
        registeredForRecovery_ = false;
    }
    enviStorage_.reset();

    // The critical-event object and the log searcher hold the notification centre.
    criticalEvents_.reset();
    // It holds references to the task control and the notification centre, so it has to go before
    // both.
    logFilesSearcher_.reset();
    appRecoveryCtl::setNotifier(this, nullptr);
    weatherForecast_.reset();
    notifications_.reset();
    users_.reset();
    textMacros_.reset();
    dataCache_.reset();
    networkSettingsRef_.store(nullptr);
    networkSettings_.reset();
    scriptLibrary_.store(nullptr);
    scriptLibraryOwner_.reset();
    commandLine_.reset();
    components_.store(nullptr);
    componentsOwner_.reset();

    // Catches events posted since releaseSessions(), and all queued ones when there were no
    // sessions, because that method then returns early.
    const size_t dropped = events_.discardQueued();
    if (dropped)
        KVLOGO_I << "Undelivered events deleted: " << dropped;

    // Saved after the services are gone, so an option that one of them writes while being released
    // still gets into the file.
    saveConfiguration();
    // The logs cleaner refers to the task control and has to go before it.
    deleteAppComponents();
    configuration_.reset();
    tasks_.reset();
    // Every run has ended with the tasks and the components.
    scriptBackstop_.reset();
    KVLOGO_I << "Destroying application " << appId_ << "...";
    // Comes last, so that the message above is still recorded in memory.
    kvLog::removeSink(ramLogger_);
}

void kvApplication::endWithStuckTasks() {
    KVLOGO_E << "Workers still running at shut-down";
    // Tasks may end while the list is read, so an index can turn out empty and is then passed
    // over.
    for (size_t j = 0; j < tasks_->getTasksCount(); ++j)
        if (const auto task = tasks_->getTask(j))
            KVLOGO_E << "Stuck task: \"" << task->getName().text << "\"";
    // A script run among them is stuck in one call: it is named and set aside.
    scriptBackstop_->setAsideRunning();
    // Taking down what a stuck worker still runs in would wait for it for
    // ever: what the next start needs is saved, and the process ends here.
    // Should a save wait on the stuck worker too, it ends all the same.
    const uint32_t limitMs = std::max(startOptions_.fullStopLimitMs, taskControl::defaultFullStopLimitMs);
    // Another end (a stuck script's, a fault's) saving already ends the process.
    if (!platform::endOnce::process().claim(limitMs)) {
        KVLOGO_E << "Shut-down ends with exit code " << kStuckShutdownExitCode << " leaving the stuck tasks";
        kvLog::flush();
        appRecoveryCtl::exitAfterStuckShutdown();
    }
    // Acts as a timer for the saving below and is started before it. It captures the limit alone
    // and uses nothing of this object, so it can end the process even while this thread is
    // blocked.
    std::thread([limitMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(limitMs));
        KVLOG_E << "Saving at the shut-down did not end either; ending without it";
        kvLog::flush();
        appRecoveryCtl::exitAfterStuckShutdown();
    }).detach();
    // A flight kept at the termination request was saved then.
    if (!appRecoveryCtl::keepRecoveryFiles())
        keepFlightAtTermination();
    if (!saveConfiguration())
        KVLOGO_E << "Configuration not saved at the shut-down";
    KVLOGO_E << "Shut-down ends with exit code " << kStuckShutdownExitCode << " leaving the stuck tasks";
    kvLog::flush();
    appRecoveryCtl::exitAfterStuckShutdown();
}

// Completes the start in a fixed order: decoder options, recovery data, prepare, run, and the
// notices at the end. The recovery data comes before prepare(), so the runnables begin with the
// restored state.
void kvApplication::run() {
    if (decodersRegistryInterface* registry = decodersRegistry_.load()) {
        registry->createDecodersOptions();
        // The sessions made their decoders before these options declared their defaults.
        for (const auto& session : sessions_)
            startOptions_.sessionFactory->reloadDecoderOptions(*session);
    }
    const auto reached = appRecoveryCtl::getRecoveryStatus();
    // Any status other than "started" means that the recovery has already had its outcome; it is
    // taken over and the files are not read again.
    if (reached != appRecoveryStatus_t::started) {
        startStatus_.store(static_cast<int32_t>(reached));
    } else {
        const std::vector<std::string> files{makeRecoveryFilePath(0), makeRecoveryFilePath(1)};
        startStatus_.store(static_cast<int32_t>(appRecoveryCtl::loadRecoveryFiles(files, this)));
    }
    const auto status = static_cast<appRecoveryStatus_t>(startStatus_.load());
    if (status == appRecoveryStatus_t::recovered || status == appRecoveryStatus_t::partiallyRecovered ||
        status == appRecoveryStatus_t::recoveredAfterShutdown) {
        const std::string file = appRecoveryCtl::restoredRecoveryFile();
        for (const auto& session : sessions_)
            if (session && startOptions_.sessionFactory)
                KVLOGO_I << "Session " << startOptions_.sessionFactory->uid(*session) << " restored from "
                         << (file.empty() ? std::string("the separate files") : file) << ": "
                         << startOptions_.sessionFactory->restoredState(*session);
    }
    {
        // All runnables are prepared before the first one runs, so run() may rely on the others
        // being ready. The lock is held throughout: a runnable must not register or unregister
        // anything from within prepare() or run(), because that needs the same lock exclusively
        // and would wait for ever.
        std::shared_lock lock(runnablesLock_);
        for (runnableAppIface* runnable : runnables_)
            runnable->prepare();
    }
    if (logsCleaner_)
        logsCleaner_->prepare();
    // Set between the two passes: prepare() still sees the application as not running, and run()
    // sees it as running.
    running_.store(true);
    {
        std::shared_lock lock(runnablesLock_);
        for (runnableAppIface* runnable : runnables_)
            runnable->run();
    }
    if (logsCleaner_)
        logsCleaner_->run();
    notifyStartStatus();
    notifyConfigurationKeptAside();
}

bool kvApplication::flightInProgress() const {
    if (!startOptions_.sessionFactory)
        return false;
    for (const auto& session : sessions_)
        if (session && startOptions_.sessionFactory->flightInProgress(*session))
            return true;
    return false;
}

// Kept apart from flightInProgress() because the recovery saver asks this question through its
// host callback, while the termination path asks the other one.
bool kvApplication::flightArchivePending() const {
    if (!startOptions_.sessionFactory)
        return false;
    for (const auto& session : sessions_)
        if (session && startOptions_.sessionFactory->flightArchivePending(*session))
            return true;
    return false;
}

// Saves only if the saver exists and was started and the option app.recovery.use allows it, and it
// is on by default. The tests come first, so when one fails nothing is written and the result is
// false.
bool kvApplication::saveRecoveryNow() {
    return recoverySaver_ && recoverySaver_->isStarted() && options_->getBool("app.recovery.use", true) &&
           recoverySaver_->saveNow();
}

// Returns whether there was a flight to keep, not whether the save worked: a failed save still
// gives true and shows up just in the log. Unlike saveRecoveryNow() it does not look at the
// recovery option or at whether the saver was started.
bool kvApplication::keepFlightAtTermination() {
    if (!flightInProgress())
        return false;
    // Kept before the save: should the save fail, the files of the last
    // periodic saves still carry the flight.
    appRecoveryCtl::setKeepRecoveryFiles(true);
    appRecoveryCtl::setShutdownNote(true);
    // The save has to come before storing is switched off below, so that it takes the state of the
    // flight at the moment of the request.
    const bool saved = recoverySaver_ && recoverySaver_->saveNow();
    // What the sessions hand over while they are taken down is no flight state.
    appRecoveryCtl::enableDataStoring(false);
    KVLOGO_W << "Termination requested during a flight: recovery files kept"
             << (saved ? "" : " (the last save failed)") << "; the next start restores the flight";
    return true;
}

std::shared_ptr<kvOptions::configurationTree> kvApplication::getConfigurationTree() const {
    return configuration_;
}

// Kind 0 is the application's own options and ignores the uid; kind 1 looks for a session and kind
// 2 for a hardware set with that uid. An unknown uid or any other kind gives null.
std::shared_ptr<kvOptions::optionsInterface> kvApplication::getOptionsHolder(int kind,
                                                                             const std::string& uid) const {
    if (kind == 0)
        return options_;
    if (kind == 1 && startOptions_.sessionFactory) {
        for (const auto& session : sessions_)
            if (startOptions_.sessionFactory->uid(*session) == uid)
                return startOptions_.sessionFactory->options(*session);
    }
    if (kind == 2)
        if (auto set = findHardware(uid))
            return startOptions_.hardwareFactory->options(*set);
    return {};
}

// Index -1 means the application's own storage, and from 0 on the index is the session's position
// in the list. Any other index gives null.
envi::enviStorage* kvApplication::getEnviStorage(int32_t index) const {
    if (index == -1)
        return enviStorage_.get();
    return index >= 0 && static_cast<size_t>(index) < sessionEnvi_.size() ? sessionEnvi_[index].get()
                                                                          : nullptr;
}

size_t kvApplication::getCriticalFaultsCount() const {
    return criticalEvents_ ? criticalEvents_->getFaultsCount() : 0;
}

std::shared_ptr<criticalFaultRecord_t> kvApplication::getCriticalFault(size_t index) const {
    return criticalEvents_ ? criticalEvents_->getFault(index) : nullptr;
}

// Translations run under the shared side of this lock, so the call waits until those under way
// have finished. A translator must not install another one from within its own call, as that would
// block.
void kvApplication::setTranslator(std::function<std::string(const dt::trString&)> translator) {
    std::unique_lock lock(translatorLock_);
    translator_ = std::move(translator);
}

// Without a translator the source text itself is returned, so callers get something to show in
// either case.
std::string kvApplication::translate(const dt::trString& text) const {
    std::shared_lock lock(translatorLock_);
    return translator_ ? translator_(text) : text.text;
}

std::string kvApplication::translateInContext(const std::string& text, const std::string& context) const {
    std::shared_lock lock(translatorLock_);
    return translator_ ? translator_(dt::trString(text, context)) : text;
}

// A second translator, independent of the first, for plain strings without a context; both share
// one lock.
void kvApplication::setTextTranslator(std::function<std::string(const std::string&)> translator) {
    std::unique_lock lock(translatorLock_);
    textTranslator_ = std::move(translator);
}

std::string kvApplication::translateText(const std::string& text) const {
    std::shared_lock lock(translatorLock_);
    return textTranslator_ ? textTranslator_(text) : text;
}

std::string kvApplication::formatExtension(const std::string& formatId) const {
    return formats_ ? formats_->formatExtension(formatId) : std::string();
}

// Does nothing when asked not to create, when the cleaner already exists or when there is no task
// control, so repeated calls are harmless. After deleteAppComponents() a new call makes the
// components again.
void kvApplication::createAppComponents(bool create) {
    if (!create || logsCleaner_ || !tasks_)
        return;
    logsCleaner_ = std::make_unique<logsCleanerAppComp>(
        *tasks_, [this] { return hardwareLogs(); }, startOptions_.programLogFiles, "./zmLogs/",
        logFolderLimitBytes());
    // A run's log that goes on in a new file brings a pass: the folder stays
    // within its bound however long the run.
    kvLog::setLogFileContinuedHandler([cleaner = logsCleaner_.get()] { cleaner->requestPass(); });
    if (startOptions_.extensionsFactory && !extensions_)
        extensions_ = startOptions_.extensionsFactory(*this);
}

void kvApplication::freeAppComponents(bool keep) {
    if (!keep)
        deleteAppComponents();
}

// The log handler holds a plain pointer to the cleaner and therefore has to be removed before the
// cleaner is destroyed. The handler is left alone when there is no cleaner.
void kvApplication::deleteAppComponents() {
    extensions_.reset();
    if (logsCleaner_)
        kvLog::setLogFileContinuedHandler({});
    logsCleaner_.reset();
}

void kvApplication::notifyStartStatus() {
    struct statusText_t {
        const char* text;
        int32_t category; // 0: not set
        int32_t priority;
        bool sound;
        // What a restore did stays until the operator closes it.
        bool stays;
    };
    // The numeric value of the start status is the index, so the rows must stay in the order of
    // the status values, and a new status needs its row at the matching place. Status 2, for
    // example, shows the recovery after a crash with category 1, priority 1000 and a sound, and
    // stays until it is closed.
    static const statusText_t table[] = {
        {KV_TRANSLATE_NOOP("kvApp::kvApplication", "Application started"), 0, 100, false, false},
        {KV_TRANSLATE_NOOP("kvApp::kvApplication", "Application recovery failed!"), 0, 100, true, true},
        {KV_TRANSLATE_NOOP("kvApp::kvApplication",
                           "Application recovered after crash. Some data can be lost."),
         1, 1000, true, true},
        {KV_TRANSLATE_NOOP("kvApp::kvApplication", "Application partial recovered. Some data has lost."), 1,
         1000, true, true},
        {appRecoveryStatusText(appRecoveryStatus_t::recoveredAfterShutdown), 1, 1000, true, true},
    };
    const int32_t status = startStatus_.load();
    // A status without a row, be it negative or past the end, shows no notice instead of reading
    // outside the table.
    if (status < 0 || status >= static_cast<int32_t>(std::size(table)) || !notifications_)
        return;
    const statusText_t& entry = table[status];
    notifications::notificationElement* element = notifications_->create();
    if (!element)
        return;
    element->setKind({0, 6})
        .setContext(trContext)
        .setText(entry.text)
        .setTitle(KV_TRANSLATE_NOOP("kvApp::kvApplication", "Kestrovin"));
    if (entry.category)
        element->setCategory(static_cast<uint8_t>(entry.category));
    element->setPriority(entry.priority)
        .setVisible(true, entry.sound)
        .setSticky(true)
        .setTimeout(entry.stays ? 0.0 : 5.0);
}

void kvApplication::notifyConfigurationKeptAside() {
    if (configurationKeptAside_.empty() || !notifications_)
        return;
    std::string names;
    // Joins the names for the one placeholder of the text: "a" and "b" become "a and b", while a
    // single name stands alone.
    for (const auto& name : configurationKeptAside_)
        names += (names.empty() ? "" : " and ") + name;
    notifications::notificationElement* element = notifications_->create();
    if (!element)
        return;
    element->setKind({2, 0})
        .setContext(trContext)
        .setTitle(KV_TRANSLATE_NOOP("kvApp::kvApplication", "Configuration damaged"))
        .setText(KV_TRANSLATE_NOOP(
            "kvApp::kvApplication",
            "The configuration could not be read and the program started with default settings. "
            "The damaged file is kept as %1"))
        .setTextArg(names)
        .setPriority(1000)
        .setVisible(true)
        .setSticky(true);
}

// Keeps the plain pointer without owning it, so the runnable has to unregister before it is
// destroyed. A second registration of the same one is ignored, and the order of registration is
// the order in which run() prepares and starts them. One registered after run() is not started by
// it.
void kvApplication::registerRunnable(runnableAppIface* runnable) {
    if (!runnable)
        return;
    std::unique_lock lock(runnablesLock_);
    if (std::find(runnables_.begin(), runnables_.end(), runnable) == runnables_.end())
        runnables_.push_back(runnable);
}

void kvApplication::unregisterRunnable(runnableAppIface* runnable) {
    // Waits while run() goes through the list, so no entry disappears during the pass. An unknown
    // pointer changes nothing.
    std::unique_lock lock(runnablesLock_);
    std::erase(runnables_, runnable);
}

size_t kvApplication::runnablesCount() const {
    std::shared_lock lock(runnablesLock_);
    return runnables_.size();
}

void kvApplication::registerEventReceiver(events::eventReceiver* receiver) {
    events_.registerEventReceiver(receiver);
}

void kvApplication::unregisterEventReceiver(events::eventReceiver* receiver) {
    events_.unregisterEventReceiver(receiver);
}

void kvApplication::postEvent(events::appEvent* event) {
    events_.postEvent(event);
}

bool kvApplication::dispatchEvent(const events::appEvent& event) {
    // The reports controller gets every accepted event after this, from the event thread.
    return events_.dispatchEvent(event);
}

void kvApplication::startEventsPostProcessingTask() {
    if (!tasks_)
        return;
    // The executor is made once. Its callback loads reports_ for each event, so events that come
    // before the reports exist or after they are released simply skip that step.
    if (!eventsExecutor_)
        eventsExecutor_ =
            std::make_unique<appEventsExecutor>(*tasks_, events_, [this](const events::appEvent& event) {
                if (reportServices* reports = reports_.load())
                    reports->eventReceive(event);
            });
    eventsExecutor_->start();
}

void kvApplication::startRecoveryDataSavingTask() {
    if (recoverySaver_)
        recoverySaver_->start();
}

uint64_t kvApplication::deliveredEventsCount() const {
    return eventsExecutor_ ? eventsExecutor_->deliveredCount() : 0;
}

std::string kvApplication::makeRecoveryFilePath(int32_t index) const {
    if (recoverySaver_)
        return recoverySaver_->makeRecoveryFilePath(index);
    // Without a saver, as after its release in shutDown(), a temporary one with just the options
    // and the folder works out the path, so the naming rule stays in one place.
    return recoverySaver(recoverySaver::host_t{nullptr, options_, nullptr, nullptr, appDir_, {}})
        .makeRecoveryFilePath(index);
}

bool kvApplication::saveOptionsRecoveryData() {
    return recoverySaver_ && recoverySaver_->saveOptionsRecoveryData();
}

bool kvApplication::loadOptionsRecoveryData(std::istream& in, int64_t size) {
    // The options are tested first, so the block is refused with false when there is no holder to
    // read it into.
    return options_ && recoverySaver::readOptionsBlock(*options_, in, size);
}

bool kvApplication::loadConfiguration() {
    // The qualified name picks the free function; without it the name would find this member
    // instead. The names of damaged files that were set aside are collected here and shown by
    // notifyConfigurationKeptAside() at the end of run().
    return kvApp::loadConfiguration(options_.get(), appId_, &configurationKeptAside_);
}

bool kvApplication::saveConfiguration() {
    return kvApp::saveConfiguration(options_.get(), appId_);
}

std::string kvApplication::makeConfigurationPath(bool backup) const {
    return kvApp::makeConfigurationPath(appId_, backup);
}

void kvApplication::registerTaskThread(const dt::trString& name, taskElement* task) {
    registerKnownTask(name, task);
}

void kvApplication::unregisterTaskThread(taskElement* task) {
    unregisterKnownTask(task);
}

} // namespace kvApp
