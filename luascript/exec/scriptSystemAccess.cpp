#include "luascript/exec/scriptSystemAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace luascript {

namespace {

// How often a wait looks at the run's limits.
constexpr int waitStepMs = 5;
constexpr const char* shellPath = "/bin/sh";
constexpr const char* notRegularMessage = "not a regular file (a FIFO or a device could block the run)";

uint64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// A popen stream: the stock file handle, and the command's group.
struct popenStream_t {
    luaL_Stream stream;
    pid_t pid;
    scriptSystemAccess* owner;
};

// The stock io library's mode check: [rwa]%+?b*
bool validMode(const char* mode) {
    if (*mode == '\0' || !std::strchr("rwa", *mode))
        return false;
    ++mode;
    if (*mode == '+')
        ++mode;
    return std::strspn(mode, "b") == std::strlen(mode);
}

int closeFile(lua_State* L) {
    auto* stream = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    errno = 0;
    return luaL_fileresult(L, std::fclose(stream->f) == 0, nullptr);
}

// Opens name as the stock fopen would, but without waiting on a FIFO's other
// end, and keeps only a regular file. Null with errno set, or with errno 0
// when the file is not a regular one.
FILE* openRegular(const char* name, const char* mode) {
    int flags = O_RDONLY;
    const bool update = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'w':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        flags = update ? O_RDWR : O_RDONLY;
        break;
    }
    const int fd = ::open(name, flags | O_NONBLOCK | O_CLOEXEC, 0666);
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

// The stock io.open's results: the file, or fail, a message and a number.
int pushOpened(lua_State* L, const char* name, const char* mode) {
    auto* stream = static_cast<luaL_Stream*>(lua_newuserdatauv(L, sizeof(luaL_Stream), 0));
    stream->closef = nullptr;
    luaL_setmetatable(L, LUA_FILEHANDLE);
    errno = 0;
    stream->f = openRegular(name, mode);
    if (stream->f) {
        stream->closef = &closeFile;
        return 1;
    }
    if (errno != 0)
        return luaL_fileresult(L, 0, name);
    luaL_pushfail(L);
    lua_pushfstring(L, "%s: %s", name, notRegularMessage);
    lua_pushinteger(L, EINVAL);
    return 3;
}

// Opens name or raises the stock error text.
void openOrRaise(lua_State* L, const char* name, const char* mode) {
    if (pushOpened(L, name, mode) != 1)
        luaL_error(L, "%s", lua_tostring(L, -2));
}

// A write to a pipe whose reader has gone fails with EPIPE instead of ending
// the program with SIGPIPE.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size) {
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
    if (written < 0 && error == EPIPE && !wasPending) {
        const timespec none{};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

} // namespace

// The cookie of a popen stream: its reads and writes wait for the pipe in
// steps, between which they look at the run's limits; past one the group
// ends and the call fails (a stdio callback cannot raise), and the run
// stops at its next instruction.
struct scriptSystemAccess::pipe_t {
    scriptSystemAccess* owner;
    int fd;
    pid_t pid;

    bool stoppedAtLimit() const {
        if (!owner->limits_.passed())
            return false;
        if (child_t* child = owner->find(pid))
            owner->endGroup(*child, true);
        owner->limits_.stopSoon();
        errno = ECANCELED;
        return true;
    }

