#include "platform/commandGroups.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {
constexpr const char* shellPath = "/bin/sh";
constexpr mode_t newFileMode = 0666;
} // namespace

pid_t startCommandGroup(const std::string& command, int childIn, int childOut) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (childIn >= 0)
        posix_spawn_file_actions_adddup2(&actions, childIn, STDIN_FILENO);
    if (childOut >= 0)
        posix_spawn_file_actions_adddup2(&actions, childOut, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program's signals to its own group miss it, and the program's
    // blocked and caught signals are the command's stock ones again.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signo : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, signo);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string shellName = "sh";
    std::string option = "-c";
    std::string text = command;
    char* arguments[] = {shellName.data(), option.data(), text.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, shellPath, &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

bool commandShellAvailable() {
    return ::access(shellPath, X_OK) == 0;
}

bool childEnded(pid_t pid) {
    for (;;) {
        siginfo_t info{};
        const int result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0)
            return info.si_pid == pid;
        if (errno != EINTR)
            return true;
    }
}

void signalGroup(pid_t group, int signo) {
    if (group > 0)
        ::kill(-group, signo);
}

int killGroupAndReap(pid_t group) {
    signalGroup(group, SIGKILL);
    int status = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(group, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    return reaped == group ? status : 0;
}

void pauseMs(int ms) {
    ::poll(nullptr, 0, ms);
}

bool makePipe(int ends[2]) {
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void closeDescriptor(int fd) {
    if (fd >= 0)
        ::close(fd);
}

int waitDescriptor(int fd, bool forWriting, int timeoutMs) {
    pollfd descriptor{fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    const int ready = ::poll(&descriptor, 1, timeoutMs);
    if (ready > 0)
        return 1;
    return ready == 0 || errno == EINTR ? 0 : -1;
}

ptrdiff_t readDescriptor(int fd, char* out, size_t size) {
    return ::read(fd, out, size);
}

ptrdiff_t writeWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t written = ::write(fd, data, size);
    const int error = errno;
    // The SIGPIPE this write raised is taken, so it never reaches the program.
    if (written < 0 && error == EPIPE && !wasPending) {
        const timespec none{};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

FILE* openCustomStream(void* cookie, bool reading, const customStreamCalls_t& calls) {
    cookie_io_functions_t functions{};
    functions.read = calls.read;
    functions.write = calls.write;
    functions.close = calls.close;
    return ::fopencookie(cookie, reading ? "r" : "w", functions);
}

FILE* openRegularFile(const char* name, const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = update ? O_RDWR : O_RDONLY;
    if (mode[0] == 'w')
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    else if (mode[0] == 'a')
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    const int fd = ::open(name, flags | O_NONBLOCK | O_CLOEXEC, newFileMode);
    if (fd < 0) {
        // A FIFO opened for writing without a reader.
        if (errno == ENXIO)
            errno = 0;
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = 0;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

int isRegularFile(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? 1 : 0;
}

} // namespace platform
