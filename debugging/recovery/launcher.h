#pragma once
// The launcher: the process the user starts holds the lock file "run.lock",
// runs the program again as the application process ("--run-app") and starts
// it again whenever it ends without anybody asking for the end. The
// application process tells the launcher when its window is up (the logon
// dialog while logon is on, else the main window) and when its end was asked
// for (the operator quit, or a termination signal it took); a termination
// request to the launcher (SIGTERM, SIGINT, SIGHUP), passed on to the
// application process, is asked for too. Only such an end ends the launcher,
// with 0; a process that does not end within the shut-down bound and a margin
// after a request the launcher passed on is killed with SIGKILL. Every other
// end, whatever its exit code or signal, is a death and is restarted in
// recovery mode ("--recovery" last), which restores from the recovery files
// where there are any. Exit code 37 (a shut-down that gave up on a stuck
// worker) ends the launcher only after such a request, as any other code.
// A process that dies before its window came up failed to start: starting it
// again would fail the same way, so it is not repeated, with these
// exceptions. A recovery start that died before its window failed to restore
// (however it ended): one start without recovery follows, which sets the
// recovery files aside and names them. A recovery start killed from outside
// before its window (SIGKILL, SIGTERM) is started again in recovery mode: a
// kill says nothing of the restore. A start whose failure the next start
// avoids by itself, as the policy tells, is repeated a bounded number of
// times in a row; a start that reaches its window begins the count again. A restored flight that faults the program after its window a few
// times in a row (a fault signal, the crash handler's exit, an end for
// recovery; kills from outside do not count) is set aside too: the next start
// is without recovery. Deaths soon after the window that nothing named (no
// extension library left its mark for them, and the error log placed no
// fault in the program's or a system library's code) a few times in a row
// make the next start leave out every extension library the last run loaded;
// a fault signal another process sent is a kill from outside. Restarts
// that come too often are not given up but waited for, longer each time; a
// termination request during the wait ends the launcher with 0. The launcher
// puts SIGCHLD back to its default at its start, and starts the application
// process with it at its default. Each death, failed start and forced end is said in one
// line on the launcher's terminal; a restarted application process finds the
// same words in kLastRunEndVariable, for its log. The static entry is
// appRecoveryCtl::superviseApplication (appRecoveryCtlLauncher.cpp); the parts
// here are what it is made of, open to tests.
#include "platform/platformInfo.h"
#include "platform/processControl.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class logGroup_t;

