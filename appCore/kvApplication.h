#pragma once
// The one application object of a program instance. Its constructor builds
// the working system in a fixed order, run() finishes the start-up once the
// GUI toolkit is ready, and its destructor stops every worker and takes the
// system down in the reverse order, saving the configuration last.
//
// Every other subsystem reaches the rest of the system through this object;
// lookups that find nothing return an empty pointer (or null). The libraries
// below the application core reach it through the interfaces they declare
// (options, text macros, recovery, environment values), which it implements.
#include "appCore/appGuiFlags.h"
#include "appCore/formatIOServices.h"
#include "application/eventDispatcher.h"
#include "application/logsCleanerAppComp.h"
#include "application/taskElement.h"
#include "debugging/recovery/recoveryOwner.h"
#include "options/optionsApplication.h"
#include "utilities/stationEnvironment.h"
#include "utilities/textMacros.h"
#include "utilities/trString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

class ramLogger;
class recoverable;
class runnableAppIface;
class criticalEventProcessingObject;
struct criticalFaultRecord_t;
class logFilesSearcher;
namespace kv {
class commandLineActions;
}
namespace users {
class userControl;
}
namespace cache {
class controller;
}
namespace notifications {
class notifications;
}
namespace meteoSession {
class MeteoSessionController;
}
namespace weather {
class weatherForecast;
}
namespace egm2008 {
class correctorInterpolator;
}
namespace hardware {
class zmBaseStationHardware;
}
namespace zmDecoders {
class decoderBase;
class decoderSession;
} // namespace zmDecoders

