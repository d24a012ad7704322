#include "platform/processControl.h"

#include <cerrno>
#include <csignal>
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

int runProcessAndWait(const std::vector<std::string>& argv) {
    if (argv.empty())
        return -1;
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const auto& a : argv)
        raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);

    // The child starts with the default handling of the forwarded signals,
    // whatever this process has installed.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0)
        return -1;
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signo : kForwardedSignals)
        sigaddset(&defaults, signo);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    forwarding forward;
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, raw[0], nullptr, &attributes, raw.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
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