    bool waitFor(short event) const {
        for (;;) {
            if (stoppedAtLimit())
                return false;
            pollfd descriptor{fd, event, 0};
            const int ready = ::poll(&descriptor, 1, waitStepMs);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    static ssize_t read(void* cookie, char* buffer, size_t size) {
        const auto* self = static_cast<pipe_t*>(cookie);
        for (;;) {
            if (!self->waitFor(POLLIN))
                return -1;
            const ssize_t got = ::read(self->fd, buffer, size);
            if (got >= 0 || (errno != EINTR && errno != EAGAIN))
                return got;
        }
    }

    // stdio takes 0 as the failure of a write.
    static ssize_t write(void* cookie, const char* data, size_t size) {
        const auto* self = static_cast<pipe_t*>(cookie);
        size_t done = 0;
        while (done < size) {
            if (!self->waitFor(POLLOUT))
                return static_cast<ssize_t>(done);
            const ssize_t written = writeWithoutSigpipe(self->fd, data + done, size - done);
            if (written > 0)
                done += static_cast<size_t>(written);
            else if (written < 0 && errno != EINTR && errno != EAGAIN)
                return static_cast<ssize_t>(done);
        }
        return static_cast<ssize_t>(done);
    }

    static int close(void* cookie) {
        std::unique_ptr<pipe_t> self(static_cast<pipe_t*>(cookie));
        return ::close(self->fd);
    }
};

scriptSystemAccess::~scriptSystemAccess() {
    endAll();
}

scriptSystemAccess& scriptSystemAccess::of(lua_State* L) {
    scriptSystemAccess* self = nullptr;
    std::memcpy(&self, lua_touserdata(L, lua_upvalueindex(1)), sizeof self);
    return *self;
}

void scriptSystemAccess::install(lua_State* L) {
    // Each function finds this object as a typed copy in a userdata upvalue,
    // and the stock function it wraps, if any, as the second.
    auto* stored = static_cast<scriptSystemAccess**>(lua_newuserdatauv(L, sizeof(scriptSystemAccess*), 0));
    *stored = this;
    const int self = lua_gettop(L);
    auto set = [&](const char* library, const char* name, lua_CFunction function, bool wrapsStock) {
        lua_getglobal(L, library);
        lua_pushvalue(L, self);
        if (wrapsStock)
            lua_getfield(L, -2, name);
        lua_pushcclosure(L, function, wrapsStock ? 2 : 1);
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    };
    set(LUA_OSLIBNAME, "execute", &osExecute, false);
    set(LUA_IOLIBNAME, "popen", &ioPopen, false);
    set(LUA_IOLIBNAME, "open", &ioOpen, false);
    set(LUA_IOLIBNAME, "lines", &ioLines, false);
    set(LUA_IOLIBNAME, "input", &ioInput, true);
    set(LUA_IOLIBNAME, "output", &ioOutput, true);
    lua_pop(L, 1);

    // The program's standard input may be a terminal nobody types into.
    lua_getglobal(L, LUA_IOLIBNAME);
    auto* input = static_cast<luaL_Stream*>(lua_newuserdatauv(L, sizeof(luaL_Stream), 0));
    input->closef = nullptr;
    luaL_setmetatable(L, LUA_FILEHANDLE);
    input->f = std::fopen("/dev/null", "re");
    if (input->f) {
        input->closef = &closeFile;
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "stdin");
        lua_getfield(L, -2, "input");
        lua_insert(L, -2);
        lua_call(L, 1, 0);
    } else {
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void scriptSystemAccess::checkRegularFile(lua_State* L, const char* name) {
    if (!name)
        luaL_error(L, "the standard input holds no chunk");
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return; // the stock function reports it
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular)
        luaL_error(L, "cannot open %s: %s", name, notRegularMessage);
}

pid_t scriptSystemAccess::spawn(const char* command, int childIn, int childOut) {
    children_.reserve(children_.size() + 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (childIn >= 0)
        posix_spawn_file_actions_adddup2(&actions, childIn, STDIN_FILENO);
    if (childOut >= 0)
        posix_spawn_file_actions_adddup2(&actions, childOut, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, which the program's signals to its own group miss
    // and which ends as one; the program's blocked and caught signals are
    // the command's stock ones again.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, signal);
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
    children_.push_back(child_t{pid, false, 0});
    return pid;
}

scriptSystemAccess::child_t* scriptSystemAccess::find(pid_t pid) {
    for (child_t& child : children_)
        if (child.pid == pid)
            return &child;
    return nullptr;
}

bool scriptSystemAccess::waitLeader(pid_t pid) {
    for (;;) {
        siginfo_t info{};
        // The shell stays a zombie, so its id names no other group meanwhile.
        const int result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == pid)
            return true;
        if (result != 0 && errno != EINTR)
            return true;
        if (limits_.passed())
            return false;
        ::poll(nullptr, 0, waitStepMs);
    }
}

void scriptSystemAccess::endGroup(child_t& child, bool grace) {
    if (child.reaped)
        return;
    ::kill(-child.pid, SIGTERM);
    if (grace) {
        const uint64_t until = nowMs() + graceMs;
        for (;;) {
            siginfo_t info{};
            const int result = ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if ((result == 0 && info.si_pid == child.pid) || (result != 0 && errno != EINTR) || nowMs() >= until)
                break;
            ::poll(nullptr, 0, waitStepMs);
        }
    }
    ::kill(-child.pid, SIGKILL);
    int status = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(child.pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    child.reaped = true;
    child.status = reaped == child.pid ? status : 0;
}

void scriptSystemAccess::endAll() {
    // All groups have their grace at once.
    for (const child_t& child : children_)
        if (!child.reaped)
            ::kill(-child.pid, SIGTERM);
    const uint64_t until = nowMs() + graceMs;
    for (child_t& child : children_) {
        while (!child.reaped && nowMs() < until) {
            siginfo_t info{};
            const int result = ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if ((result == 0 && info.si_pid == child.pid) || (result != 0 && errno != EINTR))
                break;
            ::poll(nullptr, 0, waitStepMs);
        }
        endGroup(child, false);
    }
}

int scriptSystemAccess::osExecute(lua_State* L) {
    const char* command = luaL_optstring(L, 1, nullptr);
    if (!command) {
        lua_pushboolean(L, ::access(shellPath, X_OK) == 0);
        return 1;
    }
    scriptSystemAccess& self = of(L);
    const pid_t pid = self.spawn(command, -1, -1);
    if (pid < 0)
        return luaL_fileresult(L, 0, nullptr);
    const bool returned = self.waitLeader(pid);
    child_t* child = self.find(pid);
    self.endGroup(*child, !returned);
    const int status = child->status;
    std::erase_if(self.children_, [pid](const child_t& c) { return c.pid == pid; });
    if (!returned) {
        self.limits_.raise(L);
        return luaL_error(L, "the command was ended at the run's limit");
    }
    errno = 0;
    return luaL_execresult(L, status);
}

int scriptSystemAccess::ioPopen(lua_State* L) {
    const char* command = luaL_checkstring(L, 1);
    const char* mode = luaL_optstring(L, 2, "r");
    luaL_argcheck(L, (mode[0] == 'r' || mode[0] == 'w') && mode[1] == '\0', 2, "invalid mode");
    scriptSystemAccess& self = of(L);
    auto* stream = static_cast<popenStream_t*>(lua_newuserdatauv(L, sizeof(popenStream_t), 0));
    stream->stream.f = nullptr;
    stream->stream.closef = nullptr;
    stream->pid = 0;
    stream->owner = &self;
    luaL_setmetatable(L, LUA_FILEHANDLE);
    auto cookie = std::make_unique<pipe_t>(pipe_t{&self, -1, 0});
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return luaL_fileresult(L, 0, command);
    const bool reading = mode[0] == 'r';
    const int ours = reading ? ends[0] : ends[1];
    const int theirs = reading ? ends[1] : ends[0];
    const pid_t pid = self.spawn(command, reading ? -1 : theirs, reading ? theirs : -1);
    const int error = errno;
    ::close(theirs);
    if (pid < 0) {
        ::close(ours);
        errno = error;
        return luaL_fileresult(L, 0, command);
    }
    ::fcntl(ours, F_SETFL, ::fcntl(ours, F_GETFL) | O_NONBLOCK);
    cookie->fd = ours;
    cookie->pid = pid;
    cookie_io_functions_t functions{};
    functions.read = reading ? &pipe_t::read : nullptr;
    functions.write = reading ? nullptr : &pipe_t::write;
    functions.close = &pipe_t::close;
    FILE* file = ::fopencookie(cookie.get(), reading ? "r" : "w", functions);
    if (!file) {
        ::close(ours);
        self.endGroup(*self.find(pid), false);
        return luaL_fileresult(L, 0, command);
    }
    cookie.release();
    stream->stream.f = file;
    stream->pid = pid;
    stream->stream.closef = &closePipe;
    return 1;
}

// The stock pclose's results: the command's exit, once its shell has returned.
int scriptSystemAccess::closePipe(lua_State* L) {
    auto* stream = static_cast<popenStream_t*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    std::fclose(stream->stream.f);
    scriptSystemAccess& self = *stream->owner;
    child_t* child = self.find(stream->pid);
    if (!child) {
        errno = ECHILD;
        return luaL_fileresult(L, 0, nullptr);
    }
    const bool returned = child->reaped || self.waitLeader(stream->pid);
    self.endGroup(*child, !returned);
    const int status = child->status;
    const pid_t pid = stream->pid;
    std::erase_if(self.children_, [pid](const child_t& c) { return c.pid == pid; });
    if (!returned) {
        // Also called by the collector: the hook raises the limit's error.
        self.limits_.stopSoon();
        errno = ECANCELED;
        return luaL_fileresult(L, 0, nullptr);
    }
    errno = 0;
    return luaL_execresult(L, status);
}

int scriptSystemAccess::ioOpen(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* mode = luaL_optstring(L, 2, "r");
    luaL_argcheck(L, validMode(mode), 2, "invalid mode");
    return pushOpened(L, name, mode);
}

// io.lines with a file name: the file's own lines, and the file to close
// with the loop; without one, the default input's.
int scriptSystemAccess::ioLines(lua_State* L) {
    if (lua_isnone(L, 1))
        lua_pushnil(L);
    const bool named = !lua_isnil(L, 1);
    if (named) {
        openOrRaise(L, luaL_checkstring(L, 1), "r");
    } else {
        lua_getglobal(L, LUA_IOLIBNAME);
        lua_getfield(L, -1, "input");
        lua_remove(L, -2);
        lua_call(L, 0, 1);
    }
    lua_replace(L, 1);
    // file, file, formats: the first stays for the results.
    lua_pushvalue(L, 1);
    lua_insert(L, 1);
    const int arguments = lua_gettop(L) - 1;
    lua_getfield(L, 2, "lines");
    lua_insert(L, 2);
    lua_call(L, arguments, 1);
    if (!named)
        return 1;
    lua_pushnil(L);
    lua_pushnil(L);
    lua_pushvalue(L, 1);
    return 4;
}

int scriptSystemAccess::ioInput(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        openOrRaise(L, lua_tostring(L, 1), "r");
        lua_replace(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int scriptSystemAccess::ioOutput(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        openOrRaise(L, lua_tostring(L, 1), "w");
        lua_replace(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

} // namespace luascript
