#include "debugging/recovery/launcher.h"

#include "logControl/processLogger.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <optional>
#include <utility>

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

platform::childEnd_t runProcess(const std::vector<std::string>& argv, runReports_t& reports,
                                const std::string& lastRunEnd, uint64_t stopBoundMs,
                                std::function<int64_t()> clockMs) {
    platform::readySignal ready(std::move(clockMs));
    std::vector<std::string> environment;
    if (!lastRunEnd.empty())
        environment.push_back(std::string(kLastRunEndVariable) + "=" + lastRunEnd);
    const platform::childEnd_t end = platform::runChildAndWait(argv, &ready, environment, stopBoundMs);
    reports.windowUp = ready.raised();
    reports.endAsked = ready.endAsked();
    reports.faultPlace = ready.faultPlace();
    reports.outsideSignal = ready.outsideSignal();
    return end;
}

std::string takeLauncherOptions(std::vector<std::string>& args, launchPolicy_t& policy) {
    std::string note;
    for (size_t i = 0; i < args.size();) {
        if (args[i] != kUnnamedDeathWindowArg) {
            ++i;
            continue;
        }
        const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
        size_t used = 0;
        const std::optional<int64_t> seconds = kvUtils::parseInteger(value, 10, &used);
        if (seconds && used == value.size() && *seconds >= 1 && *seconds <= kMaxUnnamedDeathWindowSeconds)
            policy.unnamedDeathWindowMs = uint64_t(*seconds) * 1000;
        else
            note = std::string(kUnnamedDeathWindowArg) + " \"" + value + "\" is no number of seconds from 1 to " +
                   kvUtils::integerText(kMaxUnnamedDeathWindowSeconds) + "; " +
                   kvUtils::integerText(policy.unnamedDeathWindowMs / 1000) + " s used";
        args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(std::min(i + 2, args.size())));
    }
    return note;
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

// The same with what the process said of its fault before its end.
std::string howItEnded(const platform::childEnd_t& end, int faultSignal, const runReports_t& reports) {
    switch (reports.faultPlace) {
    case platform::childReport_t::killedFromOutside:
        // The crash handler's 128 + n is no fault here.
        return "was sent " + platform::signalName(reports.outsideSignal) +
               " by another process (a kill from outside, which its error log names) and " +
               (faultSignal != 0 ? "ended with exit code " + kvUtils::integerText(end.code) : howItEnded(end, 0));
    default:
        return howItEnded(end, faultSignal);
    }
}

