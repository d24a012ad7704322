#include "debugging/recovery/launcher.h"

#include "logControl/processLogger.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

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

platform::childEnd_t runProcess(const std::vector<std::string>& argv, bool* windowUp,
                                const std::string& lastRunEnd) {
    platform::readySignal ready;
    std::vector<std::string> environment;
    if (!lastRunEnd.empty())
        environment.push_back(std::string(kLastRunEndVariable) + "=" + lastRunEnd);
    const platform::childEnd_t end = platform::runChildAndWait(argv, &ready, environment);
    if (windowUp != nullptr)
        *windowUp = ready.raised();
    return end;
}

namespace {

// One line on the launcher's terminal, for whoever watches the station (its
// standard error: the console or the system journal).
void tell(FILE* terminal, const std::string& programPath, const std::string& text) {
    if (terminal == nullptr)
        return;
    std::fprintf(terminal, "%s: %s\n", kvUtils::fileNameOfPath(programPath).c_str(), text.c_str());
    std::fflush(terminal);
}

} // namespace

int runLauncher(const std::string& programPath, const std::vector<std::string>& args,
                const std::string& lockFolder, const launchPolicy_t& policy, FILE* terminal) {
    runLock lock;
    if (!lock.acquire(lockFolder)) {
        KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr) << "Can not open locking file";
        return 0;
    }
    std::deque<uint64_t> restarts; // ticks of recent restarts after a crash
    const char* mode = nullptr;
    std::string lastRunEnd; // handed to the next start
    int avoidedFailures = 0;
    for (;;) {
        bool windowUp = false;
        const platform::childEnd_t end =
            runProcess(childArguments(programPath, args, mode), &windowUp, lastRunEnd);
        // Its log names the stuck task; what the next start needs is saved.
        if (end.code == kStuckShutdownExitCode)
            return 0;
        // The crash handler ends a process with 128 + the fault's signal: a death by that signal.
        const int signal = end.signal != 0 ? end.signal
                           : end.code > 128 && platform::isCrashSignal(end.code - 128) ? end.code - 128
                                                                                        : 0;
        // A start that failed before its window (its recovery files saved or
        // not, killed or not) where the next start avoids the failure itself.
        const bool asked = end.requested != 0 || (signal != 0 && platform::isTerminationSignal(signal));
        if (end.code > 0 && !asked && !windowUp && policy.nextStartAvoidsFailure &&
            avoidedFailures < policy.maxAvoidedFailures && policy.nextStartAvoidsFailure()) {
            ++avoidedFailures;
            KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr)
                << "Application failed before its window came up in a part the next start leaves out (exit code "
                << end.code << "); starting again";
            lastRunEnd = "the start before failed before its window came up (exit code " +
                         kvUtils::integerText(end.code) + ") in a part this start leaves out; started again";
            tell(terminal, programPath, lastRunEnd);
            continue;
        }
        // A signal that the launcher passed on, or one that asks for the end,
        // ended the run as asked, however the process took it.
        const bool killed = signal != 0 && !asked;
        if (end.code != kRecoveryExitCode && !killed)
            return end.code < 0 ? kNotStartedExitCode : end.code;
        const std::string how =
            !killed                ? "ended for recovery (exit code " + kvUtils::integerText(end.code) + ")"
            : end.signal != 0      ? "was killed by " + platform::signalName(signal)
                                   : "ended after a fault (" + platform::signalName(signal) + ", exit code " +
                                    kvUtils::integerText(end.code) + ")";
        std::string ended = "the application process " + how;
        if (!windowUp) {
            if (mode != kRecoveryArg) {
                KVLOG_AT(detail::logGroup(), ::kvLog::error, nullptr)
                    << "Application failed before its window came up; not restarted";
                tell(terminal, programPath,
                     "the program failed during its start, before its window came up (" +
                         (killed ? "killed by " + platform::signalName(signal)
                                 : "exit code " + kvUtils::integerText(end.code)) +
                         "), and is not restarted; its error log in zmLogs/ tells why");
                return end.code;
            }
            // The restore is what a recovery start does before its window: a
            // fault there is the restore's. A kill from outside (the
            // out-of-memory killer's SIGKILL) says nothing of it.
            if (!killed || platform::isCrashSignal(signal)) {
                KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr)
                    << "Recovery start failed before its window came up; starting without recovery";
                lastRunEnd =
                    "the recovery start " + how + " before its window came up; started without recovery";
                tell(terminal, programPath, lastRunEnd);
                mode = kSkipRecoveryArg;
                continue;
            }
            ended = "the recovery start " + how + " before its window came up";
        }

        const uint64_t now = policy.ticks();
        while (!restarts.empty() && now - restarts.front() >= policy.windowMs)
            restarts.pop_front();
        const auto recent = static_cast<int>(restarts.size());
        const std::string within = " within " + kvUtils::integerText(policy.windowMs / 60000) + " min";
        // A flight that restores is never dropped for restarts that come too
        // often: they come slower.
        uint64_t waitMs = 0;
        if (recent >= policy.maxRestarts) {
            waitMs = policy.backOffMs;
            for (int i = policy.maxRestarts; i < recent && waitMs < policy.maxBackOffMs; ++i)
                waitMs *= 2;
            waitMs = std::min(waitMs, policy.maxBackOffMs);
        }
        mode = kRecoveryArg;
        lastRunEnd = ended + "; restart " + kvUtils::integerText(recent + 1) + within + ", in recovery mode";
        if (waitMs > 0)
            lastRunEnd += ", after a wait of " + kvUtils::integerText(waitMs / 1000) + " s";
        KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr) << "Restart: " << lastRunEnd;
        tell(terminal, programPath, lastRunEnd);
        if (waitMs > 0) {
            if (policy.wait)
                policy.wait(waitMs);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
        restarts.push_back(now);
    }
}

} // namespace kvRecovery
