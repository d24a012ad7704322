#include "debugging/recovery/launcher.h"

#include "logControl/processLogger.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"

#include <algorithm>
#include <cstdio>
#include <deque>

namespace kvRecovery {

bool runLock::acquire(const std::string& folder) {
    return lock_.acquire(kvUtils::withTrailingBackslash(folder) + kLockFileName);
}

std::vector<std::string> childArguments(const std::string& programPath, const std::vector<std::string>& args,
                                        const char* modeArg, const char* extraArg) {
    std::vector<std::string> out{programPath, kRunAppArg};
    for (const auto& a : args)
        if (a != kRunAppArg)
            out.push_back(a);
    if (modeArg != nullptr)
        out.emplace_back(modeArg);
    if (extraArg != nullptr)
        out.emplace_back(extraArg);
    return out;
}

platform::childEnd_t runProcess(const std::vector<std::string>& argv, bool* windowUp,
                                const std::string& lastRunEnd, bool* endAsked, uint64_t stopBoundMs) {
    platform::readySignal ready;
    std::vector<std::string> environment;
    if (!lastRunEnd.empty())
        environment.push_back(std::string(kLastRunEndVariable) + "=" + lastRunEnd);
    const platform::childEnd_t end = platform::runChildAndWait(argv, &ready, environment, stopBoundMs);
    if (windowUp != nullptr)
        *windowUp = ready.raised();
    if (endAsked != nullptr)
        *endAsked = ready.endAsked();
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

// "90 s"; "600 ms" for a bound that is no whole number of seconds.
std::string durationText(uint64_t ms) {
    return ms % 1000 == 0 ? kvUtils::integerText(ms / 1000) + " s" : kvUtils::integerText(ms) + " ms";
}

// How a process ended, as its end is named to the operator and the next start.
std::string howItEnded(const platform::childEnd_t& end, int faultSignal) {
    const std::string code = kvUtils::integerText(end.code);
    if (end.signal != 0)
        return "was killed by " + platform::signalName(end.signal);
    if (faultSignal != 0)
        return "ended after a fault (" + platform::signalName(faultSignal) + ", exit code " + code + ")";
    if (end.code == kRecoveryExitCode)
        return "ended for recovery (exit code " + code + ")";
    if (end.code == kRecoveryFailedExitCode)
        return "ended after a fault whose recovery data could not all be saved (exit code " + code + ")";
    if (end.code == kLibraryExitExitCode)
        return "was ended by an extension library's call of exit, which its error log names (exit code " + code +
               ")";
    return "ended with exit code " + code + " without being asked to";
}

// "2 min"; "90 s" for a time that is no whole number of minutes.
std::string minutesText(uint64_t ms) {
    return ms % 60000 == 0 ? kvUtils::integerText(ms / 60000) + " min" : durationText(ms);
}

// Why the application process could not be started or waited for.
std::string notStartedText(const std::string& programPath, const platform::childEnd_t& end) {
    if (end.startError != 0)
        return "the program could not be started: " + programPath + ": " + platform::systemErrorText(end.startError);
    if (end.waitError != 0)
        return "the end of the application process could not be waited for: " +
               platform::systemErrorText(end.waitError);
    return "the program could not be started: " + programPath;
}

// What the next start leaves out, and how each comes back.
std::string leftOutText(const std::vector<leftOutLibrary_t>& libraries) {
    std::string text;
    for (const auto& library : libraries)
        text += (text.empty() ? "" : ", ") + library.path + " (remove " + library.mark + " to load it again)";
    return text;
}

} // namespace

int runLauncher(const std::string& programPath, const std::vector<std::string>& args,
                const std::string& lockFolder, const launchPolicy_t& policy, FILE* terminal) {
    platform::defaultChildEndSignal();
    runLock lock;
    if (!lock.acquire(lockFolder)) {
        KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr) << "Can not open locking file";
        return 0;
    }
    // A termination request between two starts or during a wait ends the
    // launcher with 0 instead of killing it; while a process runs it is passed on.
    platform::terminationHold hold;
    std::deque<uint64_t> restarts; // ticks of recent restarts after a crash
    const char* mode = nullptr;
    std::string lastRunEnd; // handed to the next start
    int avoidedFailures = 0;
    int faultedRestores = 0; // restored starts in a row that faulted after their window
    int unnamedDeaths = 0;   // deaths in a row soon after their window that nothing named
    bool leaveOutExtensions = false;
    for (;;) {
        if (hold.takeRequest(0) != 0)
            return 0;
        bool windowUp = false;
        bool endAsked = false;
        const platform::childEnd_t end =
            runProcess(childArguments(programPath, args, mode, leaveOutExtensions ? kLeaveOutExtensionsArg : nullptr),
                       &windowUp, lastRunEnd, &endAsked, policy.stopBoundMs + policy.stopMarginMs);
        // That start marked them: the marks keep them out from here.
        leaveOutExtensions = false;
        // The crash handler ends a process with 128 + the fault's signal: a death by that signal.
        const int signal = end.signal != 0 ? end.signal
                           : end.code > 128 && platform::isCrashSignal(end.code - 128) ? end.code - 128
                                                                                        : 0;
        const std::string how = howItEnded(end, end.signal == 0 ? signal : 0);
        if (end.killedAfterBound) {
            tell(terminal, programPath,
                 "the application process did not end within " +
                     durationText(policy.stopBoundMs + policy.stopMarginMs) +
                     " of the termination request and was killed by SIGKILL");
            return 0;
        }
        // After a request, exit code 37 is a shut-down that gave up on a stuck
        // worker: its log names the stuck task, what the next start needs is
        // saved. Without one it is a death like any other.
        if (end.requested != 0 || endAsked) {
            if (end.code != 0 && end.code != kStuckShutdownExitCode)
                tell(terminal, programPath, "the application process, asked to end, " + how);
            return 0;
        }
        if (end.code < 0 && end.signal == 0) {
            tell(terminal, programPath, notStartedText(programPath, end));
            return kNotStartedExitCode;
        }
        // Nobody asked for this end: a death. A kill from outside (SIGKILL,
        // SIGTERM and the like) says nothing of the program's state; a fault
        // signal, the crash handler's exit or an end for recovery does.
        const bool outsideKill = end.signal != 0 && !platform::isCrashSignal(end.signal);
        const bool fault = (signal != 0 && platform::isCrashSignal(signal)) ||
                           end.code == kRecoveryExitCode || end.code == kRecoveryFailedExitCode;
        // "In a row": a start that reached its window ends the row.
        if (windowUp)
            avoidedFailures = 0;
        if (!windowUp && policy.nextStartAvoidsFailure && avoidedFailures < policy.maxAvoidedFailures &&
            policy.nextStartAvoidsFailure()) {
            // A start that failed before its window where the next start
            // avoids the failure itself (its recovery files saved or not).
            ++avoidedFailures;
            unnamedDeaths = 0;
            KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr)
                << "Application failed before its window came up in a part the next start leaves out (" << how
                << "); starting again";
            lastRunEnd = "the start before " + how +
                         " before its window came up, in a part this start leaves out; started again";
            tell(terminal, programPath, lastRunEnd);
            continue;
        }
        std::string ended = "the application process " + how;
        if (!windowUp) {
            if (mode != kRecoveryArg) {
                KVLOG_AT(detail::logGroup(), ::kvLog::error, nullptr)
                    << "Application failed before its window came up; not restarted";
                // The program has said on the terminal, in its one line, why it could not start.
                if (end.code == kStartFailedExitCode)
                    return end.code;
                tell(terminal, programPath,
                     "the program failed during its start, before its window came up (the application process " +
                         how + "), and is not restarted; its error log in zmLogs/ tells why");
                return end.code;
            }
            // The restore is what a recovery start does before its window:
            // however it ended there, the restore is to blame. A kill from
            // outside (the out-of-memory killer's SIGKILL) says nothing of it.
            if (!outsideKill) {
                KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr)
                    << "Recovery start failed before its window came up; starting without recovery";
                lastRunEnd =
                    "the recovery start " + how + " before its window came up; started without recovery";
                tell(terminal, programPath, lastRunEnd);
                mode = kSkipRecoveryArg;
                faultedRestores = 0;
                unnamedDeaths = 0;
                continue;
            }
            ended = "the recovery start " + how + " before its window came up";
        }

        // What nothing names (a library's _exit, a library that hides what it
        // did) but kills the program soon after its window again and again is
        // taken for an extension library's doing: the next start leaves out
        // every one the last run loaded.
        std::vector<leftOutLibrary_t> leftOut;
        if (windowUp && !outsideKill) {
            const bool named = policy.deathNamed && policy.deathNamed();
            if (!named && end.afterReadyMs >= 0 && uint64_t(end.afterReadyMs) < policy.unnamedDeathWindowMs)
                ++unnamedDeaths;
            else
                unnamedDeaths = 0;
            if (unnamedDeaths >= policy.maxUnnamedDeaths) {
                unnamedDeaths = 0;
                if (policy.loadedLibraries)
                    leftOut = policy.loadedLibraries();
                leaveOutExtensions = !leftOut.empty();
            }
        }

        // A restored flight whose state faults the program after its window
        // would be restored for ever: after a few faults in a row it is set aside.
        if (mode == kRecoveryArg && windowUp && fault)
            ++faultedRestores;
        else if (!outsideKill)
            faultedRestores = 0;
        const bool setAside = faultedRestores >= policy.maxFaultedRestores;

        const uint64_t now = policy.ticks();
        while (!restarts.empty() && now - restarts.front() >= policy.windowMs)
            restarts.pop_front();
        const auto recent = static_cast<int>(restarts.size());
        const std::string within = " within " + kvUtils::integerText(policy.windowMs / 60000) + " min";
        // Restarts that come too often are not given up: they come slower.
        uint64_t waitMs = 0;
        if (recent >= policy.maxRestarts) {
            waitMs = policy.backOffMs;
            for (int i = policy.maxRestarts; i < recent && waitMs < policy.maxBackOffMs; ++i)
                waitMs *= 2;
            waitMs = std::min(waitMs, policy.maxBackOffMs);
        }
        if (leaveOutExtensions)
            ended += "; the program died " + kvUtils::integerText(policy.maxUnnamedDeaths) +
                     " times in a row within " + minutesText(policy.unnamedDeathWindowMs) +
                     " of its window and nothing named the cause, so the next start leaves out every extension "
                     "library it loaded: " +
                     leftOutText(leftOut);
        if (setAside) {
            mode = kSkipFaultedRecoveryArg;
            faultedRestores = 0;
            lastRunEnd = ended + "; the restored flight ended the program after its window " +
                         kvUtils::integerText(policy.maxFaultedRestores) +
                         " times in a row, so its recovery files are set aside; restart " +
                         kvUtils::integerText(recent + 1) + within + ", without recovery";
        } else {
            mode = kRecoveryArg;
            lastRunEnd =
                ended + "; restart " + kvUtils::integerText(recent + 1) + within + ", in recovery mode";
        }
        if (waitMs > 0)
            lastRunEnd += ", after a wait of " + kvUtils::integerText(waitMs / 1000) + " s";
        KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr) << "Restart: " << lastRunEnd;
        tell(terminal, programPath, lastRunEnd);
        if (waitMs > 0) {
            const bool terminated = policy.wait ? policy.wait(waitMs) : hold.takeRequest(waitMs) != 0;
            if (terminated)
                return 0;
        }
        restarts.push_back(now);
    }
}

} // namespace kvRecovery
