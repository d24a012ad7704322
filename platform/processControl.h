#pragma once
// Running the application process from the launcher, and the lock that keeps
// one launcher per working folder.
#include <csignal>
#include <string>
#include <vector>

namespace platform {

// An exclusive, non-blocking lock on a file, held until destroyed. The
// descriptor is not inherited by child processes, so the lock ends with its
// holder. The file is created when missing and never deleted.
class exclusiveFileLock {
public:
    exclusiveFileLock() = default;
    ~exclusiveFileLock();
    exclusiveFileLock(const exclusiveFileLock&) = delete;
    exclusiveFileLock& operator=(const exclusiveFileLock&) = delete;

    // False when another holder has it or the file cannot be opened.
    bool acquire(const std::string& path);
    bool isHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// How a child ended.
struct childEnd_t {
    // The exit code; 128 + signal number when a signal ended it; -1 when it
    // could not be started or waited for.
    int code = -1;
    // The signal that ended it; 0 when it exited (whatever its code).
    int signal = 0;
    // The last termination request passed on to it while it ran; 0 when none.
    int requested = 0;
};

// A child's one-shot report to the process that started it (the application
// process tells the launcher that its window is up): a pipe whose write end
// the child inherits, its descriptor number given in the child's environment
// under kReadySignalVariable. One object per child started.
class readySignal {
public:
    readySignal();
    ~readySignal();
    readySignal(const readySignal&) = delete;
    readySignal& operator=(const readySignal&) = delete;

    bool isOpen() const { return readFd_ >= 0; }
    // True once the child has raised it; never blocks.
    bool raised();

private:
    friend childEnd_t runChildAndWait(const std::vector<std::string>&, readySignal*,
                                      const std::vector<std::string>&);
    int readFd_ = -1;
    int writeFd_ = -1; // closed here once the child has it
    bool raised_ = false;
};

constexpr const char* kReadySignalVariable = "KV_READY_FD";

// In the child: takes the inherited write end named by kReadySignalVariable
// (the variable is removed and the descriptor no longer passed on to further
// children); -1 when the process was started without one.
int takeReadySignal();
// Raises it and closes the descriptor; false when fd < 0 or the write failed.
bool raiseReadySignal(int fd);

// In the child: the text of an environment variable its parent gave it, removed
// from the environment so that no further child gets it; empty when not set.
std::string takeEnvironmentText(const char* name);

// Runs argv[0] with the argument vector and waits for it. While it waits, a
// termination request to this process (SIGTERM, SIGINT, SIGHUP) is passed on
// to the child, so that it can end in order and this process stays until it
// has. With ready, the child gets its write end. environment: "NAME=value"
// entries the child gets besides (or in place of) this process's own.
childEnd_t runChildAndWait(const std::vector<std::string>& argv, readySignal* ready = nullptr,
                           const std::vector<std::string>& environment = {});

// runChildAndWait's code alone.
int runProcessAndWait(const std::vector<std::string>& argv, readySignal* ready = nullptr);

// SIGTERM, SIGINT and SIGHUP: the requests to end that are passed on to a child.
bool isTerminationSignal(int signo);

// The signals of a fault in the process's own code: what the crash handler
// takes and ends a process for.
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
bool isCrashSignal(int signo);

// "SIGKILL" for 9; "signal <n>" for a number without a name.
std::string signalName(int signo);

} // namespace platform