// Where the process's error log places its fault, said after how it ended
// and when: "; its error log places …", or nothing.
std::string placeText(const runReports_t& reports) {
    switch (reports.faultPlace) {
    case platform::childReport_t::faultInProgram:
        return "; its error log places the fault in the program's code";
    case platform::childReport_t::faultInSystemLibrary:
        return "; its error log places the fault in a system library's code";
    default:
        return "";
    }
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

namespace {

// What the launcher carries from one start to the next.
struct launcherState_t {
    std::deque<uint64_t> restarts; // ticks of recent restarts after a crash
    const char* mode = nullptr;
    std::string lastRunEnd; // handed to the next start
    int avoidedFailures = 0;
    int faultedRestores = 0; // restored starts in a row that faulted after their window
    int unnamedDeaths = 0;   // deaths in a row soon after their window that nothing named
    bool leaveOutExtensions = false;
};

// One run of the application process and how the launcher takes its end.
struct runOutcome_t {
    platform::childEnd_t end;
    runReports_t reports;
    std::string how;   // howItEnded
    std::string place; // placeText
    // Nobody asked for the end: a death. A kill from outside (SIGKILL, SIGTERM
    // and the like, or a fault signal another process sent, as its error log
    // names) says nothing of the program's state; a fault signal, the crash
    // handler's exit or an end for recovery does.
    bool outsideKill = false;
    bool fault = false;
};

runOutcome_t runOnce(const std::string& programPath, const std::vector<std::string>& args,
                     const launchPolicy_t& policy, launcherState_t& state) {
    runOutcome_t run;
    run.end = runProcess(
        childArguments(programPath, args, state.mode, state.leaveOutExtensions ? kLeaveOutExtensionsArg : nullptr),
        run.reports, state.lastRunEnd, policy.stopBoundMs + policy.stopMarginMs, policy.runClockMs);
    // That start marked them: the marks keep them out from here.
    state.leaveOutExtensions = false;
    const platform::childEnd_t& end = run.end;
    // The crash handler ends a process with 128 + the fault's signal: a death by that signal.
    const int signal = end.signal != 0 ? end.signal
                       : end.code > 128 && platform::isCrashSignal(end.code - 128) ? end.code - 128
                                                                                    : 0;
    run.how = howItEnded(end, end.signal == 0 ? signal : 0, run.reports);
    run.place = placeText(run.reports);
    run.outsideKill = (end.signal != 0 && !platform::isCrashSignal(end.signal)) ||
                      run.reports.faultPlace == platform::childReport_t::killedFromOutside;
    run.fault = !run.outsideKill && ((signal != 0 && platform::isCrashSignal(signal)) ||
                                     end.code == kRecoveryExitCode || end.code == kRecoveryFailedExitCode);
    return run;
}

// An end that ends the launcher (its exit code), or none: a death or a failed start.
std::optional<int> launcherEnd(const runOutcome_t& run, const std::string& programPath,
                               const launchPolicy_t& policy, FILE* terminal) {
    const platform::childEnd_t& end = run.end;
    if (end.killedAfterBound) {
        tell(terminal, programPath,
             "the application process did not end within " + durationText(policy.stopBoundMs + policy.stopMarginMs) +
                 " of the termination request and was killed by SIGKILL");
        return 0;
    }
    // After a request, exit code 37 is a shut-down that gave up on a stuck
    // worker: its log names the stuck task, what the next start needs is
    // saved. Without one it is a death like any other.
    if (end.requested != 0 || run.reports.endAsked) {
        if (end.code != 0 && end.code != kStuckShutdownExitCode)
            tell(terminal, programPath, "the application process, asked to end, " + run.how + run.place);
        return 0;
    }
    if (end.code < 0 && end.signal == 0) {
        tell(terminal, programPath, notStartedText(programPath, end));
        return kNotStartedExitCode;
    }
    return std::nullopt;
}

// A start that failed before its window where the next start avoids the
// failure itself (its recovery files saved or not): true when it is repeated.
bool repeatedForAnAvoidedFailure(const runOutcome_t& run, const std::string& programPath,
                                 const launchPolicy_t& policy, launcherState_t& state, FILE* terminal) {
    // "In a row": a start that reached its window ends the row.
    if (run.reports.windowUp)
        state.avoidedFailures = 0;
    if (run.reports.windowUp || !policy.nextStartAvoidsFailure ||
        state.avoidedFailures >= policy.maxAvoidedFailures || !policy.nextStartAvoidsFailure())
        return false;
    ++state.avoidedFailures;
    state.unnamedDeaths = 0;
    KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr)
        << "Application failed before its window came up in a part the next start leaves out (" << run.how
        << "); starting again";
    state.lastRunEnd =
        "the start before " + run.how + " before its window came up, in a part this start leaves out; started again";
    tell(terminal, programPath, state.lastRunEnd);
    return true;
}

// What comes of a start that died before its window came up.
enum class failedStart_t { endTheLauncher, startAgain, restart };

// A first start that failed is not repeated (the launcher ends with *code);
// the restore is what a recovery start does before its window: however it
// ended there, the restore is to blame, and one start without recovery
// follows. A kill from outside (the out-of-memory killer's SIGKILL) says
// nothing of it: restarted as a death.
failedStart_t beforeTheWindow(const runOutcome_t& run, const std::string& programPath, launcherState_t& state,
                              FILE* terminal, int& code) {
    const platform::childEnd_t& end = run.end;
    if (state.mode != kRecoveryArg) {
        KVLOG_AT(detail::logGroup(), ::kvLog::error, nullptr)
            << "Application failed before its window came up; not restarted";
        code = end.code;
        // The program has said on the terminal, in its one line, why it could not start.
        if (end.code != kStartFailedExitCode)
            tell(terminal, programPath,
                 "the program failed during its start, before its window came up (the application process " +
                     run.how + run.place + "), and is not restarted; its error log in zmLogs/ tells why");
        return failedStart_t::endTheLauncher;
    }
    if (run.outsideKill)
        return failedStart_t::restart;
    KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr)
        << "Recovery start failed before its window came up; starting without recovery";
    // Before its window a recovery start is the restore's: where the fault
    // lay adds nothing to that.
    state.lastRunEnd = "the recovery start " + run.how + " before its window came up; started without recovery";
    tell(terminal, programPath, state.lastRunEnd);
    state.mode = kSkipRecoveryArg;
    state.faultedRestores = 0;
    state.unnamedDeaths = 0;
    return failedStart_t::startAgain;
}

