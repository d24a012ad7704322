#include "luascript/exec/scriptSystemAccess.h"

#include "platform/commandGroups.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace luascript {

namespace {

// How often a wait looks at the run's limits.
constexpr int waitStepMs = 5;
// What a reaper may take past the grace: its rounds of SIGKILL (2 s at most)
// and a loaded machine. Only past it is the reaper itself killed.
constexpr int reaperMarginMs = 3000;
constexpr const char* notRegularMessage = "not a regular file (a FIFO or a device could block the run)";

uint64_t nowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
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

// The stock io.open's results: the file, or fail, a message and a number.
int pushOpened(lua_State* L, const char* name, const char* mode) {
    auto* stream = static_cast<luaL_Stream*>(lua_newuserdatauv(L, sizeof(luaL_Stream), 0));
    stream->closef = nullptr;
    luaL_setmetatable(L, LUA_FILEHANDLE);
    errno = 0;
    stream->f = platform::openRegularFile(name, mode);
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
            owner->endGroup(*child);
        owner->limits_.stopSoon();
        errno = ECANCELED;
        return true;
    }

    bool waitFor(bool forWriting) const {
        for (;;) {
            if (stoppedAtLimit())
                return false;
            const int ready = platform::waitDescriptor(fd, forWriting, waitStepMs);
            if (ready != 0)
                return ready > 0;
        }
    }

    static ptrdiff_t read(void* cookie, char* buffer, size_t size) {
        const auto* self = static_cast<pipe_t*>(cookie);
        for (;;) {
            if (!self->waitFor(false))
                return -1;
            const ptrdiff_t got = platform::readDescriptor(self->fd, buffer, size);
            if (got >= 0 || (errno != EINTR && errno != EAGAIN))
                return got;
        }
    }

    // stdio takes 0 as the failure of a write.
    static ptrdiff_t write(void* cookie, const char* data, size_t size) {
        const auto* self = static_cast<pipe_t*>(cookie);
        size_t done = 0;
        while (done < size) {
            if (!self->waitFor(true))
                return static_cast<ptrdiff_t>(done);
            const ptrdiff_t written = platform::writeWithoutSigpipe(self->fd, data + done, size - done);
            if (written > 0)
                done += static_cast<size_t>(written);
            else if (written < 0 && errno != EINTR && errno != EAGAIN)
                return static_cast<ptrdiff_t>(done);
        }
        return static_cast<ptrdiff_t>(done);
    }

    static int close(void* cookie) {
        std::unique_ptr<pipe_t> self(static_cast<pipe_t*>(cookie));
        platform::closeDescriptor(self->fd);
        return 0;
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
    // One that cannot be opened is the stock function's to report.
    if (platform::isRegularFile(name) == 0)
        luaL_error(L, "cannot open %s: %s", name, notRegularMessage);
}

pid_t scriptSystemAccess::spawn(const char* command, int childIn, int childOut) {
    children_.reserve(children_.size() + 1);
    const platform::command_t started = platform::startCommand(command, childIn, childOut, graceMs);
    if (started.pid > 0)
        children_.push_back(child_t{started.pid, started.statusFd, false, 0});
    return started.pid;
}

scriptSystemAccess::child_t* scriptSystemAccess::find(pid_t pid) {
    for (child_t& child : children_)
        if (child.pid == pid)
            return &child;
    return nullptr;
}

bool scriptSystemAccess::waitLeader(pid_t pid) {
    while (!platform::childEnded(pid)) {
        if (limits_.passed())
            return false;
        platform::pauseMs(waitStepMs);
    }
    return true;
}

// The reaper ends what is below it at SIGTERM and then itself; killed
// itself, it would leave them to the system.
void scriptSystemAccess::endGroup(child_t& child) {
    if (child.reaped)
        return;
    if (!platform::childEnded(child.pid)) {
        platform::signalGroup(child.pid, SIGTERM);
        const uint64_t until = nowMs() + graceMs + reaperMarginMs;
        while (!platform::childEnded(child.pid) && nowMs() < until)
            platform::pauseMs(waitStepMs);
    }
    platform::command_t command{child.pid, child.statusFd};
    child.status = platform::reapCommand(command);
    child.statusFd = -1;
    child.reaped = true;
}

void scriptSystemAccess::endAll() {
    // All commands have their grace at once.
    for (const child_t& child : children_)
        if (!child.reaped && !platform::childEnded(child.pid))
            platform::signalGroup(child.pid, SIGTERM);
    const uint64_t until = nowMs() + graceMs + reaperMarginMs;
    for (child_t& child : children_) {
        while (!child.reaped && !platform::childEnded(child.pid) && nowMs() < until)
            platform::pauseMs(waitStepMs);
        endGroup(child);
    }
}

int scriptSystemAccess::osExecute(lua_State* L) {
    const char* command = luaL_optstring(L, 1, nullptr);
    if (!command) {
        lua_pushboolean(L, platform::commandShellAvailable());
        return 1;
    }
    scriptSystemAccess& self = of(L);
    const pid_t pid = self.spawn(command, -1, -1);
    if (pid < 0)
        return luaL_fileresult(L, 0, nullptr);
    const bool returned = self.waitLeader(pid);
    child_t* child = self.find(pid);
    self.endGroup(*child);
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
    if (!platform::makePipe(ends))
        return luaL_fileresult(L, 0, command);
    const bool reading = mode[0] == 'r';
    const int ours = reading ? ends[0] : ends[1];
    const int theirs = reading ? ends[1] : ends[0];
    const pid_t pid = self.spawn(command, reading ? -1 : theirs, reading ? theirs : -1);
    const int error = errno;
    platform::closeDescriptor(theirs);
    if (pid < 0) {
        platform::closeDescriptor(ours);
        errno = error;
        return luaL_fileresult(L, 0, command);
    }
    platform::setNonBlocking(ours);
    cookie->fd = ours;
    cookie->pid = pid;
    platform::customStreamCalls_t calls;
    calls.read = reading ? &pipe_t::read : nullptr;
    calls.write = reading ? nullptr : &pipe_t::write;
    calls.close = &pipe_t::close;
    FILE* file = platform::openCustomStream(cookie.get(), reading, calls);
    if (!file) {
        const int failure = errno;
        platform::closeDescriptor(ours);
        self.endGroup(*self.find(pid));
        errno = failure;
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
    self.endGroup(*child);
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

namespace {

// io.input and io.output: a file name is opened through the checked opener,
// and the file handed on to the library's own function (upvalue 2).
int defaultFile(lua_State* L, const char* mode) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        openOrRaise(L, lua_tostring(L, 1), mode);
        lua_replace(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

} // namespace

int scriptSystemAccess::ioInput(lua_State* L) {
    return defaultFile(L, "r");
}

int scriptSystemAccess::ioOutput(lua_State* L) {
    return defaultFile(L, "w");
}

} // namespace luascript
