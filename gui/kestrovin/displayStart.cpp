#include "gui/kestrovin/displayStart.h"

#include "logControl/processLogger.h"
#include "logControl/standardStreamLogs.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "platform/displayCheck.h"
#include "utilities/pathUtils.h"

#include <QString>
#include <QtGlobal>
#include <QtGui/qtguiglobal.h>

#include <cstdlib>
#include <cstring>

KV_LOG_GROUP("dispSt", "Display at start", 4);

namespace guiStart {

namespace {

// State of the one guard that may be alive; the toolkit's handler is a plain function.
struct guardState_t {
    FILE* terminal = nullptr;
    std::string programName;
    std::string platforms;
    std::string firstPlatformMessage; // the first "qt.qpa" message: it says what failed
    QtMessageHandler previous = nullptr;
};
guardState_t g_guard;

std::string programNameOf(int argc, char** argv) {
    const std::string name =
        argc > 0 && argv[0] != nullptr ? kvUtils::fileNameOfPath(argv[0]) : std::string();
    return name.empty() ? std::string("kestrovin") : name;
}

void say(FILE* terminal, const std::string& programName, const std::string& what) {
    const std::string line = noDisplayLine(programName, what);
    KVLOG_E << line;
    kvLog::flush();
    if (terminal != nullptr) {
        std::fputs((line + "\n").c_str(), terminal);
        std::fflush(terminal);
    }
}

void onToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && context.category != nullptr &&
        std::strncmp(context.category, "qt.qpa", 6) == 0 && g_guard.firstPlatformMessage.empty())
        g_guard.firstPlatformMessage = message.toStdString();
    if (g_guard.previous != nullptr)
        g_guard.previous(type, context, message); // Qt's own text stays in the error log
    if (type != QtFatalMsg)
        return;
    std::string what = g_guard.firstPlatformMessage;
    if (what.empty())
        what = message.toStdString();
    what = what.substr(0, what.find('\n'));
    say(g_guard.terminal, g_guard.programName,
        "the Qt platform \"" + g_guard.platforms + "\" reports: " + what);
    std::fflush(nullptr);
    kvLog::drainStandardStreams();
    std::_Exit(kStartFailedExitCode);
}

} // namespace

std::string requestedPlatforms(int argc, char** argv) {
    // The toolkit takes "-platform" (or "--platform") before the environment.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return argv[i + 1];
    const char* env = std::getenv("QT_QPA_PLATFORM");
    if (env != nullptr && *env != '\0')
        return env;
    return QT_QPA_DEFAULT_PLATFORM_NAME;
}

std::string noDisplayLine(const std::string& programName, const std::string& what) {
    return programName + ": cannot open a display: " + what +
           "; start it with QT_QPA_PLATFORM=offscreen (runs without a visible window) or under xvfb-run";
}

bool displayReachable(int argc, char** argv, FILE* terminal) {
    const std::string missing = platform::missingDisplay(requestedPlatforms(argc, argv));
    if (missing.empty())
        return true;
    say(terminal, programNameOf(argc, argv), missing);
    return false;
}

toolkitStartGuard::toolkitStartGuard(FILE* terminal, int argc, char** argv) {
    g_guard = guardState_t{terminal, programNameOf(argc, argv), requestedPlatforms(argc, argv), {}, nullptr};
    g_guard.previous = qInstallMessageHandler(onToolkitMessage);
}

toolkitStartGuard::~toolkitStartGuard() {
    qInstallMessageHandler(g_guard.previous);
    g_guard = guardState_t{};
}

} // namespace guiStart