// What nothing names (a library's _exit, a library that hides what it did)
// but kills the program soon after its window again and again is taken for an
// extension library's doing: the libraries the next start leaves out, none
// while the row goes on. A death whose error log places its fault (in an
// extension library, the program's code or a system library) is named.
std::vector<leftOutLibrary_t> unnamedDeathsNet(const runOutcome_t& run, const launchPolicy_t& policy,
                                               launcherState_t& state) {
    std::vector<leftOutLibrary_t> leftOut;
    if (!run.reports.windowUp || run.outsideKill)
        return leftOut;
    const bool placed = run.reports.faultPlace == platform::childReport_t::faultInProgram ||
                        run.reports.faultPlace == platform::childReport_t::faultInSystemLibrary;
    const bool named = placed || (policy.deathNamed && policy.deathNamed());
    const int64_t afterWindowMs = run.end.afterReadyMs;
    if (!named && afterWindowMs >= 0 && uint64_t(afterWindowMs) < policy.unnamedDeathWindowMs)
        ++state.unnamedDeaths;
    else
        state.unnamedDeaths = 0;
    if (state.unnamedDeaths >= policy.maxUnnamedDeaths) {
        state.unnamedDeaths = 0;
        if (policy.loadedLibraries)
            leftOut = policy.loadedLibraries();
        state.leaveOutExtensions = !leftOut.empty();
    }
    return leftOut;
}

// A restored flight whose state faults the program after its window would be
// restored for ever: after a few faults in a row it is set aside. True when
// the next start sets it aside.
bool restoredFlightNet(const runOutcome_t& run, const launchPolicy_t& policy, launcherState_t& state) {
    if (state.mode == kRecoveryArg && run.reports.windowUp && run.fault)
        ++state.faultedRestores;
    else if (!run.outsideKill)
        state.faultedRestores = 0;
    return state.faultedRestores >= policy.maxFaultedRestores;
}

// Restarts that come too often are not given up: they come slower. The wait
// before this one; the restart is counted.
uint64_t restartWait(const launchPolicy_t& policy, launcherState_t& state, int& recent) {
    const uint64_t now = policy.ticks();
    while (!state.restarts.empty() && now - state.restarts.front() >= policy.windowMs)
        state.restarts.pop_front();
    recent = static_cast<int>(state.restarts.size());
    state.restarts.push_back(now);
    uint64_t waitMs = 0;
    if (recent >= policy.maxRestarts) {
        waitMs = policy.backOffMs;
        for (int i = policy.maxRestarts; i < recent && waitMs < policy.maxBackOffMs; ++i)
            waitMs *= 2;
        waitMs = std::min(waitMs, policy.maxBackOffMs);
    }
    return waitMs;
}

