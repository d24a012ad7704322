#pragma once
// Running the application process from the launcher, and the lock that keeps
// one launcher per working folder.
#include <csignal>
#include <cstdint>
#include <functional>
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
    // It outlived the bound after the request and was killed with SIGKILL.
    bool killedAfterBound = false;
    // How long it ran after it raised its ready signal (readySignal); -1 when it did not.
    int64_t afterReadyMs = -1;
    // Why it could not be started (an errno value); 0 when it was.
    int startError = 0;
    // Why its end could not be waited for (an errno value); 0 when it was.
    int waitError = 0;
};

// What a child tells the process that started it through the descriptor it
// took (takeReadySignal): its window is up, its end was asked for, or where
// the fault that ends it lay, as its error log names it (in the program's
// code, in a system library's, or a fault signal another process sent).
enum class childReport_t : char {
    windowUp = 'w',
    endAsked = 'q',
    faultInProgram = 'p',
    faultInSystemLibrary = 'l',
    killedFromOutside = 'o', // followed by the signal's number in one byte
};

// A child's reports to the process that started it (the application process
// tells the launcher that its window is up, and that its end was asked for):
// a pipe whose write end the child inherits, its descriptor number given in
// the child's environment under kReadySignalVariable. One object per child
// started.
class readySignal {
public:
    // clockMs: the milliseconds the time after the window is read on; empty: the steady clock.
    explicit readySignal(std::function<int64_t()> clockMs = {});
    ~readySignal();
    readySignal(const readySignal&) = delete;
    readySignal& operator=(const readySignal&) = delete;

    bool isOpen() const { return readFd_ >= 0; }
    // True once the child has raised it; never blocks.
    bool raised();
    // True once the child has said that its end was asked for; never blocks.
    bool endAsked();
    // Where the child said its fault lay (faultInProgram, faultInSystemLibrary,
    // killedFromOutside); windowUp when it said nothing of a fault. Never blocks.
    childReport_t faultPlace();
    // The signal another process sent it (killedFromOutside); 0 when none.
    int outsideSignal();

private:
    friend childEnd_t runChildAndWait(const std::vector<std::string>&, readySignal*,
                                      const std::vector<std::string>&, uint64_t);
    // Takes what the child reported so far; false once its end is closed.
    bool readPending();
    int64_t nowMs() const;
    std::function<int64_t()> clockMs_;
    int readFd_ = -1;
    int writeFd_ = -1; // closed here once the child has it
    bool raised_ = false;
    bool endAsked_ = false;
    childReport_t faultPlace_ = childReport_t::windowUp;
    bool signalFollows_ = false; // the next byte is the outside signal's number
    int outsideSignal_ = 0;
    int64_t raisedAtMs_ = -1; // on clockMs_, when the wait saw it raised
};

constexpr const char* kReadySignalVariable = "KV_READY_FD";

// In the child: takes the inherited write end named by kReadySignalVariable
// (the variable is removed and the descriptor no longer passed on to further
// children); -1 when the process was started without one.
int takeReadySignal();
// Raises it and closes the descriptor; false when fd < 0 or the write failed.
bool raiseReadySignal(int fd);
// Tells the parent through the descriptor it took, which stays open for the
// next report. Only write(2): callable from a signal handler. False when
// fd < 0 or the write failed. detail: the byte that follows the report (the
// signal of killedFromOutside); negative: none.
bool reportToParent(int fd, childReport_t report, int detail = -1);

// In the child: the text of an environment variable its parent gave it, removed
// from the environment so that no further child gets it; empty when not set.
std::string takeEnvironmentText(const char* name);

// Runs argv[0] with the argument vector and waits for it. While it waits, a
// termination request to this process (SIGTERM, SIGINT, SIGHUP) is passed on
// to the child, so that it can end in order and this process stays until it
// has; with stopBoundMs not 0, a child still running that long after the
// request is killed with SIGKILL. With ready, the child gets its write end.
// environment: "NAME=value" entries the child gets besides (or in place of)
// this process's own. The child starts with the termination signals
// unblocked and at their default, and SIGCHLD at its default, whatever this
// process has.
childEnd_t runChildAndWait(const std::vector<std::string>& argv, readySignal* ready = nullptr,
                           const std::vector<std::string>& environment = {}, uint64_t stopBoundMs = 0);

// Holds the termination requests (SIGTERM, SIGINT, SIGHUP) back in the calling
// thread for its life, so that one coming between two children, or while this
// process waits, is taken as a request and never ends the process by the signal.
// runChildAndWait passes those that come while a child runs on to it.
class terminationHold {
public:
    terminationHold();
    ~terminationHold();
    terminationHold(const terminationHold&) = delete;
    terminationHold& operator=(const terminationHold&) = delete;

    // Waits at most waitMs for a request: its signal, 0 when none came.
    int takeRequest(uint64_t waitMs);

private:
    sigset_t previous_{};
};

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

// Puts SIGCHLD back to its default action in this process. Started where it
// was ignored (some shells and service managers leave it so), the ends of its
// children could not be waited for: the system reaps them at once.
void defaultChildEndSignal();

// The system's description of an errno value, in English whatever the
// locale ("Exec format error"), with its name ("ENOEXEC").
std::string systemErrorText(int error);

} // namespace platform
