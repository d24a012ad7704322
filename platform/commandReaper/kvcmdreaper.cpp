// Runs one command of a script for the program that asks, and ends every
// process the command starts, whatever group or session it moved to:
//   kvcmdreaper <parent process id> <grace ms> <command>
// It runs "/bin/sh -c command" below itself, as a child subreaper: what the
// command's processes leave when they end (a daemon, a `setsid` or a
// `timeout` job) becomes its child, not init's, so all of them stay below it.
// Descriptor 3 is the status pipe: the shell's id goes there once it has
// started, and when the shell returns its wait status (each an int, the
// status as waitpid gives it), and then every process still below is ended
// (SIGTERM, then SIGKILL). The shell and all it starts carry
// KV_COMMAND_REAPER=<this process's id> in their environment, so that the
// program knows them for this command's should they come to it (this
// process stopped or killed). A termination request (SIGTERM, SIGINT,
// SIGHUP, SIGQUIT; the program sends SIGTERM at the run's limit, stop or
// end, and the program's death sends it too) ends them as well, with the
// grace between SIGTERM and SIGKILL. It exits once nothing is left below it.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kStatusFd = 3;
// How long SIGKILL is sent again to what is still below: a process in an
// uninterruptible wait ends only when the wait does.
constexpr int64_t kKillBoundMs = 2000;
constexpr int64_t kStepMs = 10;
// The shell's own code for a command it could not run.
constexpr int kNotRunCode = 127;
// The program looks for it by this name (commandGroups.h, kCommandMarkName).
constexpr const char* kMarkName = "KV_COMMAND_REAPER";

pid_t g_shell = -1;
bool g_shellEnded = false;

int64_t nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool number(const char* text, long& value) {
    const char* end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end && value >= 0;
}

void tell(int value) {
    // The program may have gone: the write then fails (SIGPIPE is ignored).
    [[maybe_unused]] const ssize_t written = ::write(kStatusFd, &value, sizeof value);
}

void report(int status) {
    tell(status);
    ::close(kStatusFd);
}

// Reaps every child that has ended, the shell's status reported; false once
// no child is left, and with it nothing below (an orphan comes to this process).
bool childrenLeft() {
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            if (pid == g_shell && !g_shellEnded) {
                g_shellEnded = true;
                report(status);
            }
            continue;
        }
        if (pid == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Reads a small /proc file whole into text; false when it cannot be read.
bool readProcFile(const char* path, std::string& text) {
    text.clear();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    ::close(fd);
    return got == 0;
}

// Appends the numbers of a text ("12 345 ") to ids.
void appendIds(const std::string& text, std::vector<pid_t>& ids) {
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        long id = 0;
        const auto parsed = std::from_chars(at, end, id);
        if (parsed.ec == std::errc() && id > 0)
            ids.push_back(pid_t(id));
        at = parsed.ptr == at ? at + 1 : parsed.ptr;
    }
}

// The children of a process, from the children file of each of its threads;
// false when the system keeps no such files.
bool childrenOf(pid_t pid, std::vector<pid_t>& ids) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", int(pid));
    DIR* tasks = ::opendir(path);
    if (!tasks)
        return false;
    bool kept = false;
    std::string text;
    while (const dirent* entry = ::readdir(tasks)) {
        long tid = 0;
        if (!number(entry->d_name, tid) || tid <= 0)
            continue;
        std::snprintf(path, sizeof path, "/proc/%d/task/%ld/children", int(pid), tid);
        if (readProcFile(path, text)) {
            kept = true;
            appendIds(text, ids);
        }
    }
    ::closedir(tasks);
    return kept;
}

// The parent of a process from its stat line ("pid (name) state ppid ..."),
// 0 when it has gone.
pid_t parentOf(const char* pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    std::string line;
    if (!readProcFile(path, line))
        return 0;
    // The name may hold blanks and parentheses: the last ')' ends it.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos || line.size() < nameEnd + 5 || line[nameEnd + 1] != ' ' ||
        line[nameEnd + 3] != ' ')
        return 0;
    long parent = 0;
    std::from_chars(line.data() + nameEnd + 4, line.data() + line.size(), parent);
    return pid_t(parent);
}

