// Program entry. The process the user starts becomes the launcher, which runs
// this program again as the application process ("--run-app"); everything
// after the launcher call runs in the application process only.
#include "appCore/kvApplication.h"
#include "appCore/userControl.h"
#include "debugging/crashHandler.h"
#include "debugging/criticalFaults.h"
#include "logControl/processLogger.h"
#include "logControl/standardStreamLogs.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "extensions/extManager.h"
#include "gui/kestrovin/displayStart.h"
#include "gui/kestrovin/guiFaultReport.h"
#include "gui/guiUtils/guiStartup.h"
#include "gui/mainWindow/featureOptionHooks.h"
#include "gui/mainWindow/mainInterfaceCtl.h"
#include "gui/widgets/config/guiLoginDialog.h"
#include "gui/widgets/config/optionHooks.h"
#include "options/kvOptionsHolder.h"
#include "platform/processControl.h"
#include "platform/fileSystem.h"
#include "platform/platformInfo.h"
#include "platform/terminationSignals.h"
#include "programStart/programStart.h"
#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <QApplication>
#include <QSocketNotifier>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <string>

KV_LOG_GROUP("main", "Main app runcall", 6);

namespace {

int32_t g_exitCode = 0;

std::string makeRunId(char** argv) {
    const auto systemMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return "runId:" + kvUtils::integerText(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(argv))) + "_" +
           kvUtils::integerText(static_cast<uint64_t>(systemMs)) + "_" +
           kvUtils::integerText(static_cast<uint64_t>(platform::tickCountMs())) + "x";
}

// Everything before this call runs in the launcher too; only the
// application process comes back from it.
void superviseFromTheLauncher(int argc, char** argv) {
    appRecoveryCtl::setProgramPath(argc > 0 ? std::string(argv[0]) : std::string());
    // A start that crashed in an extension library's code is worth a second
    // one: that start leaves the library out.
    appRecoveryCtl::setFailedStartCheck([] { return ext::extManager::libraryEndedTheRun(); });
    // Deaths nothing named, again and again: the next start leaves these out.
    appRecoveryCtl::setLoadedLibrariesCheck([] { return ext::extManager::loadedByTheLastRun(); });
    appRecoveryCtl::superviseApplication(argc, argv);
}

// The run's three log files; their common start ("zmLogs/logFile_<time>").
std::string openRunLogs() {
    const std::string logBase = kvLog::claimLogFileBase(
        "zmLogs/logFile_" + kvUtils::timeFormat("%Y.%m.%d_%H-%M-%S", kvUtils::timeNow()));
    kvLog::initProcessLogger(logBase + ".log", kvLog::verbose);
    if (!platform::redirectStandardStream(stdout, logBase + ".stdout.log"))
        KVLOG_E << "reopen stdout failed";
    if (!platform::redirectStandardStream(stderr, logBase + ".error.log"))
        KVLOG_E << "reopen stderr failed";
    // From here whatever writes to descriptors 1 and 2 (a library's code, a
    // child) reaches the two files through the program, within their limit.
    kvLog::boundStandardStreams();
    return logBase;
}

// The run id in each log, then the command line and why the launcher started the run.
void writeRunStart(const std::string& runId, int argc, char** argv) {
    std::fputs((runId + "\r\n").c_str(), stdout);
    std::fflush(stdout);
    std::fputs((runId + "\r\n").c_str(), stderr);
    std::fflush(stderr);
    KVLOG_I << runId;
    // A log file that reaches its limit goes on in a new one, which names the run first.
    kvLog::setLogRunId(runId);

    KVLOG_I << "Command line: " << (argc > 0 ? argv[0] : "");
    for (int i = 1; i < argc; ++i)
        KVLOG_I << "Command line arg[" << i << "]=" << argv[i];
    if (const std::string lastRunEnd = appRecoveryCtl::lastRunEnd(); !lastRunEnd.empty())
        KVLOG_W << "Started again by the launcher: " << lastRunEnd;
}

// The GUI toolkit's application, its translation and design set; a
// termination request (terminationFd, -1: none) closes it as the operator's
// quit does.
std::unique_ptr<QApplication> makeQtApplication(kvApp::kvApplication* app, FILE* terminal, int& argc, char** argv,
                                                int terminationFd) {
    guiStartup::prepareToolkit(*app);

    KVLOG_V << "Preconfigure qt app...";
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);

    KVLOG_V << "Make qt app...";
    std::unique_ptr<QApplication> qtApp;
    {
        const guiStart::toolkitStartGuard guard(terminal, argc, argv);
        qtApp = std::make_unique<QApplication>(argc, argv);
    }
    // Numbers back to the C locale, translation and design, as the GUI tests start.
    guiStartup::startGui(*app, *qtApp);
    QCoreApplication::setApplicationName("Kestrovin");
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    setGuiFaultReportPrinter(printGuiFaultReportToStdCerr);
    if (terminationFd >= 0) {
        auto* termination = new QSocketNotifier(terminationFd, QSocketNotifier::Read, qtApp.get());
        QObject::connect(termination, &QSocketNotifier::activated, [app] {
            const int signo = platform::takeTerminationRequest();
            if (signo == 0)
                return;
            KVLOG_I << "Termination requested by signal " << signo << ", closing";
            // An end asked for: the launcher does not start the program again.
            appRecoveryCtl::reportEndAsked();
            // The system goes down whatever the sessions' states allow: a
            // flight under way is kept in the recovery files for the next start.
            app->keepFlightAtTermination();
            QApplication::quit();
        });
    }
    return qtApp;
}

