#include "debugging/recovery/launcher.h"

#include "debugging/logControl/processLogger.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "utilities/pathUtils.h"

#include <cstdio>
#include <deque>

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
    int avoidedFailures = 0;
    for (;;) {
        bool windowUp = false;
        const int code = runProcess(childArguments(programPath, args, mode), &windowUp);
        // Whatever the code of a start that failed so (its recovery files saved or not).
        if (code > 0 && !windowUp && policy.nextStartAvoidsFailure && avoidedFailures < policy.maxAvoidedFailures &&
            policy.nextStartAvoidsFailure()) {
            ++avoidedFailures;
            KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr)
                << "Application failed before its window came up in a part the next start leaves out (exit code "
                << code << "); starting again";
            continue;
        }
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
