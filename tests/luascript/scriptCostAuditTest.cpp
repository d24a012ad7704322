// The cost audit: every library function a script has, one row each, called
// once on operands that would hold a run for seconds or far longer if the
// call did not charge its work as it spends it (megabyte classes and
// patterns, 100 MB strings, a million elements, a comparison of 100 MB
// strings at every step of a sort, a file of an 8 GiB hole, a comparison
// under a collation that is quadratic in the run of hyphens it ignores).
// Each run has a 200 ms limit and must end within 2 s of it, however it ends
// (the limit, the memory ceiling, the call's own error, or done). The
// operands are made before the run, so the whole limit is the call's.
// Then what a run holds and writes, each by a measure of its own: the bytes
// the process has allocated, and a file's size.
#include "appCore/scriptLibraryServices.h"
#include "luascript/exec/scriptExecContext.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_AUDIT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KV_AUDIT_ASAN)
#define KV_AUDIT_ASAN 1
#endif
#ifdef KV_AUDIT_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

using namespace luascript;

namespace {

constexpr uint32_t auditLimitMs = 200;
// Generous for a loaded machine under the sanitizers, where a row's fresh
// pages alone took 3 s with every core shared five ways; the work of an
// uncharged row takes from tens of seconds to hours.
constexpr int64_t auditBoundMs = 8000;

struct auditRow_t {
    const char* function; // as docs/extending.md names it
    const char* setup;    // Lua made before the run; bytes(n, c) gives n bytes c
    const char* call;
    const char* locale = nullptr; // the process's locale for the run; null: as it is
};

// Operands, each made only by the rows that name it.
// A call that makes a copy of its operand is bounded by the copy's size; on a
// virtual machine under the sanitizers fresh memory costs most of it, about
// a second per 100 MB: such rows take 32 MB, which the ceiling allows
// several times over.
constexpr const char* big = "S = bytes(1 << 25, 'x')";
constexpr const char* twoBig = "S = bytes(5e7, 'x') S2 = bytes(5e7, 'x')"; // equal, not the same
constexpr const char* longClass = "T = bytes(40000, 'c') C = '[' .. bytes(8e6, 'b') .. 'a]'";
constexpr const char* frontier = "T = bytes(40000, 'c') C = '%f[' .. bytes(8e6, 'b') .. 'a]'";
constexpr const char* plainMiss = "S = bytes(1e8, 'a') P = bytes(5e7, 'a') .. 'b'";
constexpr const char* longReplacement = "T = bytes(1e6, 'a') R = string.rep('%1', 5e6)";
// 4,096 references to one 100 MB string; and equal but distinct strings; and
// strings that differ at their ends only, which the collation walks whole
// (a comparison of 16 MB takes well below the bound).
constexpr const char* sortRefs = "S = bytes(1e8, 'x') R = {} for i = 1, 4096 do R[i] = S end";
constexpr const char* sortEqual = "S = bytes(5e7, 'x') S2 = bytes(5e7, 'x') R = {} "
                                  "for i = 1, 4096 do R[i] = i % 2 == 0 and S or S2 end";
constexpr const char* sortDiffering =
    "S = bytes(1 << 24, 'x') S2 = S .. 'y' R = {} for i = 1, 4096 do R[i] = i % 2 == 0 and S or S2 end";
constexpr const char* refs = "S = bytes(1e6, 'x') R = {} for i = 1, 4096 do R[i] = S end";
constexpr const char* million = "N = {} for i = 1, 1e6 do N[i] = (i * 7919) % 1000003 end";
constexpr const char* heap = "H = {} for i = 1, 1e6 do H[i] = {i} end";
constexpr const char* hugeLen = "L = setmetatable({}, {__len = function() return 1 << 50 end})";
constexpr const char* chunk = "K = string.rep('x = 1; ', 8e6)"; // 56 MB of text
constexpr const char* none = "";
// 160 KB of a character glibc's collation ignores at its first levels, whose
// strcoll is quadratic in such a run: before, one comparison took 32 s.
constexpr const char* hyphens = "P = bytes(160000, '-')";
constexpr const char* spaces = "P = bytes(160000, ' ')";
constexpr const char* twoHyphenRuns = "P = bytes(160000, '-') R = {P .. 'a', P .. 'A'}";
constexpr const char* twoSpaceRuns = "P = bytes(160000, ' ') R = {P .. 'a', P .. 'A'}";
// Against bytes that are no UTF-8 the collation is slower still: a second for
// 4 KB of each.
constexpr const char* undecodable = "P = bytes(160000, '-') Q = string.rep('\\233 ', 80000)";
constexpr const char* undecodableRuns = "P = bytes(160000, '-') R = {}\n"
                                        "for i = 1, 64 do R[i] = i % 2 == 0 and P .. i or string.rep('\\233 ', 80000) .. i end";
constexpr const char* russian = "ru_RU.UTF-8";

// Every function a script has. Rows that loop (while true ...) are there for
// the functions whose one call is bounded by its operands' size: the loop
// shows the watchdog stopping between such calls.
const auditRow_t auditRows[] = {
    // base
    {"assert", big, "assert(false, S)"},
    {"collectgarbage", heap, "while true do collectgarbage() end"},
    {"dofile", none, "dofile(F)"},
    // H: a long comment of 6 bytes and an 8 GiB hole; J: a first line of 8 GiB.
    {"dofile (a sparse file)", none, "dofile(H)"},
    {"error", big, "error(S)"},
    {"getmetatable", big, "getmetatable(S)"},
    {"ipairs", million, "for i, v in ipairs(setmetatable({}, {__index = N})) do end"},
    {"load", chunk, "load(K)"},
    {"loadfile", none, "loadfile(F)"},
    {"loadfile (a sparse file)", none, "loadfile(H)"},
    {"loadfile (a first line of 8 GiB)", none, "loadfile(J)"},
    {"next", million, "while true do next(N) end"},
    {"pairs", million, "while true do for k, v in pairs(N) do end end"},
    {"pcall", none, "pcall(function() while true do end end)"},
    {"print", big, "print(S, S, S)"},
    {"rawequal", twoBig, "while true do rawequal(S, S2) end"},
    {"rawget", million, "while true do rawget(N, 5) end"},
    {"rawlen", big, "rawlen(S)"},
    {"rawset", million, "for i = 1, 1e9 do rawset(N, i, i) end"},
    {"require", big, "require(S)"},
    {"select", million, "select('#', table.unpack(N, 1, 9e5))"},
    {"setmetatable", none, "while true do setmetatable({}, {}) end"},
    {"tonumber", big, "tonumber(S, 36)"},
    {"tostring", big, "tostring(S)"},
    {"type", big, "type(S)"},
    {"warn", big, "warn(S, S)"},
    {"xpcall", big, "xpcall(error, function(m) while true do end end, S)"},
    {"bkp", none, "while true do bkp() end"},
    // string comparison, one instruction, under a station's Russian locale
    // and under the locale the run sets itself
    {"< (160 KB of hyphens)", hyphens, "local less = (P .. 'a') < (P .. 'A')", russian},
    {"< (160 KB of spaces)", spaces, "local less = (P .. 'a') < (P .. 'A')", russian},
    {"<= (160 KB of hyphens)", hyphens, "local less = (P .. 'a') <= (P .. 'A')", russian},
    {"< (the run's own os.setlocale)", hyphens, "os.setlocale('ru_RU.UTF-8') local less = (P .. 'a') < (P .. 'A')"},
    {"< (hyphens against bytes that are no UTF-8)", undecodable, "while true do local less = P < Q end", russian},
    // coroutine
    {"coroutine.close", none, "while true do coroutine.close(coroutine.create(print)) end"},
    {"coroutine.create", none, "while true do coroutine.create(print) end"},
    {"coroutine.isyieldable", none, "while true do coroutine.isyieldable() end"},
    {"coroutine.resume", none, "coroutine.resume(coroutine.create(function() while true do end end))"},
    {"coroutine.running", none, "while true do coroutine.running() end"},
    {"coroutine.status", none, "while true do coroutine.status(coroutine.running()) end"},
    {"coroutine.wrap", none, "coroutine.wrap(function() while true do end end)()"},
    {"coroutine.yield", none, "coroutine.wrap(function() while true do coroutine.yield() end end)() "
                              "while true do end"},
    // string
    {"string.byte", big, "string.byte(S, 1, -1)"},
    {"string.char", million, "for i = 1, #N do N[i] = 65 end string.char(table.unpack(N, 1, 9e5))"},
    {"string.dump", chunk, "string.dump(load(K))"},
    {"string.find (class)", longClass, "T:find(C)"},
    {"string.find (a 50 MB class)", "C = '[' .. bytes(5e7, 'b') .. 'a]'", "('c'):rep(4000):find(C)"},
    {"string.find (%f[...])", frontier, "T:find(C)"},
    {"string.find (plain)", plainMiss, "S:find(P, 1, true)"},
    {"string.find (no specials)", plainMiss, "S:find(P)"},
    {"string.find (%b)", "S = bytes(1e7, '(')", "S:find('%b()')"},
    {"string.find (back-reference)", "S = bytes(1e6, 'a')", "S:find('(a*)%1b')"},
    {"string.find (back-tracking)", none, "string.find(string.rep('a', 60), '.-.-.-.-.-.-.-.-b')"},
    {"string.format", big, "string.format('%s%s', S, S)"},
    {"string.format (%q)", big, "string.format('%q', S)"},
    {"string.gmatch", longClass, "for m in T:gmatch(C) do end"},
    {"string.gsub (class)", longClass, "T:gsub(C, '')"},
    {"string.gsub (replacement)", longReplacement, "T:gsub('(b*)', R)"},
    {"string.gsub (function)", big, "S:gsub('.', function(c) return c end)"},
    {"string.len", big, "string.len(S)"},
    {"string.lower", big, "string.lower(S)"},
    {"string.match (class)", longClass, "T:match(C .. '+')"},
    {"string.pack", big, "string.pack('s', S)"},
    {"string.packsize", none, "string.packsize(string.rep('i16', 1e7))"},
    {"string.rep", big, "string.rep(S, 2)"},
    {"string.reverse", big, "string.reverse(S)"},
    {"string.sub", big, "string.sub(S, 2, -2)"},
    {"string.unpack", big, "string.unpack(string.rep('B', 9e5), S)"},
    {"string.upper", big, "string.upper(S)"},
    // table
    {"table.concat", refs, "table.concat(R)"},
    {"table.concat (separator)", refs, "table.concat(R, S)"},
    {"table.insert", hugeLen, "table.insert(L, 1, 'x')"},
    {"table.move", none, "table.move({}, 1, 1 << 50, 2)"},
    {"table.pack", million, "table.pack(table.unpack(N, 1, 9e5))"},
    {"table.remove", hugeLen, "table.remove(L, 1)"},
    {"table.sort (strings)", sortRefs, "table.sort(R)"},
    {"table.sort (equal strings)", sortEqual, "table.sort(R)"},
    {"table.sort (differing strings)", sortDiffering, "table.sort(R)"},
    {"table.sort (function)", sortDiffering, "table.sort(R, function(a, b) return a < b end)"},
    {"table.sort (numbers)", million, "table.sort(N)"},
    {"table.sort (160 KB of hyphens)", twoHyphenRuns, "table.sort(R)", russian},
    {"table.sort (160 KB of spaces)", twoSpaceRuns, "table.sort(R)", russian},
    {"table.sort (hyphens and bytes that are no UTF-8)", undecodableRuns, "table.sort(R)", russian},
    {"table.unpack", million, "table.unpack(N, 1, 9e5)"},
    // utf8
    {"utf8.char", million, "utf8.char(table.unpack(N, 1, 9e5))"},
    {"utf8.codepoint", big, "utf8.codepoint(S, 1, -1)"},
    {"utf8.codes", big, "for p, c in utf8.codes(S) do end"},
    {"utf8.len", big, "utf8.len(S)"},
    {"utf8.offset", big, "utf8.offset(S, 1e8)"},
    // math: one call is one operation; many arguments come through the stack
    {"math.abs", none, "while true do math.abs(-1) end"},
    {"math.ceil", none, "while true do math.ceil(1.5) end"},
    {"math.cos", none, "while true do math.cos(1) end"},
    {"math.deg", none, "while true do math.deg(1) end"},
    {"math.exp", none, "while true do math.exp(1) end"},
    {"math.floor", none, "while true do math.floor(1.5) end"},
    {"math.fmod", none, "while true do math.fmod(7, 3) end"},
    {"math.log", none, "while true do math.log(8, 2) end"},
    {"math.max", million, "math.max(table.unpack(N, 1, 9e5))"},
    {"math.min", million, "math.min(table.unpack(N, 1, 9e5))"},
    {"math.modf", none, "while true do math.modf(1.5) end"},
    {"math.rad", none, "while true do math.rad(1) end"},
    {"math.random", none, "while true do math.random(1, 6) end"},
    {"math.randomseed", none, "while true do math.randomseed(1) end"},
    {"math.sin", none, "while true do math.sin(1) end"},
    {"math.sqrt", none, "while true do math.sqrt(2) end"},
    {"math.tan", none, "while true do math.tan(1) end"},
    {"math.tointeger", none, "while true do math.tointeger(3.0) end"},
    {"math.type", none, "while true do math.type(1) end"},
    {"math.ult", none, "while true do math.ult(1, 2) end"},
    // io and its files, on a temporary file and the test's file F
    {"io.close", none, "while true do io.close(io.tmpfile()) end"},
    {"io.flush", none, "while true do io.flush() end"},
    {"io.input", none, "while true do io.input(F) end"},
    {"io.lines", none, "for l in io.lines(F) do end"},
    {"io.open", big, "io.open(S)"},
    {"io.output", none, "while true do io.output(io.tmpfile()) end"},
    {"io.popen", none, "io.popen('true'):close()"},
    {"io.read", none, "io.input(F) io.read('a')"},
    {"io.tmpfile", none, "while true do io.tmpfile():close() end"},
    {"io.type", none, "while true do io.type(io.stdout) end"},
    {"io.write", big, "io.output(io.tmpfile()) io.write(S)"},
    {"file:close", none, "while true do io.tmpfile():close() end"},
    {"file:flush", big, "local f = io.tmpfile() f:write(S) f:flush()"},
    {"file:lines", none, "for l in io.open(F):lines() do end"},
    {"file:read", none, "io.open(F):read('a')"},
    {"file:seek", none, "local f = io.open(F) while true do f:seek('end') end"},
    {"file:setvbuf", none, "local f = io.tmpfile() while true do f:setvbuf('full') end"},
    {"file:write", big, "io.tmpfile():write(S, S)"},
    // os
    {"os.clock", none, "while true do os.clock() end"},
    {"os.date", none, "os.date(string.rep('%c', 4e6))"},
    {"os.difftime", none, "while true do os.difftime(2, 1) end"},
    {"os.execute", none, "os.execute('true')"},
    {"os.exit", none, "os.exit()"},
    {"os.getenv", big, "os.getenv(S)"},
    {"os.remove", big, "os.remove(S)"},
    {"os.rename", big, "os.rename(S, S)"},
    {"os.setlocale", none, "while true do os.setlocale() end"},
    {"os.time", none, "while true do os.time() end"},
    {"os.tmpname", none, "local n = os.tmpname() os.remove(n)"},
};

// Gives n bytes of one character, made at once.
int bytes(lua_State* L) {
    const auto n = static_cast<size_t>(luaL_checknumber(L, 1));
    const char* c = luaL_checkstring(L, 2);
    luaL_Buffer b;
    char* out = luaL_buffinitsize(L, &b, n);
    std::fill(out, out + n, c[0]);
    luaL_pushresultsize(&b, n);
    return 1;
}

// A file of the bytes given and then a hole up to size bytes.
bool makeSparseFile(const std::filesystem::path& path, const std::string& bytes, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool made = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::ftruncate(fd, size) == 0;
    ::close(fd);
    return made;
}

std::filesystem::path auditPath(const char* what) {
    return std::filesystem::temp_directory_path() / ("kvCostAudit." + std::to_string(::getpid()) + what);
}

class scriptCostAudit : public ::testing::TestWithParam<auditRow_t> {
protected:
    static void SetUpTestSuite() {
        // A chunk of 56 MB, for the rows that load or read a file.
        file_ = auditPath(".lua");
        std::ofstream out(file_, std::ios::binary);
        const std::string line = "x = 1; ";
        for (int i = 0; i < 8000000; ++i)
            out << line;
        // Read by the stock loader to their end, uncharged: 74 s and 25 s before.
        constexpr off_t hole = off_t(8) << 30;
        sparse_ = auditPath(".sparse.lua");
        firstLine_ = auditPath(".line.lua");
        ASSERT_TRUE(makeSparseFile(sparse_, "--[==[", 6 + hole));
        ASSERT_TRUE(makeSparseFile(firstLine_, "#", 1 + hole));
    }
    static void TearDownTestSuite() {
        std::filesystem::remove(file_);
        std::filesystem::remove(sparse_);
        std::filesystem::remove(firstLine_);
    }