// The logon where it is on, then the main window until the operator quits.
void runWindows(kvApp::kvApplication& app, QApplication& qtApp, archive::stationHosts_t& hosts,
                programStart::stationServices_t& services) {
    KVLOG_D << "Check logging...";
    users::userControl* users = app.getUserControl();
    // With logon on, nobody gets a window without logging on first.
    bool buildGui = !users || !users->isEnabled() || users->isLoggedOn();
    if (!buildGui) {
        // The logon dialog is the program's first window. The sessions
        // run behind it (a resumed flight goes on), so from here an end
        // for recovery is a crash to restart from, not a failed start.
        appRecoveryCtl::reportWindowUp();
        buildGui = guiLoginDialog::runLogon(app) && users->isLoggedOn();
        // The operator closed the logon dialog: the program ends as asked.
        if (!buildGui)
            appRecoveryCtl::reportEndAsked();
    }
    if (!buildGui)
        return;
    KVLOG_D << "Creating gui...";
    mainInterfaceCtl interfaceCtl(app, qtApp, hosts);
    if (const auto formats = hosts.formats())
        optionHooks::attachFormatTables(app, *formats);
    optionHooks::attachAll(
        app, qtApp, [&interfaceCtl] { interfaceCtl.rebuildInterface(); },
        [&interfaceCtl] { interfaceCtl.updateWindowTitles(); }, hosts.formatsKeeper);
    featureOptionHooks::attachAll(app, services.reports, services.components->lock());
    appRecoveryCtl::reportWindowUp();
    KVLOG_D << "Exec gui...";
    // The start's lines reach the file now, not only when a warning
    // comes: a kill (the out-of-memory killer) would lose them.
    kvLog::flush();
    g_exitCode = QApplication::exec();
    // The operator quit, or a termination request closed the window:
    // whatever the shut-down meets now, the launcher lets the program end.
    appRecoveryCtl::reportEndAsked();
}

} // namespace

int main(int argc, char** argv) {
    superviseFromTheLauncher(argc, argv);
    // Started with SIGCHLD ignored (as some shells and service managers leave
    // it), the program would lose the status of every child it waits for.
    platform::defaultChildEndSignal();

    installUnhandledExceptionFilter();
    recordMainThreadId();

    // The launcher's terminal, for the few words a failed start owes the user
    // once standard error has gone to the log.
    const std::unique_ptr<FILE, int (*)(FILE*)> terminal(platform::duplicateStream(stderr), &std::fclose);
    const std::string logBase = openRunLogs();
    // From here a shut-down of the system ends the program in order (the
    // configuration is saved) instead of killing it.
    const int terminationFd = platform::terminationRequestFd();

    const std::string runId = makeRunId(argv);
    writeRunStart(runId, argc, argv);

    if (!guiStart::displayReachable(argc, argv, terminal.get())) {
        kvLog::shutdownProcessLogger();
        return kStartFailedExitCode;
    }

    KVLOG_V << "Initialize curl...";
    const CURLcode curlInit = curl_global_init(CURL_GLOBAL_ALL);
    if (curlInit != CURLE_OK)
        KVLOG_E << "Libcurl init error: " << static_cast<int>(curlInit);

    KVLOG_V << "Create app...";
    archive::stationHosts_t hosts;
    programStart::stationServices_t services;
    kvApp::kvApplication::startOptions_t startOptions = programStart::stationStartOptions(&hosts, &services);
    startOptions.programLogFiles = {logBase + ".log", logBase + ".stdout.log", logBase + ".error.log"};
    startOptions.languageInstaller = guiStartup::installStartLanguage;
    auto* app = new kvApp::kvApplication(kvApp::kvApplication::defaultAppId, argc, argv, runId,
                                         std::move(startOptions));
    kvLog::setLogFileLimit(app->logFileLimitBytes());

    std::unique_ptr<QApplication> qtApp;
    if (!app->endRequested()) {
        // Recovery data handed over while the GUI toolkit is set up is ignored.
        appRecoveryCtl::enableDataStoring(false);
        qtApp = makeQtApplication(app, terminal.get(), argc, argv, terminationFd);
        appRecoveryCtl::enableDataStoring(true);
        app->run();
        runWindows(*app, *qtApp, hosts, services);
        setGuiFaultReportPrinter({});
    }

    delete app;
    qtApp.reset();

    KVLOG_I << "Execution finished, unload libs...";
    if (curlInit == CURLE_OK)
        curl_global_cleanup();
    KVLOG_I << "End.";
    kvLog::shutdownProcessLogger();
    return g_exitCode;
}
