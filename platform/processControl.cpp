#include "platform/processControl.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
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
        action.sa_flags = SA_RESTART;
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

readySignal::readySignal() {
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

bool readySignal::raised() {
    if (!raised_ && readFd_ >= 0) {
        char byte = 0;
        ssize_t n;
        do {
            n = ::read(readFd_, &byte, 1);
        } while (n < 0 && errno == EINTR);
        raised_ = n == 1;
    }
    return raised_;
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

childEnd_t runChildAndWait(const std::vector<std::string>& argv, readySignal* ready,
                           const std::vector<std::string>& extraEnvironment) {
    childEnd_t end;
    if (argv.empty())
        return end;
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const auto& a : argv)
        raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);

    // The environment, with the ready signal's descriptor when there is one.
    std::vector<char*> environment;
    std::string readyEntry;
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return end;
    const bool withReady = ready != nullptr && ready->writeFd_ >= 0;
    if (withReady) {
        char number[16];
        const auto done = std::to_chars(number, number + sizeof number, ready->writeFd_);
        readyEntry = std::string(kReadySignalVariable) + "=" + std::string(number, done.ptr);
        // dup2 onto itself clears close-on-exec in the child only.
        ::posix_spawn_file_actions_adddup2(&actions, ready->writeFd_, ready->writeFd_);
    }
    // Entries named here replace this process's own of the same name.
    const auto replaced = [&](const char* entry) {
        const auto sameName = [entry](const std::string& name) {
            const size_t length = name.find('=');
            return std::strncmp(entry, name.c_str(), length) == 0 && entry[length] == '=';
        };
        if (sameName(std::string(kReadySignalVariable) + "="))
            return true;
        for (const auto& extra : extraEnvironment)
            if (sameName(extra))
                return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (!replaced(*e))
            environment.push_back(*e);
    if (withReady)
        environment.push_back(readyEntry.data());
    for (const auto& extra : extraEnvironment)
        environment.push_back(const_cast<char*>(extra.c_str()));
    environment.push_back(nullptr);

    // The child starts with the default handling of the forwarded signals,
    // whatever this process has installed.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return end;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signo : kForwardedSignals)
        sigaddset(&defaults, signo);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    forwarding forward;
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, raw[0], &actions, &attributes, raw.data(), environment.data());
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (withReady) {
        // Only the child holds the write end now: its end closes it for good.
        ::close(ready->writeFd_);
        ready->writeFd_ = -1;
    }
    if (spawned != 0)
        return end;
    g_child = pid;
    // A request that came while the child was being started has not reached it.
    if (const int early = g_requested; early != 0)
        ::kill(pid, early);
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    end.requested = g_requested;
    if (r != pid)
        return end;
    if (WIFEXITED(status)) {
        end.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
        end.code = 128 + end.signal;
    }
    return end;
}

} // namespace platform
