#pragma once
// The launcher: the process the user starts holds the lock file "run.lock",
// runs the program again as the application process ("--run-app") and starts
// it again in recovery mode ("--recovery" last) whenever it ends with exit
// code 35 or dies by a signal (the kernel's out-of-memory killer, a fault
// nothing caught, or the crash handler's exit with 128 + the fault's signal)
// after its window came up (the logon dialog while logon is on, else the main
// window). A signal that asks for the end (SIGTERM, SIGINT, SIGHUP, to either
// process) is no crash: the launcher ends with it. A process that ends before
// its window came up failed to start: starting it again would fail the same
// way, so it is not repeated, with these exceptions. A recovery start that a
// fault ended before its window (a crash signal, or the crash handler's exit)
// failed to restore: one start without recovery follows, which sets the
// recovery files aside. A recovery start killed otherwise before its window
// (SIGKILL) is started again in recovery mode: a kill says nothing of the
// restore. A start whose failure the next start avoids by itself, as the
// policy tells, is repeated a bounded number of times. Restarts that come too
// often are not given up but waited for, longer each time. A restarted
// application process finds why the run before it ended in
// kLastRunEndVariable. The static entry is
// appRecoveryCtl::superviseApplication (appRecoveryCtlLauncher.cpp); the parts here are what it is made
// of, open to tests.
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
// Followed by the time of a set of recovery files set aside ("*.kept.<time>"):
// the start restores from them (appRecoveryCtl::setRestoreKept).
constexpr const char* kRestoreKeptArg = "--restore-kept";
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

struct launchPolicy_t {
    // Restarts (in recovery mode, after an end for recovery or a death) beyond
    // maxRestarts within windowMs wait before the start: backOffMs for the
    // first such, doubled for each further one, at most maxBackOffMs.
    int maxRestarts = 3;
    uint64_t windowMs = 10 * 60 * 1000;
    uint64_t backOffMs = 30 * 1000;
    uint64_t maxBackOffMs = 10 * 60 * 1000;
    std::function<uint64_t()> ticks = platform::tickCountMs;
    // Waits that many milliseconds; empty: the launcher sleeps (a termination
    // request meanwhile ends it, which has no child then).
    std::function<void(uint64_t)> wait;
    // Asked after a start failed before its window came up: true when the
    // next start avoids the failure by itself (an extension library that
    // crashed the start while it loaded is left out then). Such a start is
    // repeated in the same mode, at most maxAvoidedFailures times in a row.
    std::function<bool()> nextStartAvoidsFailure;
    int maxAvoidedFailures = 8;
};

// programPath, "--run-app", every argument but "--run-app", then modeArg when not null.
std::vector<std::string> childArguments(const std::string& programPath, const std::vector<std::string>& args,
                                        const char* modeArg);

// Runs argv[0] with the argument vector and waits for it: how it ended. A
// termination request to the launcher reaches the application process, and
// the launcher waits for it to end. windowUp, when given, tells whether the
// process reported its window up (appRecoveryCtl::reportWindowUp). lastRunEnd,
// when not empty, goes to the process under kLastRunEndVariable.
platform::childEnd_t runProcess(const std::vector<std::string>& argv, bool* windowUp = nullptr,
                                const std::string& lastRunEnd = {});

// The launcher loop. args are the launcher's arguments without the program
// path. Returns the exit code for the launcher process: 0 when another
// launcher holds the lock in lockFolder or the application process ended with
// kStuckShutdownExitCode, otherwise the application process's last exit code
// (128 + signal when a signal ended it; kNotStartedExitCode when it could not
// be started). Each restart and a start that failed before its window came up
// are each reported in one line on terminal (standard error, null: none).
int runLauncher(const std::string& programPath, const std::vector<std::string>& args,
                const std::string& lockFolder, const launchPolicy_t& policy = {}, FILE* terminal = stderr);

namespace detail {
const logGroup_t& logGroup(); // the controller's group "apprecc"
}

} // namespace kvRecovery
