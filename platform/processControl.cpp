#include "platform/processControl.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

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

void forwardToChild(int signo) {
    const pid_t child = g_child;
    if (child > 0)
        ::kill(child, signo);
}

// Forwards the termination signals to the child for as long as it lives.
class forwarding {
public:
    forwarding() {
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

int runProcessAndWait(const std::vector<std::string>& argv, readySignal* ready) {
    if (argv.empty())
        return -1;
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
        return -1;
    const bool withReady = ready != nullptr && ready->writeFd_ >= 0;
    if (withReady) {
        char number[16];
        const auto done = std::to_chars(number, number + sizeof number, ready->writeFd_);
        readyEntry = std::string(kReadySignalVariable) + "=" + std::string(number, done.ptr);
        // dup2 onto itself clears close-on-exec in the child only.
        ::posix_spawn_file_actions_adddup2(&actions, ready->writeFd_, ready->writeFd_);
    }
    const size_t nameLength = std::strlen(kReadySignalVariable);
    for (char** e = environ; *e != nullptr; ++e)
        if (!(std::strncmp(*e, kReadySignalVariable, nameLength) == 0 && (*e)[nameLength] == '='))
            environment.push_back(*e);
    if (withReady)
        environment.push_back(readyEntry.data());
    environment.push_back(nullptr);

    // The child starts with the default handling of the forwarded signals,
    // whatever this process has installed.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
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
        return -1;
    g_child = pid;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace platform
