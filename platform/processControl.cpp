#include "platform/processControl.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr int kForwardedSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t g_child = 0;
// The last request of this run, kept also when it came before the child's id was known.
volatile sig_atomic_t g_requested = 0;

void forwardToChild(int signo) {
    g_requested = signo;
    const pid_t child = g_child;
    if (child > 0)
        ::kill(child, signo);
}

// Forwards the termination signals to the child for as long as it lives.
class forwarding {
public:
    forwarding() {
        g_requested = 0;
        struct sigaction action {};
        action.sa_handler = forwardToChild;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        for (size_t i = 0; i < std::size(kForwardedSignals); ++i)
            ::sigaction(kForwardedSignals[i], &action, &previous_[i]);
    }
    ~forwarding() {
        g_child = 0;
        for (size_t i = 0; i < std::size(kForwardedSignals); ++i)
            ::sigaction(kForwardedSignals[i], &previous_[i], nullptr);
    }
    forwarding(const forwarding&) = delete;
    forwarding& operator=(const forwarding&) = delete;

private:
    struct sigaction previous_[std::size(kForwardedSignals)]{};
};

} // namespace

exclusiveFileLock::~exclusiveFileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool exclusiveFileLock::acquire(const std::string& path) {
    if (fd_ >= 0)
        return true;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

readySignal::readySignal(std::function<int64_t()> clockMs) : clockMs_(std::move(clockMs)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
}

readySignal::~readySignal() {
    if (readFd_ >= 0)
        ::close(readFd_);
    if (writeFd_ >= 0)
        ::close(writeFd_);
}

namespace {

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int64_t readySignal::nowMs() const {
    return clockMs_ ? clockMs_() : steadyMs();
}

bool readySignal::readPending() {
    if (readFd_ < 0)
        return false;
    char bytes[64];
    for (;;) {
        const ssize_t n = ::read(readFd_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 && errno == EAGAIN;
        for (ssize_t i = 0; i < n; ++i) {
            if (signalFollows_) {
                signalFollows_ = false;
                outsideSignal_ = static_cast<unsigned char>(bytes[i]);
                continue;
            }
            switch (static_cast<childReport_t>(bytes[i])) {
            case childReport_t::endAsked:
                endAsked_ = true;
                break;
            case childReport_t::faultInProgram:
            case childReport_t::faultInSystemLibrary:
                faultPlace_ = static_cast<childReport_t>(bytes[i]);
                break;
            case childReport_t::killedFromOutside:
                faultPlace_ = childReport_t::killedFromOutside;
                signalFollows_ = true;
                break;
            default:
                if (!raised_) {
                    raised_ = true;
                    raisedAtMs_ = nowMs();
                }
            }
        }
    }
}

bool readySignal::raised() {
    readPending();
    return raised_;
}

bool readySignal::endAsked() {
    readPending();
    return endAsked_;
}

childReport_t readySignal::faultPlace() {
    readPending();
    return faultPlace_;
}

int readySignal::outsideSignal() {
    readPending();
    return outsideSignal_;
}

int takeReadySignal() {
    const char* text = std::getenv(kReadySignalVariable);
    if (text == nullptr)
        return -1;
    int fd = -1;
    const char* end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, fd);
    ::unsetenv(kReadySignalVariable);
    if (parsed.ec != std::errc() || parsed.ptr != end || fd < 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        return -1;
    return fd;
}

std::string takeEnvironmentText(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr)
        return {};
    std::string taken = text;
    ::unsetenv(name);
    return taken;
}

bool raiseReadySignal(int fd) {
    if (fd < 0)
        return false;
    const char byte = '1';
    ssize_t n;
    do {
        n = ::write(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == 1;
}

bool reportToParent(int fd, childReport_t report, int detail) {
    if (fd < 0)
        return false;
    // One write: the report and its detail arrive together.
    const char bytes[2] = {static_cast<char>(report), static_cast<char>(detail)};
    const size_t size = detail < 0 ? 1 : 2;
    ssize_t n;
    do {
        n = ::write(fd, bytes, size);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(size);
}

terminationHold::terminationHold() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signo : kForwardedSignals)
        sigaddset(&held, signo);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

terminationHold::~terminationHold() {
    // What came last stays unanswered: the holder has ended its work.
    while (takeRequest(0) != 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int terminationHold::takeRequest(uint64_t waitMs) {
    sigset_t held;
    sigemptyset(&held);
    for (const int signo : kForwardedSignals)
        sigaddset(&held, signo);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                                   deadline - std::chrono::steady_clock::now());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        timespec timeout{};
        timeout.tv_sec = static_cast<time_t>(seconds.count());
        timeout.tv_nsec =
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
        const int signo = ::sigtimedwait(&held, nullptr, &timeout);
        if (signo > 0)
            return signo;
        if (errno != EINTR)
            return 0;
    }
}

void defaultChildEndSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, nullptr);
}

std::string systemErrorText(int error) {
    const char* description = ::strerrordesc_np(error);
    const char* name = ::strerrorname_np(error);
    std::string text = description != nullptr ? description : "error " + std::to_string(error);
    if (name != nullptr)
        text += std::string(" (") + name + ")";
    return text;
}

bool isTerminationSignal(int signo) {
    return std::find(std::begin(kForwardedSignals), std::end(kForwardedSignals), signo) !=
           std::end(kForwardedSignals);
}

bool isCrashSignal(int signo) {
    return std::find(std::begin(kCrashSignals), std::end(kCrashSignals), signo) != std::end(kCrashSignals);
}

std::string signalName(int signo) {
    const char* abbreviation = ::sigabbrev_np(signo);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signo);
}

int runProcessAndWait(const std::vector<std::string>& argv, readySignal* ready) {
    return runChildAndWait(argv, ready).code;
}

namespace {

std::vector<char*> argumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const auto& a : argv)
        raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    return raw;
}