namespace kvRecovery {

constexpr const char* kRunAppArg = "--run-app";
constexpr const char* kRecoveryArg = "--recovery";
// Restart after the restart cap: the application sets its recovery files
// aside (renamed) instead of restoring from them again.
constexpr const char* kSkipRecoveryArg = "--skip-recovery";
// As kSkipRecoveryArg, after the restored flight faulted the program again and
// again after its window: the notification of the files set aside says so.
constexpr const char* kSkipFaultedRecoveryArg = "--skip-faulted-recovery";
// Followed by the time of a set of recovery files set aside ("*.kept.<time>"):
// the start restores from them (appRecoveryCtl::setRestoreKept).
constexpr const char* kRestoreKeptArg = "--restore-kept";
// The start after deaths that nothing named leaves out every extension library
// the run before it loaded, each with a mark as a crash leaves it.
constexpr const char* kLeaveOutExtensionsArg = "--leave-out-extensions";
// The launcher's own option, followed by a number of seconds: how soon after
// its window a death nothing named counts toward the net that leaves out
// every extension library (launchPolicy_t::unnamedDeathWindowMs). The
// application process does not get it.
constexpr const char* kUnnamedDeathWindowArg = "--unnamed-death-window";
constexpr int64_t kMaxUnnamedDeathWindowSeconds = 24 * 60 * 60;
constexpr const char* kLockFileName = "run.lock";
// Exit code of the launcher when the application process could not be started.
constexpr int kNotStartedExitCode = 127;
// In a restarted application process's environment: why the run before it
// ended and which restart this is (appRecoveryCtl::lastRunEnd).
constexpr const char* kLastRunEndVariable = "KV_LAST_RUN_END";

// Holds "run.lock" in a folder with an exclusive flock until destroyed. The
// descriptor is not inherited by child processes, so the lock ends with its
// holder. The file is never deleted.
class runLock {
public:
    // folder empty: the working directory. False when another holder has it
    // or the file cannot be opened.
    bool acquire(const std::string& folder);
    bool isHeld() const { return lock_.isHeld(); }

private:
    platform::exclusiveFileLock lock_;
};

// An extension library the last run loaded, and the mark whose removal
// brings it back once it is left out.
struct leftOutLibrary_t {
    std::string path;
    std::string mark;
};

struct launchPolicy_t {
    // Restarts (in recovery mode, after an end for recovery or a death) beyond
    // maxRestarts within windowMs wait before the start: backOffMs for the
    // first such, doubled for each further one, at most maxBackOffMs.
    int maxRestarts = 3;
    uint64_t windowMs = 10 * 60 * 1000;
    uint64_t backOffMs = 30 * 1000;
    uint64_t maxBackOffMs = 10 * 60 * 1000;
    std::function<uint64_t()> ticks = platform::tickCountMs;
    // Waits that many milliseconds before a restart; true when a termination
    // request came meanwhile, which ends the launcher with 0. Empty: the
    // launcher waits for the time or the request.
    std::function<bool(uint64_t)> wait;
    // Restored starts in a row that fault after their window before the flight is set aside.
    int maxFaultedRestores = 3;
    // How long the program's shut-down may take: the workers are waited for
    // at most 30 s, then the save at most as long again. A process still
    // running stopBoundMs + stopMarginMs after a termination request the
    // launcher passed on is killed with SIGKILL.
    uint64_t stopBoundMs = 60 * 1000;
    uint64_t stopMarginMs = 30 * 1000;
    // Asked after a start failed before its window came up: true when the
    // next start avoids the failure by itself (an extension library that
    // crashed the start while it loaded is left out then). Such a start is
    // repeated in the same mode, at most maxAvoidedFailures times in a row.
    std::function<bool()> nextStartAvoidsFailure;
    // In a row, reset by a start that reached its window.
    int maxAvoidedFailures = 8;
    // Asked after a death after the window: true when the program named an
    // extension library for it (which the next start leaves out).
    std::function<bool()> deathNamed;
    // Deaths that nothing named (the error log placed no fault either), each
    // within unnamedDeathWindowMs of its window, maxUnnamedDeaths times in a row, make the next start leave out
    // every extension library the last run loaded (loadedLibraries; none:
    // nothing to leave out). Kills from outside neither count nor break the
    // row; a named or later death, a failed start or restore break it.
    int maxUnnamedDeaths = 3;
    uint64_t unnamedDeathWindowMs = 15 * 60 * 1000;
    std::function<std::vector<leftOutLibrary_t>()> loadedLibraries;
    // The milliseconds a run's time after its window is read on; empty: the steady clock.
    std::function<int64_t()> runClockMs;
};

// What the application process reported to the launcher before its end.
struct runReports_t {
    bool windowUp = false; // appRecoveryCtl::reportWindowUp
    bool endAsked = false; // appRecoveryCtl::reportEndAsked
    // Where its error log placed the fault that ended it (reportFaultPlace,
    // reportKillFromOutside); windowUp: nowhere.
    platform::childReport_t faultPlace = platform::childReport_t::windowUp;
    int outsideSignal = 0; // the signal another process sent it
};

// Takes the launcher's own options (kUnnamedDeathWindowArg) out of args into
// the policy. A value that is no whole number of seconds from 1 to
// kMaxUnnamedDeathWindowSeconds leaves the policy's window: the line that
// says so, else empty.
std::string takeLauncherOptions(std::vector<std::string>& args, launchPolicy_t& policy);

// programPath, "--run-app", every argument but "--run-app", then modeArg and
// extraArg when not null.
std::vector<std::string> childArguments(const std::string& programPath, const std::vector<std::string>& args,
                                        const char* modeArg, const char* extraArg = nullptr);

// Runs argv[0] with the argument vector and waits for it: how it ended. A
// termination request to the launcher reaches the application process, and
// the launcher waits for it to end, at most stopBoundMs (0: without a bound)
// before it kills it. reports: what the process reported before its end.
// lastRunEnd, when not empty, goes to the process under kLastRunEndVariable.
// The end tells how long the process ran after its window came up, on
// clockMs (empty: the steady clock).
platform::childEnd_t runProcess(const std::vector<std::string>& argv, runReports_t& reports,
                                const std::string& lastRunEnd = {}, uint64_t stopBoundMs = 0,
                                std::function<int64_t()> clockMs = {});

// The launcher loop. args are the launcher's arguments without the program
// path; its own options (takeLauncherOptions) are taken out of them, a line
// on terminal saying what was wrong with one. Returns the exit code for the launcher process: 0 when another
// launcher holds the lock in lockFolder and after an end that was asked for
// (whatever its code, kStuckShutdownExitCode too); after a failed start that
// is not repeated the application process's exit code (128 + signal when a
// signal ended it); kNotStartedExitCode when it could not be started (the
// line names the program's path and the system's reason). Each restart, a
// start that failed before its window came up and an end that needed SIGKILL
// are each reported in one line on terminal (standard error, null: none).
int runLauncher(const std::string& programPath, const std::vector<std::string>& args,
                const std::string& lockFolder, const launchPolicy_t& policy = {}, FILE* terminal = stderr);

namespace detail {
const logGroup_t& logGroup(); // the controller's group "apprecc"
}

} // namespace kvRecovery