// The restart after a death: its mode, its line on the terminal and in the
// next start's log, and the wait before it. True when a termination request
// came during the wait.
bool restartAfterDeath(std::string ended, const std::vector<leftOutLibrary_t>& leftOut, bool setAside,
                       const std::string& programPath, const launchPolicy_t& policy, launcherState_t& state,
                       platform::terminationHold& hold, FILE* terminal) {
    int recent = 0;
    const uint64_t waitMs = restartWait(policy, state, recent);
    const std::string within = " within " + kvUtils::integerText(policy.windowMs / 60000) + " min";
    if (state.leaveOutExtensions)
        ended += "; the program died " + kvUtils::integerText(policy.maxUnnamedDeaths) + " times in a row within " +
                 minutesText(policy.unnamedDeathWindowMs) +
                 " of its window and nothing named the cause, so the next start leaves out every extension "
                 "library it loaded: " +
                 leftOutText(leftOut);
    if (setAside) {
        state.mode = kSkipFaultedRecoveryArg;
        state.faultedRestores = 0;
        state.lastRunEnd = ended + "; the restored flight ended the program after its window " +
                           kvUtils::integerText(policy.maxFaultedRestores) +
                           " times in a row, so its recovery files are set aside; restart " +
                           kvUtils::integerText(recent + 1) + within + ", without recovery";
    } else {
        state.mode = kRecoveryArg;
        state.lastRunEnd = ended + "; restart " + kvUtils::integerText(recent + 1) + within + ", in recovery mode";
    }
    if (waitMs > 0)
        state.lastRunEnd += ", after a wait of " + kvUtils::integerText(waitMs / 1000) + " s";
    KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr) << "Restart: " << state.lastRunEnd;
    tell(terminal, programPath, state.lastRunEnd);
    if (waitMs == 0)
        return false;
    return policy.wait ? policy.wait(waitMs) : hold.takeRequest(waitMs) != 0;
}

} // namespace

int runLauncher(const std::string& programPath, const std::vector<std::string>& launcherArgs,
                const std::string& lockFolder, const launchPolicy_t& givenPolicy, FILE* terminal) {
    platform::defaultChildEndSignal();
    runLock lock;
    if (!lock.acquire(lockFolder)) {
        KVLOG_AT(detail::logGroup(), ::kvLog::warning, nullptr) << "Can not open locking file";
        return 0;
    }
    launchPolicy_t policy = givenPolicy;
    std::vector<std::string> args = launcherArgs;
    if (const std::string note = takeLauncherOptions(args, policy); !note.empty())
        tell(terminal, programPath, note);
    // A termination request between two starts or during a wait ends the
    // launcher with 0 instead of killing it; while a process runs it is passed on.
    platform::terminationHold hold;
    launcherState_t state;
    for (;;) {
        if (hold.takeRequest(0) != 0)
            return 0;
        const runOutcome_t run = runOnce(programPath, args, policy, state);
        if (const std::optional<int> code = launcherEnd(run, programPath, policy, terminal))
            return *code;
        if (repeatedForAnAvoidedFailure(run, programPath, policy, state, terminal))
            continue;
        std::string ended = "the application process " + run.how + run.place;
        if (!run.reports.windowUp) {
            int code = 0;
            const failedStart_t next = beforeTheWindow(run, programPath, state, terminal, code);
            if (next == failedStart_t::endTheLauncher)
                return code;
            if (next == failedStart_t::startAgain)
                continue;
            ended = "the recovery start " + run.how + " before its window came up";
        }
        const std::vector<leftOutLibrary_t> leftOut = unnamedDeathsNet(run, policy, state);
        const bool setAside = restoredFlightNet(run, policy, state);
        if (restartAfterDeath(ended, leftOut, setAside, programPath, policy, state, hold, terminal))
            return 0;
    }
}

} // namespace kvRecovery