// Every process below this one, read from the parent of each process of the
// system where the system keeps no children files.
std::vector<pid_t> processesBelow() {
    std::vector<pid_t> below{::getpid()};
    if (childrenOf(::getpid(), below)) {
        for (size_t i = 1; i < below.size(); ++i)
            childrenOf(below[i], below);
    } else {
        std::vector<std::pair<pid_t, pid_t>> processes; // process, parent
        if (DIR* proc = ::opendir("/proc")) {
            while (const dirent* entry = ::readdir(proc)) {
                long pid = 0;
                if (!number(entry->d_name, pid) || pid <= 0)
                    continue;
                if (const pid_t parent = parentOf(entry->d_name); parent > 0)
                    processes.emplace_back(pid_t(pid), parent);
            }
            ::closedir(proc);
        }
        for (size_t i = 0; i < below.size(); ++i)
            for (const auto& [pid, parent] : processes)
                if (parent == below[i])
                    below.push_back(pid);
    }
    below.erase(below.begin());
    return below;
}

// Sends the signals to every process below this one.
void signalBelow(std::initializer_list<int> signals) {
    const std::vector<pid_t> below = processesBelow();
    for (const int signo : signals)
        for (const pid_t pid : below)
            ::kill(pid, signo);
}

// Waits at most ms for a child to end.
void awaitChild(int64_t ms) {
    if (ms <= 0)
        return;
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    const timespec wait{time_t(ms / 1000), long(ms % 1000) * 1000000};
    ::sigtimedwait(&child, nullptr, &wait);
}

[[noreturn]] void endBelowAndExit(int64_t graceMs) {
    // No child, nothing below: what a process leaves when it ends comes here.
    if (!childrenLeft())
        ::_exit(0);
    // A stopped process takes its SIGTERM once it runs again.
    signalBelow({SIGTERM, SIGCONT});
    const int64_t graceEnd = nowMs() + graceMs;
    while (childrenLeft() && nowMs() < graceEnd)
        awaitChild(std::min(graceEnd - nowMs(), int64_t(50)));
    // What a process left starts while it dies comes below this one and is
    // found at the next round.
    const int64_t killEnd = nowMs() + kKillBoundMs;
    while (childrenLeft() && nowMs() < killEnd) {
        signalBelow({SIGKILL});
        awaitChild(kStepMs);
    }
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv) {
    long parent = -1;
    long graceMs = -1;
    if (argc != 4 || !number(argv[1], parent) || !number(argv[2], graceMs))
        return 2;
    // Taken in turn below, never by a handler.
    sigset_t requests;
    sigemptyset(&requests);
    for (const int signo : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&requests, signo);
    ::sigprocmask(SIG_BLOCK, &requests, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // The program's end, however it comes, is a request to end.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != pid_t(parent))
        ::_exit(2);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::fcntl(kStatusFd, F_SETFD, FD_CLOEXEC);

    // The shell in a group of its own, so that a command's signal to its
    // group misses this process; signals as a new process has them; no
    // descriptor but 0-2.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, kStatusFd);
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // What the command starts is known for its own by the program too.
    char self[32];
    std::snprintf(self, sizeof self, "%d", int(::getpid()));
    ::setenv(kMarkName, self, 1);
    char shellName[] = "sh";
    char option[] = "-c";
    char* arguments[] = {shellName, option, argv[3], nullptr};
    const int error = ::posix_spawn(&g_shell, "/bin/sh", &actions, &attributes, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    tell(error != 0 ? 0 : int(g_shell));
    if (error != 0) {
        report(W_EXITCODE(kNotRunCode, 0));
        ::_exit(0);
    }
    // The command's pipes end with the command: this process keeps no end of them.
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        ::close(nothing);
    }

    for (;;) {
        const int signo = ::sigwaitinfo(&requests, nullptr);
        if (signo == SIGCHLD) {
            childrenLeft();
            if (g_shellEnded)
                endBelowAndExit(0);
        } else if (signo > 0) {
            endBelowAndExit(graceMs);
        }
    }
}
