#include "debugging/recovery/launcher.h"

#include "debugging/logControl/processLogger.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "utilities/pathUtils.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace kvRecovery {

bool runLock::acquire(const std::string& folder) {
    return lock_.acquire(kvUtils::withTrailingBackslash(folder) + kLockFileName);
}

std::vector<std::string> childArguments(const std::string& programPath, const std::vector<std::string>& args,
                                        const char* modeArg) {
    std::vector<std::string> out{programPath, kRunAppArg};
    for (const auto& a : args)
        if (a != kRunAppArg)
            out.push_back(a);
    if (modeArg != nullptr)
        out.emplace_back(modeArg);
    return out;
}

int runProcess(const std::vector<std::string>& argv, bool* windowUp) {
    platform::readySignal ready;
    const int code = platform::runProcessAndWait(argv, &ready);
    if (windowUp != nullptr)
        *windowUp = ready.raised();
    return code;
}

int runLauncher(const std::string& programPath, const std::vector<std::string>& args,
                const std::string& lockFolder, const launchPolicy_t& policy, FILE* terminal) {
    runLock lock;
    if (!lock.acquire(lockFolder)) {
        KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr) << "Can not open locking file";
        return 0;
    }
    std::deque<uint64_t> restarts; // ticks of recent restarts after exit code 35
    const char* mode = nullptr;
    for (;;) {
        bool windowUp = false;
        const int code = runProcess(childArguments(programPath, args, mode), &windowUp);
        if (code != kRecoveryExitCode)
            return code < 0 ? kNotStartedExitCode : code;
        if (!windowUp) {
            if (mode == kRecoveryArg) {
                // The restore is what a recovery start does before its window.
                KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr)
                    << "Recovery start failed before its window came up; starting without recovery";
                mode = kSkipRecoveryArg;
                continue;
            }
            KVLOG_AT(detail::logGroup(), ::kvLog::error, nullptr)
                << "Application failed before its window came up; not restarted";
            if (terminal != nullptr) {
                std::fprintf(terminal,
                             "%s: the program failed during its start, before its window came up "
                             "(exit code %d), and is not restarted; its error log in zmLogs/ tells why\n",
                             kvUtils::fileNameOfPath(programPath).c_str(), code);
                std::fflush(terminal);
            }
            return code;
        }

        const uint64_t now = policy.ticks();
        while (!restarts.empty() && now - restarts.front() >= policy.windowMs)
            restarts.pop_front();
        const auto recent = static_cast<int>(restarts.size());
        if (recent < policy.maxRestarts) {
            mode = kRecoveryArg;
        } else if (recent == policy.maxRestarts) {
            // The restore itself seems to crash the start: run once without it,
            // the recovery files set aside by the application.
            KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr)
                << "Application restarted " << recent << " times for recovery; starting without recovery";
            mode = kSkipRecoveryArg;
        } else {
            KVLOG_AT(detail::logGroup(), ::kvLog::error, nullptr)
                << "Application keeps ending for recovery; launcher gives up";
            return code;
        }
        restarts.push_back(now);
    }
}

} // namespace kvRecovery

namespace {

std::mutex& programPathMutex() {
    static std::mutex m;
    return m;
}

std::string& storedProgramPath() {
    static std::string path;
    return path;
}

// The application process's end of the launcher's "window up" signal; -1 once raised or when none.
std::atomic<int>& windowUpSignal() {
    static std::atomic<int> fd{-1};
    return fd;
}

} // namespace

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
        windowUpSignal().store(platform::takeReadySignal());
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], kvRecovery::kRecoveryArg) == 0)
                setRecoveryMode(true);
            if (std::strcmp(argv[i], kvRecovery::kSkipRecoveryArg) == 0)
                setSkipRecovery(true);
        }
        return;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::string program = getProgramPath();
    if (program.empty() && argc > 0)
        program = argv[0];
    std::exit(kvRecovery::runLauncher(program, args, {}));
}

void appRecoveryCtl::reportWindowUp() {
    platform::raiseReadySignal(windowUpSignal().exchange(-1));
}

void appRecoveryCtl::exitForRecovery() {
    std::fflush(nullptr);
    std::_Exit(kRecoveryExitCode);
}