namespace kvApp {

class kvAppConfiguration;
class taskControl;
class cfgNetworkSettings;
class appEventsExecutor;
class recoverySaver;
class meteoSessionFactory;
class hardwareSetFactory;
class decodersRegistryInterface;
class formatServices;
struct formatHostServices;
class archiveServices;
class componentServices;
class audioServices;
class scriptLibraryServices;
class scriptBackstop;
class stationScriptBackstop;
class reportServices;
struct reportRunServices;
class extensionServices;

class kvApplication : public taskControlHost,
                      public events::eventReceiverRegistry,
                      public kvOptions::optionsApplication,
                      public textMacroApp,
                      public recoveryOwner,
                      public envi::enviOwner {
public:
    static constexpr const char* defaultAppId = "zmAppDefault";
    static constexpr const char* trContext = "kvApp::kvApplication";

    // How the program entry (or a test) wants the object built.
    struct startOptions_t {
        // With no meteo session created the construction stops right there
        // and endRequested() turns true: the caller destroys the object and
        // ends the process with code 0.
        bool endWithoutSessions = true;
        // The current run's log files; the log cleaner never removes them.
        std::vector<std::string> programLogFiles;
        // How long the shut-down waits for the workers.
        uint32_t fullStopLimitMs = 30000;
        // Makes the meteo sessions; without one no session is created.
        std::shared_ptr<meteoSessionFactory> sessionFactory;
        // Makes the hardware sets ("app.hardwares"); without one no set is created.
        std::shared_ptr<hardwareSetFactory> hardwareFactory;
        // The decoder types; without it no session gets a decoder. The
        // application binds it before it creates the sessions and lets it go
        // after their decoders.
        std::shared_ptr<decodersRegistryInterface> decodersRegistry;
        // Makes the formats registry and the format configurations; without one
        // the application knows no format.
        std::function<std::shared_ptr<formatServices>(const formatHostServices& services)> formatsFactory;
        // Makes the archive controller and the archiver over the archive folder;
        // without one nothing is archived.
        std::function<std::shared_ptr<archiveServices>(kvApplication& app, const std::string& folder)>
            archiveFactory;
        // Makes the components controller once the sessions and the network
        // settings exist; without one the application has no components.
        std::function<std::shared_ptr<componentServices>(kvApplication& app)> componentsFactory;
        // Makes the audio controller once the sessions exist; without one the
        // program plays no sound.
        std::function<std::shared_ptr<audioServices>(kvApplication& app)> audioFactory;
        // Makes the script library once the options and the text macros exist;
        // without one the application keeps no library scripts.
        std::function<std::shared_ptr<scriptLibraryServices>(kvApplication& app)> scriptLibraryFactory;
        // Makes the reports controller once the components exist; without one
        // no report sequence runs.
        std::function<std::shared_ptr<reportServices>(kvApplication& app, const reportRunServices& services)>
            reportsFactory;
        // Makes the extension manager right after the log cleaner (it loads
        // the extension libraries); without one no extension is loaded.
        std::function<std::shared_ptr<extensionServices>(kvApplication& app)> extensionsFactory;
        // Installs the program's language (the application's translator) as
        // soon as the options are read: before the formats and the sessions
        // declare their options, some of whose defaults are translated texts.
        // Without one those defaults stay in English.
        std::function<void(kvApplication& app)> languageInstaller;
    };

    // Builds a decoder of a type for a session; empty when the type is unknown.
    using decoderFactory_t = std::function<std::unique_ptr<zmDecoders::decoderBase>(
        const std::string& typeId, zmDecoders::decoderSession* session)>;

    // The start status of run (appRecoveryStatus_t values).
    enum startStatus_t : int32_t {
        started = 0,
        recoveryFailed = 1,
        recovered = 2,
        partiallyRecovered = 3,
        recoveredAfterShutdown = 4
    };

    kvApplication(const std::string& appId, int argc, char** argv, const std::string& runId);
    kvApplication(const std::string& appId, int argc, char** argv, const std::string& runId,
                  startOptions_t options);
    ~kvApplication() override;
    kvApplication(const kvApplication&) = delete;
    kvApplication& operator=(const kvApplication&) = delete;

    // Finishes the start-up: recovery status, runnable objects, start
    // notification. Once, on the main thread.
    void run();
    // True when the construction stopped because no meteo session exists.
    bool endRequested() const { return endRequested_; }

    // ---- Accessors (any thread once constructed) ----------------------------
    std::shared_ptr<kvOptions::kvOptionsHolder> getOptions() const override { return options_; }
    std::shared_ptr<kvAppConfiguration> getConfiguration() const { return configuration_; }
    // The same configuration, as the options system sees it.
    std::shared_ptr<kvOptions::configurationTree> getConfigurationTree() const override;
    // Kind 0: the application options (uid ignored); kind 1: a meteo
    // session's; kind 2: a hardware set's.
    std::shared_ptr<kvOptions::optionsInterface> getOptionsHolder(int kind,
                                                                  const std::string& uid) const override;
    std::string getAppId() const override { return appId_; }
    const std::string& getRunId() const { return runId_; }
    // The application id and a separator.
    const std::string& getAppDir() const { return appDir_; }
    // -1: the application's station values; sessions' storages come with the sessions.
    envi::enviStorage* getEnviStorage(int32_t index) const;
    users::userControl* getUserControl() const { return users_.get(); }
    logsCleanerAppComp* getLogsCleaner() const { return logsCleaner_.get(); }
    const std::shared_ptr<ramLogger>& getRamLogger() const { return ramLogger_; }
    size_t getCriticalFaultsCount() const;
    std::shared_ptr<criticalFaultRecord_t> getCriticalFault(size_t index) const;
    bool isRunning() const override { return running_.load(); }
    int32_t getStartStatus() const { return startStatus_.load(); }

    taskControl* getTaskControl() const { return tasks_.get(); }
    notifications::notifications* getNotifications() const { return notifications_.get(); }
    formatStrings* getTextMacros() const override { return textMacros_.get(); }
    cache::controller* getDataCache() const { return dataCache_.get(); }
    cfgNetworkSettings* getNetworkSettings() const { return networkSettings_.get(); }
    logFilesSearcher* getLogFilesSearcher() const { return logFilesSearcher_.get(); }
    std::shared_ptr<criticalEventProcessingObject> getCriticalEventObject() const { return criticalEvents_; }
    std::shared_ptr<recoverable> getRecoveryObject() const { return recoveryObject_; }
    kv::commandLineActions* getCommandLine() const { return commandLine_.get(); }
    // Null when the program entry gave no factory for them.
    formatServices* getFormatServices() const { return formats_.get(); }
    archiveServices* getArchiveServices() const { return archive_.get(); }
    // The components controller; null without a factory for it, and before
    // and after the components exist.
    componentServices* getComponents() const { return components_.load(); }
    // The audio controller; null without a factory for it, and before and after it exists.
    audioServices* getAudio() const { return audio_.load(); }
    // The script library; null without a factory for it, and after the shut-down.
    scriptLibraryServices* getScriptLibrary() const { return scriptLibrary_.load(); }
    // What the program does with a script run stuck in one call; null after the shut-down.
    scriptBackstop* getScriptBackstop() const;
    // The reports controller; null without a factory for it, and before and after it exists.
    reportServices* getReports() const { return reports_.load(); }
    // The extension manager; null without a factory for it, and after the
    // application components went at the end of the shut-down.
    extensionServices* getExtManager() const { return extensions_.get(); }
    // The store of weather forecasts; lives from the constructor to the shut-down.
    weather::weatherForecast* getWeatherForecast() const { return weatherForecast_.get(); }

    // ---- Meteo sessions (index = creation order) -------------------------------
    size_t sessionsCount() const override { return sessions_.size(); }
    std::shared_ptr<meteoSession::MeteoSessionController> getSession(size_t index) const;
    // The session as the text macros see it; null for an index out of range.
    textMacroSession* getMacroSession(size_t index) const override;
    // Empty when the session is not one of this application's.
    std::shared_ptr<meteoSession::MeteoSessionController>
    getSharedPtr(const meteoSession::MeteoSessionController* session) const;
    meteoSessionFactory* getSessionFactory() const { return startOptions_.sessionFactory.get(); }
    // The station options changed: every session reloads its position.
    void invalidateStationPositions();

    // ---- Hardware sets and decoders ----------------------------------------------
    // Index = creation order; lookups that find nothing answer empty.
    std::shared_ptr<hardware::zmBaseStationHardware> findHardware(const std::string& uid) const;
    size_t hardwareCount() const;
    std::weak_ptr<hardware::zmBaseStationHardware> getHardwareWeak(size_t index) const;
    // What the log cleaner asks of each set's hardware log, in index order.
    std::vector<logsCleanerAppComp::hardwareLog_t> hardwareLogs() const;
    // The folders of the sets' current hardware log files, each once, for the log search.
    std::vector<std::string> hardwareLogFolders() const;
    void setDecoderFactory(decoderFactory_t factory);
    std::unique_ptr<zmDecoders::decoderBase> createDecoder(const std::string& typeId,
                                                           zmDecoders::decoderSession* session) const;
    // The decoder types; null when the application has none (or after the shut-down let it go).
    decodersRegistryInterface* getDecodersRegistry() const { return decodersRegistry_.load(); }

    // The services a save or load of a format reads, the application's own.
    formatIOServices formatIO();
    // The ceiling of one script state's memory ("app.script.memory", MB).
    size_t scriptMemoryLimitBytes() const;
    // What one script run may write to files ("app.script.output", MB).
    size_t scriptOutputLimitBytes() const;
    // What one script run's lines may put into the log ("app.script.logOutput", MB).
    size_t scriptLogOutputLimitBytes() const;
    // The size at which each log file of the run goes on in the next
    // ("app.logs.fileLimit", MB, within 1 MB to 10 GB; a value outside is
    // clamped with a line naming the value used).
    uint64_t logFileLimitBytes() const;
    // What the program's log folder may hold as a whole ("app.logs.folderLimit", MB).
    uint64_t logFolderLimitBytes() const;

    // ---- Geoid interpolators ---------------------------------------------------------
    std::shared_ptr<egm2008::correctorInterpolator> getEgmInterpolator(size_t index) const;
    void reinitEgmInterpolator();

    // ---- Translation hooks (installed by the GUI before run) ----------------
    void setTranslator(std::function<std::string(const dt::trString&)> translator);
    // The hook's text; without a hook the untranslated text.
    std::string translate(const dt::trString& text) const override;
    std::string translateInContext(const std::string& text, const std::string& context) const;
    void setTextTranslator(std::function<std::string(const std::string&)> translator);
    std::string translateText(const std::string& text) const;
    // The formats registry's extension; empty without formats.
    std::string formatExtension(const std::string& formatId) const override;

    // ---- Components ---------------------------------------------------------
    // With the flag: creates the log cleaner component (when missing).
    void createAppComponents(bool create);
    // Without the keep flag: deleteAppComponents.
    void freeAppComponents(bool keep);
    void deleteAppComponents();
    // Raises the start notification for the start status.
    void notifyStartStatus();
    // Tells the operator that a damaged configuration was kept aside.
    void notifyConfigurationKeptAside();

    // ---- Event queue and runnable objects -----------------------------------
    void registerRunnable(runnableAppIface* runnable);
    void unregisterRunnable(runnableAppIface* runnable);
    size_t runnablesCount() const;
    void registerEventReceiver(events::eventReceiver* receiver) override;
    void unregisterEventReceiver(events::eventReceiver* receiver) override;
    // Takes ownership of a non-null event; wakes the event thread either way.
    void postEvent(events::appEvent* event);
    // Hands the event to the receivers in registration order; false when one stopped it.
    bool dispatchEvent(const events::appEvent& event);
    void startEventsPostProcessingTask();
    void startRecoveryDataSavingTask();
    // Events delivered by the event thread so far.
    uint64_t deliveredEventsCount() const;

    // ---- Recovery data --------------------------------------------------------
    std::string makeRecoveryFilePath(int32_t index) const;
    bool saveOptionsRecoveryData();
    bool loadOptionsRecoveryData(std::istream& in, int64_t size);
    recoverySaver* getRecoverySaver() const { return recoverySaver_.get(); }
    // True when a session is past its preparation and its flight not completed, or its
    // flight's archive has not completed yet.
    bool flightInProgress() const;
    // True when a completed flight's archive has not completed yet.
    bool flightArchivePending() const;
    // Writes the next recovery file now, when recovery is in use; false when none was written.
    bool saveRecoveryNow();
    // At a termination request: during a flight the recovery files are written
    // once more and kept, so that the next start restores the flight as after a
    // crash. True when they were kept; otherwise the end goes on as usual.
    bool keepFlightAtTermination();

    // ---- Configuration file ---------------------------------------------------
    bool loadConfiguration();
    bool saveConfiguration();
    std::string makeConfigurationPath(bool backup) const;

    // ---- Task control host ----------------------------------------------------
    void registerTaskThread(const dt::trString& name, taskElement* task) override;
    void unregisterTaskThread(taskElement* task) override;

    // The GUI's layout flags.
    appGuiFlags guiFlags;

private:
    void shutDown();
    // After the shut-down gave up waiting for its workers: saves the
    // configuration and the recovery files (a flight under way kept) and
    // ends the process with kStuckShutdownExitCode.
    [[noreturn]] void endWithStuckTasks();

    void createHardware();
    void releaseHardware();
    void createSessions();
    void releaseSessions();
    // Installs the decoder factory and the configuration's type list.
    void bindDecodersRegistry();
    void releaseDecodersRegistry();
    void createArchive();

    startOptions_t startOptions_;
    std::atomic<bool> running_{false};
    bool endRequested_ = false;
    bool shutDown_ = false;
    const std::shared_ptr<ramLogger> ramLogger_;

    mutable std::shared_mutex translatorLock_; // guards the two hooks
    std::function<std::string(const dt::trString&)> translator_;
    std::function<std::string(const std::string&)> textTranslator_;

    std::unique_ptr<users::userControl> users_;
    std::string appId_;
    const std::string runId_;
    std::string appDir_;
    std::shared_ptr<recoverable> recoveryObject_;
    std::shared_ptr<kvOptions::kvOptionsHolder> options_;
    std::shared_ptr<kvAppConfiguration> configuration_;
    std::unique_ptr<envi::enviStorage> enviStorage_;

    // The queue outlives the event thread, which is joined before the queue goes.
    events::eventDispatcher events_;
    mutable std::shared_mutex runnablesLock_;
    std::vector<runnableAppIface*> runnables_; // registration order, not owned

    std::atomic<int32_t> startStatus_{started};
    std::vector<std::string> configurationKeptAside_; // damaged files moved aside at the load
    std::shared_ptr<criticalEventProcessingObject> criticalEvents_;
    std::unique_ptr<taskControl> tasks_;
    std::unique_ptr<notifications::notifications> notifications_;
    std::unique_ptr<stationScriptBackstop> scriptBackstop_;
    std::unique_ptr<weather::weatherForecast> weatherForecast_;
    std::unique_ptr<formatStrings> textMacros_;
    std::unique_ptr<cache::controller> dataCache_;
    std::unique_ptr<cfgNetworkSettings> networkSettings_;
    std::atomic<cfgNetworkSettings*> networkSettingsRef_{nullptr}; // for the cache's loaders
    std::unique_ptr<kv::commandLineActions> commandLine_;
    std::unique_ptr<logFilesSearcher> logFilesSearcher_;
    std::unique_ptr<logsCleanerAppComp> logsCleaner_;
    // Goes after everything that may use an extension: components, sessions,
    // decoders, the configuration save.
    std::shared_ptr<extensionServices> extensions_;
    std::unique_ptr<appEventsExecutor> eventsExecutor_;
    std::unique_ptr<recoverySaver> recoverySaver_;
    bool registeredForRecovery_ = false;
    // Set by the constructor, dropped by the shut-down; read-only in between.
    std::shared_ptr<formatServices> formats_;
    std::shared_ptr<archiveServices> archive_;
    // Owned by componentsOwner_; the pointer is published once the object is
    // whole and withdrawn before it goes.
    std::shared_ptr<componentServices> componentsOwner_;
    std::atomic<componentServices*> components_{nullptr};
    // Owned by audioOwner_, published and withdrawn like the components.
    std::shared_ptr<audioServices> audioOwner_;
    std::atomic<audioServices*> audio_{nullptr};
    // Owned by scriptLibraryOwner_, withdrawn at the shut-down.
    std::shared_ptr<scriptLibraryServices> scriptLibraryOwner_;
    std::atomic<scriptLibraryServices*> scriptLibrary_{nullptr};
    // Owned by reportsOwner_, published and withdrawn like the components.
    std::shared_ptr<reportServices> reportsOwner_;
    std::atomic<reportServices*> reports_{nullptr};

    // Filled by the constructor, emptied by the destructor; read-only in
    // between, though the log cleaner may ask while they go.
    mutable std::shared_mutex hardwareLock_;
    std::vector<std::shared_ptr<hardware::zmBaseStationHardware>> hardware_;
    // Filled by the constructor, emptied by the destructor; read-only in between.
    std::vector<std::shared_ptr<meteoSession::MeteoSessionController>> sessions_;
    std::vector<std::unique_ptr<envi::enviStorage>> sessionEnvi_;
    mutable std::shared_mutex egmLock_;
    std::vector<std::shared_ptr<egm2008::correctorInterpolator>> egmInterpolators_;
    mutable std::shared_mutex decoderFactoryLock_;
    decoderFactory_t decoderFactory_;
    // The start options' registry while it is bound; sessions read it at ascent start.
    std::atomic<decodersRegistryInterface*> decodersRegistry_{nullptr};
};

} // namespace kvApp
