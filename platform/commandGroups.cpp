#include "platform/commandGroups.h"
#include "platform/platformInfo.h"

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
// Where the reaper finds the status pipe's write end.
constexpr int reaperStatusFd = 3;
} // namespace

std::string commandReaperProgram() {
    const std::string program = programPath();
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1) + kCommandReaperProgram;
}

command_t startCommand(const std::string& command, int childIn, int childOut, int graceMs) {
    command_t started;
    std::string reaper = commandReaperProgram();
    if (reaper.empty()) {
        errno = ENOENT;
        return started;
    }
    int status[2] = {-1, -1};
    if (::pipe2(status, O_CLOEXEC) != 0)
        return started;
    // The pipes the shell gets, the status pipe at the reaper's place, and
    // nothing else: no descriptor the program opened without close-on-exec
    // (a log, a socket) reaches a command.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (childIn >= 0)
        posix_spawn_file_actions_adddup2(&actions, childIn, STDIN_FILENO);
    if (childOut >= 0)
        posix_spawn_file_actions_adddup2(&actions, childOut, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, status[1], reaperStatusFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, reaperStatusFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program's signals to its own group miss it, and the program's
    // blocked, caught and ignored signals (SIGCHLD among them, which a
    // program may be started with ignored) are the stock ones again.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string parent = std::to_string(::getpid());
    std::string grace = std::to_string(graceMs);
    std::string text = command;
    char* arguments[] = {reaper.data(), parent.data(), grace.data(), text.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, reaper.c_str(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(status[1]);
    if (error != 0) {
        ::close(status[0]);
        errno = error;
        return started;
    }
    setNonBlocking(status[0]);
    started.pid = pid;
    started.statusFd = status[0];
    return started;
}

bool commandShellAvailable() {
    return ::access(shellPath, X_OK) == 0 && ::access(commandReaperProgram().c_str(), X_OK) == 0;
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

int reapCommand(command_t& command) {
    // An ended reaper stays a zombie until reaped here: its id is still its own.
    if (!childEnded(command.pid))
        signalGroup(command.pid, SIGKILL);
    int reaperStatus = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(command.pid, &reaperStatus, 0);
    } while (reaped < 0 && errno == EINTR);
    // The reaper has ended: what it wrote is in the pipe, or it wrote nothing.
    int shellStatus = 0;
    ssize_t got = -1;
    do {
        got = ::read(command.statusFd, &shellStatus, sizeof shellStatus);
    } while (got < 0 && errno == EINTR);
    closeDescriptor(command.statusFd);
    command.statusFd = -1;
    if (got == static_cast<ssize_t>(sizeof shellStatus))
        return shellStatus;
    return reaped == command.pid ? reaperStatus : 0;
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
