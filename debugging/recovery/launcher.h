#pragma once
// The launcher: the process the user starts holds the lock file "run.lock",
// runs the program again as the application process ("--run-app") and starts
// it again in recovery mode ("--recovery" last) whenever it ends with exit
// code 35 after its window came up (the logon dialog while logon is on, else
// the main window). A process that ends before its window came up failed to
// start: starting it again would fail the same way, so it
// is not repeated (except that a failed recovery start is followed by one
// start without recovery, and a start whose failure the next start avoids by
// itself, as the policy tells, is repeated a bounded number of times). The static entry is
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
    // At most this many restarts in recovery mode within windowMs; then one
    // start with kSkipRecoveryArg; one more exit 35 after that ends the launcher.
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

// Runs argv[0] with the argument vector and waits for it. The exit code; 128 +
// signal number when a signal ended it; -1 when it could not be started or
// waited for. A termination request to the launcher reaches the application
// process, and the launcher waits for it to end. windowUp, when given, tells
// whether the process reported its window up (appRecoveryCtl::reportWindowUp).
int runProcess(const std::vector<std::string>& argv, bool* windowUp = nullptr);

// The launcher loop. args are the launcher's arguments without the program
// path. Returns the exit code for the launcher process: 0 when another
// launcher holds the lock in lockFolder, otherwise the application process's
// last exit code (kNotStartedExitCode when it could not be started). A start
// that ends with 35 before its window came up is reported in one line on
// terminal (standard error, null: none).
int runLauncher(const std::string& programPath, const std::vector<std::string>& args,
                const std::string& lockFolder, const launchPolicy_t& policy = {}, FILE* terminal = stderr);

namespace detail {
const logGroup_t& logGroup(); // the controller's group "apprecc"
}

} // namespace kvRecovery
