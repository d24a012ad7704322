#include "luascript/exec/scriptSystemAccess.h"

#include "LuaIntf/NativeError.h"
#include "logControl/processLogger.h"
#include "luascript/exec/scriptExecContext.h"
#include "platform/commandGroups.h"
#include "platform/processControl.h"
#include "platform/streamFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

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

// A file the script opened (io.open, io.lines, io.input, io.output,
// io.tmpfile, the standard input): the stock file handle, what its buffer is
// charged to, and for its writes the end of the file as far as known (-1 not
// yet asked) and whether they append.
struct regularFile_t {
    luaL_Stream stream;
    scriptMemoryAccount* account;
    int64_t knownEnd;
    bool append;
};

// The script's standard output or error: a stock file handle over /dev/null,
// whose writes go to the log instead.
struct standardStream_t {
    luaL_Stream stream;
    bool error;
};

int closeFile(lua_State* L) {
    auto* file = static_cast<regularFile_t*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    errno = 0;
    const bool closed = std::fclose(file->stream.f) == 0;
    file->account->release(scriptSystemAccess::openFileBytes);
    return luaL_fileresult(L, closed, nullptr);
}

// As the stock standard streams: a script cannot close them.
int closeStandard(lua_State* L) {
    auto* stream = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    stream->closef = &closeStandard;
    luaL_pushfail(L);
    lua_pushliteral(L, "cannot close standard file");
    return 2;
}

// A new file handle for a stream the opener gives; its buffer is charged
// first (a run past its ceiling gets "not enough memory"). The opener's null
// leaves the handle closed, nothing charged.
template <typename opener_t>
regularFile_t* pushFile(lua_State* L, scriptMemoryAccount& account, bool append, opener_t open) {
    auto* file = static_cast<regularFile_t*>(lua_newuserdatauv(L, sizeof(regularFile_t), 0));
    file->stream.f = nullptr;
    file->stream.closef = nullptr;
    file->account = &account;
    file->knownEnd = -1;
    file->append = append;
    luaL_setmetatable(L, LUA_FILEHANDLE);
    try {
        account.charge(scriptSystemAccess::openFileBytes);
    } catch (const std::exception&) {
        LuaIntf::raiseNativeError(L);
    }
    file->stream.f = open();
    if (file->stream.f) {
        file->stream.closef = &closeFile;
    } else {
        const int error = errno;
        account.release(scriptSystemAccess::openFileBytes);
        errno = error;
    }
    return file;
}

// The stock io.open's results: the file, or fail, a message and a number.
int pushOpened(lua_State* L, scriptMemoryAccount& account, const char* name, const char* mode) {
    errno = 0;
    if (pushFile(L, account, mode[0] == 'a', [&] { return platform::openRegularFile(name, mode); })->stream.f)
        return 1;
    if (errno != 0)
        return luaL_fileresult(L, 0, name);
    luaL_pushfail(L);
    lua_pushfstring(L, "%s: %s", name, notRegularMessage);
    lua_pushinteger(L, EINVAL);
    return 3;
}

// Opens name or raises the stock error text.
void openOrRaise(lua_State* L, scriptMemoryAccount& account, const char* name, const char* mode) {
    if (pushOpened(L, account, name, mode) != 1)
        luaL_error(L, "%s", lua_tostring(L, -2));
}

// The text the stock write gives a number.
std::string writtenNumber(lua_State* L, int index) {
    char text[64];
    const int length = lua_isinteger(L, index)
                           ? std::snprintf(text, sizeof text, LUA_INTEGER_FMT,
                                           static_cast<LUAI_UACINT>(lua_tointeger(L, index)))
                           : std::snprintf(text, sizeof text, LUA_NUMBER_FMT,
                                           static_cast<LUAI_UACNUMBER>(lua_tonumber(L, index)));
    return std::string(text, static_cast<size_t>(std::clamp(length, 0, int(sizeof text) - 1)));
}

// The bytes the stock write would write of its arguments from index first
// on, with its error for one that is no string or number.
uint64_t writtenBytes(lua_State* L, int first) {
    uint64_t bytes = 0;
    for (int i = first, top = lua_gettop(L); i <= top; ++i) {
        size_t length = 0;
        if (lua_type(L, i) == LUA_TNUMBER)
            length = writtenNumber(L, i).size();
        else
            luaL_checklstring(L, i, &length);
        bytes += length;
    }
    return bytes;
}

