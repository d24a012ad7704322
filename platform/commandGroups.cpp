#include "platform/commandGroups.h"
#include "platform/platformInfo.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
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
// How long what a reaper left is killed again: a process in an
// uninterruptible wait ends only when the wait does.
constexpr int64_t leftoverKillBoundMs = 2000;
constexpr int leftoverStepMs = 5;

int64_t nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A small /proc file of one process whole; false when it cannot be read (the
// process has ended, or is a zombie with no memory left to read).
bool readProcFile(const std::string& path, std::string& text, size_t bound) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t got = 0;
    while (text.size() < bound && (got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return got >= 0 && !text.empty();
}

struct processEntry_t {
    pid_t pid;
    pid_t parent;
    pid_t group;
    pid_t session;
    bool zombie;
};

// Every process of the system, from its stat line ("pid (name) S ppid pgrp session ...").
std::vector<processEntry_t> allProcesses() {
    std::vector<processEntry_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    std::string line;
    while (const dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        const char* end = name + std::strlen(name);
        long pid = 0;
        const auto parsed = std::from_chars(name, end, pid);
        if (parsed.ec != std::errc() || parsed.ptr != end || pid <= 0)
            continue;
        if (!readProcFile(std::string("/proc/") + name + "/stat", line, 4096))
            continue;
        // The name may hold blanks and parentheses: the last ')' ends it.
        const size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos || line.size() < nameEnd + 5)
            continue;
        const char state = line[nameEnd + 2];
        const char* at = line.data() + nameEnd + 4;
        const char* lineEnd = line.data() + line.size();
        long numbers[3] = {}; // parent, group, session
        bool read = true;
        for (long& number : numbers) {
            const auto parsed = std::from_chars(at, lineEnd, number);
            read = read && parsed.ec == std::errc() && parsed.ptr < lineEnd;
            if (!read)
                break;
            at = parsed.ptr + 1;
        }
        if (!read)
            continue;
        found.push_back(processEntry_t{pid_t(pid), pid_t(numbers[0]), pid_t(numbers[1]), pid_t(numbers[2]),
                                       state == 'Z' || state == 'X'});
    }
    ::closedir(proc);
    return found;
}

// Whether the process carries the mark of the reaper's command.
bool carriesMark(pid_t pid, pid_t reaper) {
    std::string environment;
    if (!readProcFile("/proc/" + std::to_string(pid) + "/environ", environment, size_t(1) << 20))
        return false;
    const std::string mark = std::string(kCommandMarkName) + "=" + std::to_string(reaper);
    for (size_t at = 0; at < environment.size();) {
        const size_t end = std::min(environment.find('\0', at), environment.size());
        if (environment.compare(at, end - at, mark) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// What the reaper's command left with this process (the reaper killed, by
// its command or by this process after a stop) is ended with all below it,
// and reaped. Its own are known by the reaper's mark; the shell, and what
// stayed in its group, by the shell's id as long as its end went untold
// (once told, the reaper has reaped it and its id may name another). A
// zombie that comes here already ended, having left the group and with it
// the mark's reach, is not known for the command's. Zombies that came here
// from whatever process (a browser's launcher that forked twice) are reaped
// when they are surely not this process's own children: in another session
// and not leading their group, which no child of this process can be (one
// that leaves the session leads its new one and its group for good).
void endLeftovers(pid_t reaper, pid_t shell, bool shellReturned) {
    const pid_t self = ::getpid();
    const pid_t ownSession = ::getsid(0);
    const bool byShell = shell > 0 && !shellReturned;
    std::vector<pid_t> ours;
    const auto known = [&](pid_t pid) { return std::find(ours.begin(), ours.end(), pid) != ours.end(); };
    const int64_t until = nowMs() + leftoverKillBoundMs;
    for (;;) {
        const std::vector<processEntry_t> all = allProcesses();
        std::vector<pid_t> found;
        for (const processEntry_t& entry : all) {
            if (entry.parent != self || entry.pid == reaper)
                continue;
            if (entry.zombie && entry.session != ownSession && entry.group != entry.pid)
                ::waitpid(entry.pid, nullptr, WNOHANG);
            if (known(entry.pid) || (byShell && (entry.pid == shell || entry.group == shell)) ||
                (!entry.zombie && carriesMark(entry.pid, reaper)))
                found.push_back(entry.pid);
        }
        for (size_t i = 0; i < found.size(); ++i)
            for (const processEntry_t& entry : all)
                if (entry.parent == found[i])
                    found.push_back(entry.pid);
        if (found.empty())
            return;
        for (const pid_t pid : found) {
            ::kill(pid, SIGKILL);
            if (!known(pid))
                ours.push_back(pid);
        }
        // Only this command's own: no status another part of the program waits for is taken.
        for (const pid_t pid : found)
            while (::waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
            }
        if (nowMs() >= until)
            return;
        ::poll(nullptr, 0, leftoverStepMs);
    }
}
} // namespace

std::string commandReaperProgram() {
    const std::string program = programPath();
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1) + kCommandReaperProgram;
}

command_t startCommand(const std::string& command, int childIn, int childOut, int childErr, int graceMs) {
    command_t started;
    std::string reaper = commandReaperProgram();
    if (reaper.empty()) {
        started.reaperUnstartable = true;
        errno = ENOENT;
        return started;
    }
    // What a stopped or killed reaper leaves comes here, not to the system,
    // and ends with the command (reapCommand).
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int status[2] = {-1, -1};
    if (::pipe2(status, O_CLOEXEC) != 0)
        return started;
    // The pipes the shell gets, /dev/null for the rest of its standard
    // descriptors, the status pipe at the reaper's place, and nothing else:
    // no descriptor the program holds (its logs on 1 and 2, a socket) reaches
    // a command.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int given[] = {childIn, childOut, childErr};
    for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
        if (given[target] >= 0)
            posix_spawn_file_actions_adddup2(&actions, given[target], target);
        else
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                             target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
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
        started.reaperUnstartable = true;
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

void continueIfStopped(pid_t reaper) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(reaper), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == reaper && info.si_code == CLD_STOPPED)
        ::kill(reaper, SIGCONT);
}

int reapCommand(command_t& command) {
    // An ended reaper stays a zombie until reaped here: its id is still its
    // own, and so is the mark its command's processes carry.
    if (!childEnded(command.pid))
        signalGroup(command.pid, SIGKILL);
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(command.pid), &info, WEXITED | WNOWAIT) == 0 || errno != EINTR)
            break;
    }
    // The reaper has ended: what it wrote is in the pipe, or it wrote less.
    int told[2] = {0, 0}; // the shell's id, its status
    size_t got = 0;
    while (got < sizeof told) {
        const ssize_t read = ::read(command.statusFd, reinterpret_cast<char*>(told) + got, sizeof told - got);
        if (read > 0)
            got += static_cast<size_t>(read);
        else if (read == 0 || errno != EINTR)
            break;
    }
    closeDescriptor(command.statusFd);
    command.statusFd = -1;
    const bool shellReturned = got == sizeof told;
    endLeftovers(command.pid, got >= sizeof told[0] ? told[0] : 0, shellReturned);
    int reaperStatus = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(command.pid, &reaperStatus, 0);
    } while (reaped < 0 && errno == EINTR);
    if (shellReturned)
        return told[1];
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

int waitDescriptors(descriptorWait_t* descriptors, size_t count, int timeoutMs) {
    pollfd polled[8];
    count = std::min(count, std::size(polled));
    for (size_t i = 0; i < count; ++i) {
        descriptors[i].ready = false;
        polled[i] =
            pollfd{descriptors[i].fd, static_cast<short>(descriptors[i].forWriting ? POLLOUT : POLLIN), 0};
    }
    const int ready = ::poll(polled, count, timeoutMs);
    if (ready > 0) {
        for (size_t i = 0; i < count; ++i)
            descriptors[i].ready = polled[i].fd >= 0 && polled[i].revents != 0;
        return 1;
    }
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