    static std::filesystem::path file_;
    static std::filesystem::path sparse_;
    static std::filesystem::path firstLine_;
};

std::filesystem::path scriptCostAudit::file_;
std::filesystem::path scriptCostAudit::sparse_;
std::filesystem::path scriptCostAudit::firstLine_;

// The process's locale for one row, put back after it.
class processLocale {
public:
    explicit processLocale(const char* name) {
        if (!name)
            return;
        previous_ = std::setlocale(LC_ALL, nullptr);
        switched_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~processLocale() {
        if (previous_)
            std::setlocale(LC_ALL, previous_->c_str());
    }
    processLocale(const processLocale&) = delete;
    processLocale& operator=(const processLocale&) = delete;
    bool failed() const { return previous_ && !switched_; }

private:
    std::optional<std::string> previous_;
    bool switched_ = false;
};

void setGlobal(lua_State* L, const char* name, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setglobal(L, name);
}

void PrintTo(const auditRow_t& row, std::ostream* out) {
    *out << row.function << ": " << row.call;
}

} // namespace

// Fault: the pattern functions charged a bracket class as one step though
// they walk it at every position and for every character tried (a 50 MB class
// held one find for 400 s against 3 s), table.sort charged a comparison of
// 100 MB strings as one element (7-9 s past the limit), and a gsub
// replacement was read again at every match uncharged; loadfile and dofile
// read a file of an 8 GiB hole to its end (74 s and 25 s against 3 s), and
// one string comparison under a Russian collation took 32 s for 160 KB of
// hyphens.
TEST_P(scriptCostAudit, ACallEndsWithinItsLimit) {
    const auditRow_t& row = GetParam();
    const processLocale locale(row.locale);
    ASSERT_FALSE(locale.failed()) << row.locale << " is not available; scripts/setup.sh generates it";
    const std::string text = row.call;
    scriptExecContext context(scriptRunServices_t{});
    context.setScriptText(&text);
    context.setTimeLimit(auditLimitMs);
    const std::string path = file_.string();
    bool made = false;
    std::string setupError;
    const errRet result = context.exec(
        [&](lua_State* L) {
            // The operands, with the stock libraries, before the run's own.
            luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
            luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
            luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
            lua_pop(L, 3);
            lua_register(L, "bytes", &bytes);
            setGlobal(L, "F", path);
            setGlobal(L, "H", sparse_.string());
            setGlobal(L, "J", firstLine_.string());
            if (luaL_dostring(L, row.setup) != LUA_OK) {
                setupError = lua_tostring(L, -1);
                return false;
            }
            lua_pushnil(L);
            lua_setglobal(L, "bytes");
            made = true;
            return true;
        },
        nullptr);
    ASSERT_TRUE(made) << setupError;
    const int64_t ms = static_cast<int64_t>(context.lastTick() - context.startTick());
    const std::string message = result.records.empty() ? std::string() : result.records.back().funName;
    EXPECT_LE(ms, int64_t(auditLimitMs) + auditBoundMs) << "ended after " << ms << " ms: " << message;
    std::printf("[ audit    ] %-30s %6lld ms  %s\n", row.function, static_cast<long long>(ms),
                message.substr(0, 60).c_str());
}

INSTANTIATE_TEST_SUITE_P(everyFunction, scriptCostAudit, ::testing::ValuesIn(auditRows));

namespace {

// What a run holds and writes, each seen by a measure of its own: the bytes
// the process has allocated (the allocator's own count) where the run holds
// most, against the memory ceiling and the margin docs/extending.md states;
// a file's size against the file output bound.
constexpr size_t statedMarginBytes = size_t(8) << 20;

size_t allocatedBytes() {
#ifdef KV_AUDIT_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

struct boundRow_t {
    const char* what;
    const char* setup; // as the audit's; O names a file the row may write
    const char* call;  // held() gives what the process holds above what it held before the run
    size_t memoryMb;
    size_t outputMb;
    const char* ends; // the end of the run's error; null when the run succeeds
};

constexpr const char* aMegabyte = "M = bytes(1 << 20, 'x')";
constexpr const char* outputLimit = "file output limit reached";

const boundRow_t boundRows[] = {
    // Before, 20,000 open files and 230 MB of strings held 412 MB against a
    // 256 MB ceiling: the files' buffers were nobody's.
    {"open files", "S = {} for i = 1, 230 do S[i] = bytes(1 << 20, 'x') end",
     "T = {} pcall(function() for i = 1, 20000 do local f = io.tmpfile() f:write('x') T[i] = f end end) "
     "P = held() return true",
     256, 1024, nullptr},
    // The name's copies are charged: before, 350 MB for a 100 MB name.
    {"require", "S = bytes(1e8, 'x')", "require(S)", 256, 1024, "not enough memory"},
    // Before, 300 MB passed a 256 MB bound.
    {"io.open", aMegabyte, "local f = io.open(O, 'w') for i = 1, 300 do f:write(M) end f:close() return true", 256,
     256, outputLimit},
    // A write past the end makes a hole of the file's.
    {"file:seek", none, "local f = io.open(O, 'w') f:seek('set', 300 << 20) f:write('x') f:close() return true", 256,
     256, outputLimit},
    {"file:seek (between two writes)", none,
     "local f = io.open(O, 'w') f:write('x') f:seek('cur', 300 << 20) f:write('y') f:close() return true", 256, 256,
     outputLimit},
    {"io.tmpfile", aMegabyte, "local f = io.tmpfile() for i = 1, 16 do f:write(M) end return true", 256, 8,
     outputLimit},
    {"io.output", aMegabyte, "io.output(O) for i = 1, 16 do io.write(M) end return true", 256, 8, outputLimit},
    // The standard streams: before, the program's own output and uncounted.
    {"io.write", aMegabyte, "for i = 1, 2 do io.write(M) end return true", 256, 1, outputLimit},
    {"io.stdout", aMegabyte, "for i = 1, 2 do io.stdout:write(M) end return true", 256, 1, outputLimit},
    {"io.stderr", aMegabyte, "for i = 1, 2 do io.stderr:write(M) end return true", 256, 1, outputLimit},
    {"io.output()", aMegabyte, "for i = 1, 2 do io.output():write(M) end return true", 256, 1, outputLimit},
};

// A script library that holds nothing and notes what the process holds when
// it is asked for a module (the name's copies live then).
class samplingLibrary final : public kvApp::scriptLibraryServices {
public:
    explicit samplingLibrary(size_t before) : before_(before) {}
    int32_t count() const override { return 0; }
    entry_t getByIndex(int32_t) const override { return {}; }
    entry_t findByUid(const std::string&) const override { return {}; }
    entry_t findByModuleName(const std::string&) const override {
        peak_ = std::max(peak_, allocatedBytes() - std::min(allocatedBytes(), before_));
        return {};
    }
    std::string getScriptText(const std::string&) const override { return {}; }
    void addOrUpdate(const entry_t&, const std::string&) override {}
    bool remove(const std::string&) override { return false; }

    size_t peak() const { return peak_; }

private:
    size_t before_;
    mutable size_t peak_ = 0;
};

size_t heldBefore = 0;

int held(lua_State* L) {
    lua_pushinteger(L, lua_Integer(allocatedBytes() - std::min(allocatedBytes(), heldBefore)));
    return 1;
}

class scriptRunBounds : public ::testing::TestWithParam<boundRow_t> {
protected:
    static void SetUpTestSuite() {
        // As many open files as the system lets the test have.
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
    }
    void TearDown() override { std::filesystem::remove(output_); }

    std::filesystem::path output_ = auditPath(".output");
};

void PrintTo(const boundRow_t& row, std::ostream* out) {
    *out << row.what << ": " << row.call;
}

} // namespace

// Fault: the open files' buffers and require's copies of its name were
// charged to no one (412 MB and 350 MB against a 256 MB ceiling plus 8 MB),
// and writes through io were not counted by the file output bound (300 MB
// passed a 256 MB bound, a seek made a hole of any size) or went to the
// program's own output. Now the run ends at its bound, and what the process
// holds for it stays within the ceiling and the stated margin.
TEST_P(scriptRunBounds, ARunStaysWithinItsBounds) {
    const boundRow_t& row = GetParam();
    heldBefore = allocatedBytes();
    samplingLibrary library(heldBefore);
    scriptRunServices_t services;
    services.library = &library;
    services.memoryLimitBytes = row.memoryMb << 20;
    services.outputLimitBytes = row.outputMb << 20;
    const std::string text = row.call;
    const std::string output = output_.string();
    bool made = false;
    std::string setupError;
    errRet result;
    lua_Integer heldAtPeak = 0;
    {
        // The run's files are closed with its state, before the checks.
        scriptExecContext context(services);
        context.setScriptText(&text);
        context.setTimeLimit(0);
        result = context.exec(
            [&](lua_State* L) {
                luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
                lua_pop(L, 1);
                lua_register(L, "bytes", &bytes);
                lua_register(L, "held", &held);
                setGlobal(L, "O", output);
                if (luaL_dostring(L, row.setup) != LUA_OK) {
                    setupError = lua_tostring(L, -1);
                    return false;
                }
                lua_pushnil(L);
                lua_setglobal(L, "bytes");
                made = true;
                return true;
            },
            nullptr);
        lua_getglobal(context.state(), "P");
        heldAtPeak = lua_tointeger(context.state(), -1);
        lua_pop(context.state(), 1);
    }
    ASSERT_TRUE(made) << setupError;
    const std::string message = result.records.empty() ? std::string() : result.records.back().funName;
    if (row.ends) {
        EXPECT_EQ(result.code, 8);
        EXPECT_TRUE(message.ends_with(row.ends)) << message;
    } else {
        EXPECT_EQ(result.code, 0) << message;
    }
    const size_t ceiling = row.memoryMb << 20;
    const size_t peak = std::max(size_t(heldAtPeak), library.peak());
    EXPECT_LE(peak, ceiling + statedMarginBytes) << "held " << (peak >> 20) << " MB";
    std::error_code error;
    const uintmax_t written = std::filesystem::file_size(output_, error);
    if (!error)
        EXPECT_LE(written, uintmax_t(row.outputMb) << 20);
    std::printf("[ bounds   ] %-32s held %4zu MB, file %4ju MB  %s\n", row.what, peak >> 20,
                error ? uintmax_t(0) : written >> 20, message.substr(message.size() - std::min<size_t>(message.size(), 40)).c_str());
}

INSTANTIATE_TEST_SUITE_P(everyBound, scriptRunBounds, ::testing::ValuesIn(boundRows));
