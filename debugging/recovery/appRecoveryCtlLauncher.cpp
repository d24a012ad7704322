// The launcher-side members of appRecoveryCtl: the program path, the
// supervision entry and the application's end of the "window up" signal.
#include "debugging/recovery/appRecoveryCtl.h"
#include "debugging/recovery/launcher.h"
#include "logControl/standardStreamLogs.h"
#include "platform/exitHook.h"
#include "platform/processControl.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex& programPathMutex() {
    static std::mutex m;
    return m;
}

std::string& storedProgramPath() {
    static std::string path;
    return path;
}

std::function<bool()>& failedStartCheck() {
    static std::function<bool()> check;
    return check;
}

std::function<std::vector<std::pair<std::string, std::string>>()>& loadedLibrariesCheck() {
    static std::function<std::vector<std::pair<std::string, std::string>>()> check;
    return check;
}

// Why the run before this application process ended, as its launcher said.
std::string& storedLastRunEnd() {
    static std::string text;
    return text;
}

// The application process's end of its reports to the launcher; -1 when none.
// Left open to the process's end, for the report of an end asked for.
std::atomic<int>& launcherChannel() {
    static std::atomic<int> fd{-1};
    return fd;
}

std::atomic<bool>& windowReported() {
    static std::atomic<bool> reported{false};
    return reported;
}

std::atomic<bool> g_endAsked{false};

} // namespace

void appRecoveryCtl::setFailedStartCheck(std::function<bool()> check) {
    failedStartCheck() = std::move(check);
}

void appRecoveryCtl::setLoadedLibrariesCheck(
    std::function<std::vector<std::pair<std::string, std::string>>()> check) {
    loadedLibrariesCheck() = std::move(check);
}

void appRecoveryCtl::setProgramPath(const std::string& path) {
    std::lock_guard lock(programPathMutex());
    storedProgramPath() = path;
}

std::string appRecoveryCtl::getProgramPath() {
    {
        std::lock_guard lock(programPathMutex());
        if (!storedProgramPath().empty())
            return storedProgramPath();
    }
    return platform::programPath();
}

void appRecoveryCtl::superviseApplication(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kvRecovery::kRunAppArg) == 0) {
        launcherChannel().store(platform::takeReadySignal());
        // Read once, before any thread runs; a program this one starts is no restart.
        storedLastRunEnd() = platform::takeEnvironmentText(kvRecovery::kLastRunEndVariable);
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], kvRecovery::kRecoveryArg) == 0)
                setRecoveryMode(true);
            if (std::strcmp(argv[i], kvRecovery::kSkipRecoveryArg) == 0)
                setSkipRecovery(true);
            if (std::strcmp(argv[i], kvRecovery::kSkipFaultedRecoveryArg) == 0) {
                setSkipRecovery(true);
                setSkipAfterFaults(true);
            }
            if (std::strcmp(argv[i], kvRecovery::kRestoreKeptArg) == 0 && i + 1 < argc)
                setRestoreKept(argv[i + 1]);
        }
        return;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::string program = getProgramPath();
    if (program.empty() && argc > 0)
        program = argv[0];
    kvRecovery::launchPolicy_t policy;
    policy.nextStartAvoidsFailure = failedStartCheck();
    policy.deathNamed = failedStartCheck();
    if (const auto& loaded = loadedLibrariesCheck())
        policy.loadedLibraries = [loaded] {
            std::vector<kvRecovery::leftOutLibrary_t> libraries;
            for (auto& [path, mark] : loaded())
                libraries.push_back({path, mark});
            return libraries;
        };
    std::exit(kvRecovery::runLauncher(program, args, {}, policy));
}

void appRecoveryCtl::reportWindowUp() {
    if (windowReported().exchange(true))
        return;
    platform::reportToParent(launcherChannel().load(), platform::childReport_t::windowUp);
    // An exit hook (one naming the extension library that called exit) runs
    // before the destructors of the statics the window made.
    platform::renewExitHook();
}

void appRecoveryCtl::reportEndAsked() {
    g_endAsked.store(true);
    platform::reportToParent(launcherChannel().load(), platform::childReport_t::endAsked);
}

bool appRecoveryCtl::endWasAsked() {
    return g_endAsked.load();
}

void appRecoveryCtl::reportFaultPlace(bool inProgram) {
    platform::reportToParent(launcherChannel().load(), inProgram ? platform::childReport_t::faultInProgram
                                                                 : platform::childReport_t::faultInSystemLibrary);
}

void appRecoveryCtl::reportKillFromOutside(int signo) {
    platform::reportToParent(launcherChannel().load(), platform::childReport_t::killedFromOutside, signo);
}

void appRecoveryCtl::exitForRecovery() {
    std::fflush(nullptr);
    kvLog::drainStandardStreams();
    std::_Exit(kRecoveryExitCode);
}

void appRecoveryCtl::exitAfterStuckShutdown() {
    std::fflush(nullptr);
    kvLog::drainStandardStreams();
    std::_Exit(kStuckShutdownExitCode);
}

std::string appRecoveryCtl::lastRunEnd() {
    return storedLastRunEnd();
}