// This process's environment with the entries given (the ready signal's
// descriptor among them), each in place of this process's own of the same
// name; a ready signal's variable of this process's own never reaches the
// child. The strings stay this process's and the caller's.
std::vector<char*> childEnvironment(const std::vector<const std::string*>& entries) {
    const std::string readyName = std::string(kReadySignalVariable) + "=";
    const auto replaced = [&](const char* entry) {
        if (std::strncmp(entry, readyName.c_str(), readyName.size()) == 0)
            return true;
        for (const std::string* given : entries) {
            const size_t length = given->find('=');
            if (std::strncmp(entry, given->c_str(), length) == 0 && entry[length] == '=')
                return true;
        }
        return false;
    };
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (!replaced(*e))
            environment.push_back(*e);
    for (const std::string* given : entries)
        environment.push_back(const_cast<char*>(given->c_str()));
    environment.push_back(nullptr);
    return environment;
}

// The child starts with the default handling of the forwarded signals and of
// SIGCHLD, whatever this process has installed (an ignored SIGCHLD, inherited,
// would leave it unable to wait for the commands it starts), and with the
// forwarded signals unblocked. They are held back here from now to the wait,
// which lets them in atomically (openMask): a request that comes just before
// the wait begins still ends it. previousMask: what to put back after.
void holdRequestsForTheChild(posix_spawnattr_t& attributes, sigset_t& previousMask, sigset_t& openMask) {
    sigset_t forwarded;
    sigemptyset(&forwarded);
    for (const int signo : kForwardedSignals)
        sigaddset(&forwarded, signo);
    sigset_t defaulted = forwarded;
    sigaddset(&defaulted, SIGCHLD);
    ::posix_spawnattr_setsigdefault(&attributes, &defaulted);
    ::pthread_sigmask(SIG_BLOCK, &forwarded, &previousMask);
    openMask = previousMask;
    for (const int signo : kForwardedSignals)
        sigdelset(&openMask, signo);
    ::posix_spawnattr_setsigmask(&attributes, &openMask);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// Waits for the child's end, its reports taken as they come (so that the time
// its window came up is known) and the requests passed on (forwarding); a
// child still running stopBoundMs after a request is killed with SIGKILL.
// takeReports reads what came on readyFd (-1: none), false once it is closed.
// What waitpid returned last, with the child's status.
pid_t waitForChild(pid_t pid, int readyFd, const std::function<bool()>& takeReports, uint64_t stopBoundMs,
                   const sigset_t& openMask, int& status, childEnd_t& end) {
    // Wakes the wait at the child's end; without it (an old kernel) the wait
    // looks again every 100 ms.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool readyOpen = readyFd >= 0;
    bool bounded = false;
    auto deadline = std::chrono::steady_clock::now();
    pid_t r = -1;
    for (;;) {
        r = ::waitpid(pid, &status, WNOHANG);
        if (r < 0 && errno != EINTR)
            end.waitError = errno;
        if (r == pid || (r < 0 && errno != EINTR))
            break;
        int timeoutMs = pidFd >= 0 ? -1 : 100;
        if (g_requested != 0 && stopBoundMs > 0 && !end.killedAfterBound) {
            const auto now = std::chrono::steady_clock::now();
            if (!bounded) {
                bounded = true;
                deadline = now + std::chrono::milliseconds(stopBoundMs);
            }
            if (now >= deadline) {
                // It does not take the request (a library switched it off, or it hangs).
                ::kill(pid, SIGKILL);
                end.killedAfterBound = true;
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            timeoutMs = timeoutMs < 0 ? static_cast<int>(left) : std::min(timeoutMs, static_cast<int>(left));
        }
        pollfd watched[2]{};
        nfds_t count = 0;
        if (pidFd >= 0)
            watched[count++] = pollfd{pidFd, POLLIN, 0};
        const nfds_t readyIndex = count;
        if (readyOpen)
            watched[count++] = pollfd{readyFd, POLLIN, 0};
        timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
        const int polled =
            ::ppoll(count > 0 ? watched : nullptr, count, timeoutMs < 0 ? nullptr : &timeout, &openMask);
        // Closed early (a library closed the descriptor): no more reports to wait for.
        if (polled > 0 && readyOpen && watched[readyIndex].revents != 0)
            readyOpen = takeReports();
    }
    if (pidFd >= 0)
        ::close(pidFd);
    return r;
}

void takeStatus(int status, childEnd_t& end) {
    if (WIFEXITED(status)) {
        end.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
        end.code = 128 + end.signal;
    }
}

} // namespace

childEnd_t runChildAndWait(const std::vector<std::string>& argv, readySignal* ready,
                           const std::vector<std::string>& extraEnvironment, uint64_t stopBoundMs) {
    childEnd_t end;
    if (argv.empty())
        return end;
    std::vector<char*> raw = argumentVector(argv);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return end;
    // The environment, with the ready signal's descriptor when there is one.
    const bool withReady = ready != nullptr && ready->writeFd_ >= 0;
    std::string readyEntry;
    std::vector<const std::string*> entries;
    if (withReady) {
        char number[16];
        const auto done = std::to_chars(number, number + sizeof number, ready->writeFd_);
        readyEntry = std::string(kReadySignalVariable) + "=" + std::string(number, done.ptr);
        entries.push_back(&readyEntry);
        // dup2 onto itself clears close-on-exec in the child only.
        ::posix_spawn_file_actions_adddup2(&actions, ready->writeFd_, ready->writeFd_);
    }
    for (const auto& extra : extraEnvironment)
        entries.push_back(&extra);
    std::vector<char*> environment = childEnvironment(entries);

    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return end;
    }
    sigset_t previousMask;
    sigset_t openMask;
    holdRequestsForTheChild(attributes, previousMask, openMask);

    int status = 0;
    pid_t r = -1;
    pid_t pid = 0;
    int spawnError = 0;
    {
        forwarding forward;
        const int spawned =
            ::posix_spawn(&pid, raw[0], &actions, &attributes, raw.data(), environment.data());
        if (spawned != 0) {
            spawnError = spawned;
            pid = 0;
        }
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        if (withReady) {
            // Only the child holds the write end now: its end closes it for good.
            ::close(ready->writeFd_);
            ready->writeFd_ = -1;
        }
        if (spawned == 0) {
            g_child = pid;
            // A request that came while the child was being started has not reached it.
            if (const int early = g_requested; early != 0)
                ::kill(pid, early);
            r = waitForChild(
                pid, withReady ? ready->readFd_ : -1, [ready] { return ready->readPending(); }, stopBoundMs,
                openMask, status, end);
            g_child = 0;
        }
        end.requested = g_requested;
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (withReady) {
        ready->readPending();
        if (ready->raised_)
            end.afterReadyMs =
                ready->raisedAtMs_ < 0 ? 0 : std::max<int64_t>(0, ready->nowMs() - ready->raisedAtMs_);
    }
    if (pid == 0)
        end.startError = spawnError;
    if (pid == 0 || r != pid)
        return end;
    takeStatus(status, end);
    return end;
}

} // namespace platform
