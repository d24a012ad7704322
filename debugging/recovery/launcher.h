#pragma once
// The launcher: the process the user starts holds the lock file "run.lock",
// runs the program again as the application process ("--run-app") and starts
// it again in recovery mode ("--recovery" last) whenever it ends with exit
// code 35 or is killed by a signal (the kernel's out-of-memory killer, a fault
// nothing caught) after its window came up (the logon dialog while logon is
// on, else the main window). A signal that asks for the end (SIGTERM, SIGINT,
// SIGHUP, to either process) is no crash: the launcher ends with it. A
// process that ends before its window came up failed to
// start: starting it again would fail the same way, so it
// is not repeated (except that a failed recovery start is followed by one
// start without recovery, and a start whose failure the next start avoids by
// itself, as the policy tells, is repeated a bounded number of times). A
// restarted application process finds why the run before it ended in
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
    // At most this many restarts in recovery mode within windowMs (after exit
    // code 35 and deaths by a signal alike); then one start with
    // kSkipRecoveryArg; one more such end after that ends the launcher.
    int maxRestarts = 3;
    uint64_t windowMs = 10 * 60 * 1000;
    std::function<uint64_t()> ticks = platform::tickCountMs;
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
// be started). Each restart, a start that failed before its window came up
// and the end of the restarts are each reported in one line on terminal
// (standard error, null: none).
int runLauncher(const std::string& programPath, const std::vector<std::string>& args,
                const std::string& lockFolder, const launchPolicy_t& policy = {}, FILE* terminal = stderr);

namespace detail {
const logGroup_t& logGroup(); // the controller's group "apprecc"
}

} // namespace kvRecovery