// The stock file:write (upvalue 2) with the arguments as they are.
int stockWrite(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The parser's reader of loadfile and dofile: a piece of the file at a time,
// the run's limits looked at between two. As the stock loader, a byte order
// mark at the start is skipped and a first line beginning with '#' is left
// out but for its line end.
struct chunkReader_t {
    FILE* file;
    char* buffer;
    std::function<void(lua_State*)> between;
    bool started = false;
    bool inFirstLine = false;

    static const char* read(lua_State* L, void* data, size_t* size) {
        auto* self = static_cast<chunkReader_t*>(data);
        for (;;) {
            if (self->started)
                self->between(L);
            const size_t got =
                std::fread(self->buffer, 1, scriptSystemAccess::chunkPieceBytes, self->file);
            *size = 0;
            if (got == 0)
                return nullptr;
            const char* at = self->buffer;
            const char* end = at + got;
            if (!self->started) {
                self->started = true;
                static constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
                if (got >= 3 && std::memcmp(at, byteOrderMark, 3) == 0)
                    at += 3;
                self->inFirstLine = at < end && *at == '#';
            }
            if (self->inFirstLine) {
                const auto* lineEnd = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
                if (!lineEnd)
                    continue;
                self->inFirstLine = false;
                at = lineEnd; // its line end keeps the line numbers
            }
            *size = size_t(end - at);
            if (*size > 0)
                return at;
        }
    }
};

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

    // What the command writes to its standard error meanwhile is taken, so
    // that it never waits for the log while the script waits for it.
    bool waitFor(bool forWriting) const {
        for (;;) {
            if (stoppedAtLimit())
                return false;
            const int ready = owner->waitWithOutput(owner->find(pid), fd, forWriting, waitStepMs);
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
    for (FILE* file : standardFiles_)
        std::fclose(file);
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
    set(LUA_IOLIBNAME, "tmpfile", &ioTmpfile, false);
    // Every write goes through file:write, the stock one behind it.
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_getfield(L, -1, "__index");
    lua_getfield(L, -1, "write");
    const int stock = lua_gettop(L);
    lua_getglobal(L, LUA_IOLIBNAME);
    lua_pushvalue(L, self);
    lua_pushvalue(L, stock);
    lua_pushcclosure(L, &ioWrite, 2);
    lua_setfield(L, -2, "write");
    lua_pop(L, 1);
    lua_pushvalue(L, self);
    lua_pushvalue(L, stock);
    lua_pushcclosure(L, &fileWrite, 2);
    lua_setfield(L, stock - 1, "write");
    lua_pop(L, 3);
    lua_pop(L, 1);
    pushStandardStreams(L);
}

// The program's standard input may be a terminal nobody types into; its
// standard output and error are the program's logs.
void scriptSystemAccess::pushStandardStreams(lua_State* L) {
    lua_getglobal(L, LUA_IOLIBNAME);
    const int io = lua_gettop(L);
    if (pushFile(L, *limits_.account, false, [] { return std::fopen("/dev/null", "re"); })->stream.f) {
        lua_pushvalue(L, -1);
        lua_setfield(L, io, "stdin");
        lua_getfield(L, io, "input");
        lua_insert(L, -2);
        lua_call(L, 1, 0);
    } else {
        lua_pop(L, 1);
    }
    for (const bool error : {false, true}) {
        FILE* sink = std::fopen("/dev/null", "we");
        if (!sink)
            continue;
        standardFiles_.push_back(sink);
        auto* stream = static_cast<standardStream_t*>(lua_newuserdatauv(L, sizeof(standardStream_t), 0));
        stream->stream.f = sink;
        stream->stream.closef = &closeStandard;
        stream->error = error;
        luaL_setmetatable(L, LUA_FILEHANDLE);
        lua_setfield(L, io, error ? "stderr" : "stdout");
    }
    lua_getfield(L, io, "output");
    lua_getfield(L, io, "stdout");
    lua_call(L, 1, 0);
    lua_pop(L, 1);
}

pid_t scriptSystemAccess::spawn(const char* command, int childIn, int childOut, bool& reaperUnstartable) {
    reaperUnstartable = false;
    children_.reserve(children_.size() + 1);
    // The command's standard output (unless it is the script's pipe) and
    // error: pipes the run reads into the log, never the program's own.
    int logged[2][2] = {{-1, -1}, {-1, -1}};
    const auto closeAll = [&] {
        for (auto& ends : logged)
            for (int& end : ends) {
                platform::closeDescriptor(end);
                end = -1;
            }
    };
    if ((childOut < 0 && !platform::makePipe(logged[0])) || !platform::makePipe(logged[1])) {
        const int error = errno;
        closeAll();
        errno = error;
        return -1;
    }
    const platform::command_t started = platform::startCommand(
        command, childIn, childOut >= 0 ? childOut : logged[0][1], logged[1][1], graceMs);
    const int error = errno;
    for (auto& ends : logged) {
        platform::closeDescriptor(ends[1]);
        ends[1] = -1;
    }
    if (started.pid <= 0) {
        closeAll();
        reaperUnstartable = started.reaperUnstartable;
        errno = error;
        return -1;
    }
    child_t child{started.pid, started.statusFd, false, 0, {}};
    for (int stream = 0; stream < 2; ++stream) {
        child.output[stream].fd = logged[stream][0];
        if (child.output[stream].fd >= 0)
            platform::setNonBlocking(child.output[stream].fd);
    }
    children_.push_back(std::move(child));
    return started.pid;
}

int scriptSystemAccess::startFailed(lua_State* L, const char* name, bool reaperUnstartable) {
    const int error = errno;
    if (!reaperUnstartable)
        return luaL_fileresult(L, 0, name);
    const std::string reaper = platform::commandReaperProgram();
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        KVLOG_AT(execLogGroup(), ::kvLog::error, nullptr)
            << "Script commands cannot run: the command reaper " << (reaper.empty() ? "(unknown)" : reaper)
            << " cannot be started: " << platform::systemErrorText(error);
    luaL_pushfail(L);
    if (name)
        lua_pushfstring(L, "%s: the command reaper %s cannot be started: %s", name, reaper.c_str(),
                        std::strerror(error));
    else
        lua_pushfstring(L, "the command reaper %s cannot be started: %s", reaper.c_str(),
                        std::strerror(error));
    lua_pushinteger(L, error);
    return 3;
}

int scriptSystemAccess::waitWithOutput(child_t* child, int fd, bool forWriting, int timeoutMs) {
    platform::descriptorWait_t waits[3];
    size_t count = 0;
    if (fd >= 0)
        waits[count++] = platform::descriptorWait_t{fd, forWriting, false};
    if (child)
        for (const output_t& output : child->output)
            if (output.fd >= 0)
                waits[count++] = platform::descriptorWait_t{output.fd, false, false};
    const int ready = platform::waitDescriptors(waits, count, timeoutMs);
    if (child)
        takeOutput(*child, false);
    if (ready <= 0)
        return ready;
    return fd >= 0 && waits[0].ready ? 1 : 0;
}

void scriptSystemAccess::takeOutput(child_t& child, bool atTheEnd) {
    char buffer[16 << 10];
    for (int stream = 0; stream < 2; ++stream) {
        output_t& output = child.output[stream];
        const bool error = stream == 1;
        bool ends = atTheEnd;
        // A bounded share at a time: the wait looks at the run's limits between two.
        for (int reads = 0; output.fd >= 0 && reads < 16; ++reads) {
            const ptrdiff_t got = platform::readDescriptor(output.fd, buffer, sizeof buffer);
            if (got > 0) {
                takeText(output, error, buffer, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || errno != EAGAIN)
                ends = true;
            break;
        }
        // What a process the reaper could not end may still write is left out.
        if (ends && output.fd >= 0) {
            if (!output.line.empty() || output.cut)
                logLine(output, error);
            platform::closeDescriptor(output.fd);
            output.fd = -1;
        }
    }
}

// Each line of the command's text is a line of the log, its first kilobytes
// as of a write to the script's own standard stream; every byte read counts
// as written, and each line's own part besides.
void scriptSystemAccess::takeText(output_t& output, bool error, const char* data, size_t size) {
    if (!chargeLogged(size))
        return;
    while (size > 0) {
        const auto* end = static_cast<const char*>(std::memchr(data, '\n', size));
        const size_t length = end ? static_cast<size_t>(end - data) : size;
        const size_t taken =
            std::min(length, standardTextBytes - std::min(output.line.size(), standardTextBytes));
        output.line.append(data, taken);
        output.cut = output.cut || taken < length;
        if (!end)
            return;
        logLine(output, error);
        data = end + 1;
        size -= length + 1;
    }
}

void scriptSystemAccess::logLine(output_t& output, bool error) {
    std::string text = std::move(output.line);
    if (output.cut)
        text += " [cut]";
    output.line.clear();
    output.cut = false;
    if (chargeLogged(standardLineBytes) && limits_.standardText)
        limits_.standardText(error, text);
}

bool scriptSystemAccess::chargeLogged(uint64_t bytes) {
    try {
        limits_.account->chargeOutput(static_cast<size_t>(std::min<uint64_t>(bytes, SIZE_MAX)));
        return true;
    } catch (const std::exception&) {
        // Past the bound the run stops at its limit; the text is left out.
        limits_.stopSoon();
        return false;
    }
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
        platform::continueIfStopped(pid);
        waitWithOutput(find(pid), -1, false, waitStepMs);
    }
    return true;
}

// The reaper ends what is below it at SIGTERM and then itself; killed
// itself, what it leaves comes to the program, which ends it then.
void scriptSystemAccess::endGroup(child_t& child) {
    if (child.reaped)
        return;
    if (!platform::childEnded(child.pid)) {
        // Stopped, the reaper takes its SIGTERM once continued.
        platform::signalGroup(child.pid, SIGTERM);
        platform::signalGroup(child.pid, SIGCONT);
        const uint64_t until = nowMs() + graceMs + reaperMarginMs;
        while (!platform::childEnded(child.pid) && nowMs() < until) {
            platform::continueIfStopped(child.pid);
            waitWithOutput(&child, -1, false, waitStepMs);
        }
    }
    platform::command_t command{child.pid, child.statusFd};
    child.status = platform::reapCommand(command);
    child.statusFd = -1;
    child.reaped = true;
    takeOutput(child, true);
}

void scriptSystemAccess::endAll() {
    // All commands have their grace at once.
    for (const child_t& child : children_)
        if (!child.reaped && !platform::childEnded(child.pid)) {
            platform::signalGroup(child.pid, SIGTERM);
            platform::signalGroup(child.pid, SIGCONT);
        }
    const uint64_t until = nowMs() + graceMs + reaperMarginMs;
    for (child_t& child : children_) {
        while (!child.reaped && !platform::childEnded(child.pid) && nowMs() < until) {
            platform::continueIfStopped(child.pid);
            waitWithOutput(&child, -1, false, waitStepMs);
        }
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
    bool reaperUnstartable = false;
    const pid_t pid = self.spawn(command, -1, -1, reaperUnstartable);
    if (pid < 0)
        return startFailed(L, reaperUnstartable ? command : nullptr, reaperUnstartable);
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
    bool reaperUnstartable = false;
    const pid_t pid = self.spawn(command, reading ? -1 : theirs, reading ? theirs : -1, reaperUnstartable);
    const int error = errno;
    platform::closeDescriptor(theirs);
    if (pid < 0) {
        platform::closeDescriptor(ours);
        errno = error;
        return startFailed(L, command, reaperUnstartable);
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
    return pushOpened(L, *of(L).limits_.account, name, mode);
}

// io.lines with a file name: the file's own lines, and the file to close
// with the loop; without one, the default input's.
int scriptSystemAccess::ioLines(lua_State* L) {
    if (lua_isnone(L, 1))
        lua_pushnil(L);
    const bool named = !lua_isnil(L, 1);
    if (named) {
        openOrRaise(L, *of(L).limits_.account, luaL_checkstring(L, 1), "r");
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
int defaultFile(lua_State* L, scriptMemoryAccount& account, const char* mode) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        openOrRaise(L, account, lua_tostring(L, 1), mode);
        lua_replace(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

} // namespace

int scriptSystemAccess::ioInput(lua_State* L) {
    return defaultFile(L, *of(L).limits_.account, "r");
}

int scriptSystemAccess::ioOutput(lua_State* L) {
    return defaultFile(L, *of(L).limits_.account, "w");
}

int scriptSystemAccess::ioTmpfile(lua_State* L) {
    errno = 0;
    if (pushFile(L, *of(L).limits_.account, false, [] { return std::tmpfile(); })->stream.f)
        return 1;
    return luaL_fileresult(L, 0, nullptr);
}

void scriptSystemAccess::chargeOutput(lua_State* L, uint64_t bytes) {
    try {
        limits_.account->chargeOutput(static_cast<size_t>(std::min<uint64_t>(bytes, SIZE_MAX)));
    } catch (const std::exception&) {
        // The run's bound: its error, as at any limit; an account without a
        // bound of its own refused memory.
        limits_.raise(L);
        LuaIntf::raiseNativeError(L);
    }
}

// file:write, also of the default output (io.write): the bytes it writes, and
// on a regular file the hole between the file's end and a position past it,
// count against the output bound before the stock write; the standard
// streams' text goes to the log.
int scriptSystemAccess::fileWrite(lua_State* L) {
    auto* stream = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    if (!stream->closef)
        return luaL_error(L, "attempt to use a closed file");
    scriptSystemAccess& self = of(L);
    if (stream->closef == &closeStandard)
        return self.writeStandard(L, reinterpret_cast<standardStream_t*>(stream)->error);
    const uint64_t bytes = writtenBytes(L, 2);
    if (stream->closef != &closeFile) {
        self.chargeOutput(L, bytes);
        return stockWrite(L);
    }
    auto* file = reinterpret_cast<regularFile_t*>(stream);
    uint64_t hole = 0;
    const int64_t at = file->append ? -1 : platform::streamPosition(stream->f);
    if (at > file->knownEnd) {
        // Past what this run wrote: the file's own end (another writer may have moved it).
        file->knownEnd = std::max(file->knownEnd, platform::streamFileSize(stream->f));
        if (at > file->knownEnd && file->knownEnd >= 0)
            hole = static_cast<uint64_t>(at - file->knownEnd);
    }
    self.chargeOutput(L, bytes + hole);
    if (at >= 0)
        file->knownEnd = std::max(file->knownEnd, at + static_cast<int64_t>(bytes));
    return stockWrite(L);
}

int scriptSystemAccess::ioWrite(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_IO_output");
    const auto* stream = static_cast<const luaL_Stream*>(lua_touserdata(L, -1));
    if (!stream || !stream->closef)
        return luaL_error(L, "default %s file is closed", "output");
    lua_insert(L, 1);
    return fileWrite(L);
}

// One call's text, as print takes it: its first kilobytes in one log line,
// a final line end left to the line itself. All of it counts as written,
// and the log line's own part besides: a loop of short writes fills the log
// as fast as one of long ones.
int scriptSystemAccess::writeStandard(lua_State* L, bool error) {
    std::string text;
    bool cut = false;
    uint64_t bytes = 0;
    for (int i = 2, top = lua_gettop(L); i <= top; ++i) {
        std::string number;
        size_t length = 0;
        const char* piece = nullptr;
        if (lua_type(L, i) == LUA_TNUMBER) {
            number = writtenNumber(L, i);
            piece = number.data();
            length = number.size();
        } else {
            piece = luaL_checklstring(L, i, &length);
        }
        bytes += length;
        const size_t taken = std::min(length, standardTextBytes - text.size());
        text.append(piece, taken);
        cut = cut || taken < length;
    }
    if (bytes == 0) {
        lua_pushvalue(L, 1);
        return 1;
    }
    chargeOutput(L, bytes + standardLineBytes);
    if (!cut && !text.empty() && text.back() == '\n')
        text.pop_back();
    if (cut)
        text += " [cut]";
    if (limits_.standardText)
        limits_.standardText(error, text);
    lua_pushvalue(L, 1);
    return 1;
}

int scriptSystemAccess::loadFile(lua_State* L, const char* name) {
    if (!name)
        luaL_error(L, "the standard input holds no chunk");
    auto* buffer = static_cast<char*>(lua_newuserdatauv(L, chunkPieceBytes, 0));
    const int bufferIndex = lua_gettop(L);
    lua_pushfstring(L, "@%s", name);
    errno = 0;
    FILE* file = platform::openRegularFile(name, "r");
    if (!file) {
        if (errno == 0)
            luaL_error(L, "cannot open %s: %s", name, notRegularMessage);
        const int error = errno;
        lua_pushfstring(L, "cannot open %s: %s", name, std::strerror(error));
        lua_rotate(L, bufferIndex, 1);
        lua_settop(L, bufferIndex);
        return LUA_ERRFILE;
    }
    chunkReader_t reader{file, buffer, [this](lua_State* state) {
                             if (limits_.passed())
                                 limits_.raise(state);
                         }};
    // A limit passed in a piece's read fails the load with the limit's
    // error; the run stops at its next instruction.
    int status = lua_load(L, &chunkReader_t::read, &reader, lua_tostring(L, -1), "t");
    if (std::ferror(file)) {
        const int error = errno;
        lua_settop(L, bufferIndex + 1);
        lua_pushfstring(L, "cannot read %s: %s", name, std::strerror(error));
        status = LUA_ERRFILE;
    }
    std::fclose(file);
    // The chunk or the message, in the buffer's place.
    lua_rotate(L, bufferIndex, 1);
    lua_settop(L, bufferIndex);
    return status;
}

} // namespace luascript
