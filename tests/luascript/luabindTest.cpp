// The binding layer against a real Lua state: references, holders, the class
// and module binders, the conversions and the bound calls, with the exact
// messages scripts see.
#include "luaTestState.h"
#include "LuaIntf/LuaIntf.h"
#include "support/commandOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace LuaIntf;

namespace {

// Scripts run against a small bound class, and their results or error messages are compared with
// exact texts. The bindings fixture registers sample, other and some global functions, and its run
// method puts the bound object into the local obj before each snippet. Most of those tests are
// tables of snippet and expected text. The tests outside the fixture open their own Lua state for
// error unwinding, reference slots, table cursors and modules, and the last one compares library
// messages with the installed interpreter.
struct sample {
    int32_t i32 = 0;
    uint32_t u32 = 0;
    uint8_t u8 = 0;
    double d = 0.0;
    std::string s;
    int32_t readOnly = 7;

    int32_t getI() const { return i32; }
    void setI(int32_t v) { i32 = v; }
    // The narrowing happens before the call, while the argument is converted: 257 arrives as 1.
    uint8_t bytes(uint8_t v) { return v; }
    sample* self() { return this; }
    // A null object pointer must reach the script as nil, not as an object.
    sample* none() { return nullptr; }
    // The reference parameter becomes an extra result for the script, which passes only the first
    // argument: withOut(4) gives 5 and 8.
    int32_t withOut(int32_t in, int32_t& out) {
        out = in * 2;
        return in + 1;
    }
};

// An unrelated class, used to pass a receiver of the wrong type.
struct other {};

struct bindings : ::testing::Test {
    void SetUp() override {
        lua_State* L = lua.L;
        CppBindModule globals = CppBindModule::globals(L);
        globals.beginClass<sample>("sample")
            .defineVariable("i32", &sample::i32)
            .defineVariable("u32", &sample::u32)
            .defineVariable("u8", &sample::u8)
            .defineVariable("d", &sample::d)
            .defineVariable("s", &sample::s)
            .defineVariable("ro", &sample::readOnly, false)
            .addFunction("getI", &sample::getI)
            .addFunction("setI", &sample::setI)
            .addFunction("bytes", &sample::bytes)
            .addFunction("self", &sample::self)
            .addFunction("none", &sample::none)
            .addFunction("withOut", &sample::withOut)
            .addFunction<optArg<int32_t>, optArg<bool>, optArg<double>>(
                "opts", std::function<std::string(sample*, int32_t, bool, double)>(
                            [](sample*, int32_t i, bool b, double d) {
                                // Shows which arguments arrived: nothing passed gives 0F0, while
                                // (3, 0, 1.5) gives 3Tx, because 0 counts as true in Lua.
                                return std::to_string(i) + (b ? "T" : "F") + (d == 0.0 ? "0" : "x");
                            }))
            .addFunction("throws", std::function<void(sample*)>([](sample*) { throw std::runtime_error("x"); }))
            .addIndexer(std::function<int32_t(const sample*, int32_t)>([](const sample*, int32_t k) { return k * 10; }))
            .defineConstant("K", int32_t(-3));
        globals.beginClass<other>("other");
        // A reference to the fixture's own object, so changes made by a script can be checked in
        // C++ and the other way round.
        globals.beginModule("m").addObjectRef("obj", &object);
        // Gives the same object as m.obj but through a const pointer, so scripts can read it and
        // writes are refused.
        globals.addFunction("constObj", std::function<const sample*()>([this] { return &object; }));
        globals.addFunction("anOther", std::function<other*()>([this] { return &theOther; }));
        // Returns a copy of the shared pointer, so the holder in Lua adds one to the use count for
        // as long as it lives.
        globals.addFunction("shared", std::function<std::shared_ptr<sample>()>([this] { return sharedObject; }));
        globals.addFunction("emptyShared", std::function<std::shared_ptr<sample>()>([] { return std::shared_ptr<sample>(); }));
        globals.addFunction("triple", std::function<std::tuple<std::string, sample*, int32_t>(int32_t)>(
                                          [this](int32_t n) {
                                              // The tuple becomes three results. For n = 0 the
                                              // null pointer must arrive as a nil in the middle
                                              // and not move the third result.
                                              return std::make_tuple(std::string("t"), n ? &object : nullptr, n);
                                          }));
    }

    // The snippet follows the local on the same line and forms one chunk with it. The prefix
    // "error: " separates a raised message from a text the snippet returned.
    std::string run(const std::string& code) {
        auto result = lua.run("local obj = m.obj " + code);
        return (result.ok ? "" : "error: ") + result.text;
    }

    kvTest::luaTestState lua;
    sample object;
    other theOther;
    std::shared_ptr<sample> sharedObject = std::make_shared<sample>();
};

// Counts its destructions in an outside counter, which shows whether a stack frame was unwound.
struct sentinel {
    explicit sentinel(int& destroyed) : destroyed(destroyed) {}
    ~sentinel() { ++destroyed; }
    int& destroyed;
};

// At namespace scope because a lua_CFunction is a plain function pointer and can't capture a
// counter.
int destroyedSentinels = 0;

// luaL_error does not return, so guard is still alive when the error leaves this frame. Its
// destructor runs only if the error unwinds the stack.
int raisesThroughSentinel(lua_State* L) {
    sentinel guard(destroyedSentinels);
    return luaL_error(L, "raised");
}

} // namespace

// Both hold only with the C++ build of Lua: the C build jumps over native
// frames and lets a native exception escape the protected call.
TEST(luaBuild, LuaErrorsUnwindNativeFramesAndNativeExceptionsBecomeTheirText) {
    kvTest::luaTestState lua;
    // The counter outlives the test, so it is reset in case the test is repeated in one process.
    destroyedSentinels = 0;
    lua_register(lua.L, "raises", &raisesThroughSentinel);
    EXPECT_FALSE(lua.run("raises()").ok);
    EXPECT_EQ(destroyedSentinels, 1);

    // The adapter's copy of a long (heap-held) argument must be freed on the
    // way out too: the C build would leave it to the leak checker.
    CppBindModule::globals(lua.L).addFunction(
        "fails", std::function<void(std::string)>([](std::string) { throw std::runtime_error("x"); }));
    // 14 characters repeated 8 times make 112, too long for the inline buffer of common
    // std::string implementations. The inner pcall catches the error, so the chunk itself succeeds
    // and returns the message.
    auto result = lua.run("local ok, e = pcall(fails, string.rep('long argument ', 8)) return e");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.text, "internal error in fails: x");
}

TEST(luaRef, HandlesOfEmptySlotsNilCopiesAndSelfAssignment) {
    kvTest::luaTestState lua;
    lua_State* L = lua.L;
    const int top = lua_gettop(L);

    // An index above the top of the stack holds no value at all, which is different from nil: the
    // handle keeps neither a state nor a slot.
    LuaRef empty(L, top + 5);
    EXPECT_EQ(empty.state(), nullptr);
    EXPECT_EQ(empty.ref(), LUA_NOREF);
    EXPECT_EQ(empty.type(), LUA_TNONE);
    // The state is passed in because the handle has none of its own. Even so, one value, a nil, is
    // pushed and must be popped.
    empty.push(L);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    LuaRef emptyCopy(empty);
    EXPECT_EQ(emptyCopy.state(), nullptr);
    EXPECT_EQ(emptyCopy.ref(), LUA_NOREF);

    lua_pushnil(L);
    // A real nil gives LUA_REFNIL. The constructor leaves the value on the stack, hence the pop,
    // whereas takeTop below removes it.
    LuaRef nil(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(nil.ref(), LUA_REFNIL);
    EXPECT_EQ(nil.type(), LUA_TNIL);

    LuaRef table = LuaRef::createTable(L);
    EXPECT_EQ(table.rawget("missing").ref(), LUA_REFNIL);
    // A missing key yields a nil reference that still knows its state, unlike the empty handle
    // above.
    EXPECT_EQ(table.rawget("missing").state(), L);

    lua_pushinteger(L, 42);
    LuaRef value = LuaRef::takeTop(L);
    LuaRef copy(value);
    // A copy takes a registry slot of its own, so releasing one handle leaves the other valid.
    EXPECT_NE(copy.ref(), value.ref());
    const int slot = value.ref();
    LuaRef& alias = value;
    // Self-assignment must not release the slot first and then copy from it. The slot number and
    // the value 42 both have to survive.
    value = alias;
    EXPECT_EQ(value.ref(), slot);
    value.push();
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_pop(L, 1);

    // Assigning a stateless handle releases the slot: the next reference reuses it.
    value = LuaRef();
    EXPECT_EQ(value.ref(), LUA_NOREF);
    lua_pushinteger(L, 1);
    LuaRef reused = LuaRef::takeTop(L);
    // luaL_ref hands out the most recently freed slot first, so getting the same number shows that
    // the slot was released.
    EXPECT_EQ(reused.ref(), slot);
    // The stack is as high as at the start, so none of the handle operations left a value behind.
    EXPECT_EQ(lua_gettop(L), top);
}

TEST(luaRef, CursorWalksRawPairsAndEndsLikeTheEndMarker) {
    kvTest::luaTestState lua;
    lua_State* L = lua.L;
    LuaRef empty = LuaRef::createTable(L);
    {
        // The last argument selects the first pair (true) or the end marker (false). An empty
        // table has no first pair, so both must be equal.
        LuaRefTableCursor begin(L, empty.ref(), true), end(L, empty.ref(), false);
        EXPECT_TRUE(begin == end);
    }
    lua.run("t = {10, 20}");
    lua_getglobal(L, "t");
    LuaRef table = LuaRef::takeTop(L);
    std::vector<std::string> pairs;
    LuaRefTableCursor it(L, table.ref(), true), end(L, table.ref(), false);
    for (; it != end; it.advance()) {
        it.pushKey();
        it.pushValue();
        // The key was pushed first and lies at -2, with the value above it at -1. Both are popped
        // in each round to keep the stack level.
        pairs.push_back(std::to_string(lua_tointeger(L, -2)) + "=" + std::to_string(lua_tointeger(L, -1)));
        lua_pop(L, 2);
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"1=10", "2=20"}));
    // Walking past the last pair drops both references, which puts the cursor in the same state as
    // the end marker.
    EXPECT_EQ(it.keyRef(), LUA_NOREF);
    EXPECT_EQ(it.valueRef(), LUA_NOREF);
    LuaRefTableCursor otherEnd(L, empty.ref(), false);
    // The table is part of the comparison: end markers of two different tables are not equal.
    EXPECT_FALSE(end == otherEnd);
}

// Calls with a dot, such as obj.getI(5), put a wrong value in the receiver's place. The const
// method getI asks for const_class<sample>, while setI asks for class<sample>, and the expected
// messages differ accordingly.
TEST_F(bindings, ReceiverChecksAndBinderMessages) {
    struct row {
        const char* code;
        const char* message;
    };
    const row rows[] = {
        {"obj.getI(5)", "expect userdata, got number"},
        {"obj.getI({})", "expect userdata, got table"},
        {"obj.setI(anOther(), 1)", "class<sample> expected, got class<other>"},
        {"obj.getI(anOther())", "const_class<sample> expected, got const_class<other>"},
        {"obj.setI(constObj(), 1)", "class<sample> expected, got const_class<sample>"},
        {"constObj():setI(1)", "member function 'class<sample>.setI' can not be access by const object"},
        {"constObj().i32 = 1", "member function 'class<sample>.i32' can not be access by const object"},
        {"obj.ro = 1", "property 'class<sample>.ro' is read-only"},
        {"obj.nope = 1", "property 'class<sample>.nope' is not found or not writable"},
        {"obj.getI = 1", "property 'class<sample>.getI' is not found or not writable"},
        {"sample.K = 1", "property 'static_class<sample>.K' is read-only"},
        {"obj:throws()", "x"},
        {"obj.___setters = 5 ", "property 'class<sample>.___setters' is not found or not writable"},
    };
    for (const row& r : rows) {
        const std::string text = run(r.code);
        EXPECT_NE(text.find(std::string("error: ")), std::string::npos) << r.code;
        // Only the end is compared, because Lua may put the chunk name and line in front of the
        // message.
        EXPECT_TRUE(text.ends_with(r.message)) << r.code << " gave " << text;
    }
    // A const object still reads, and const members run on it.
    object.i32 = 9;
    // Set directly in C++ and read twice through the const object: 9 + 9 = 18.
    EXPECT_EQ(run("return constObj().i32 + constObj():getI()"), "18");
    EXPECT_EQ(run("return obj.class == sample and obj.___type"), "class<sample>");
    EXPECT_EQ(run("return sample.K"), "-3");
    // Reading an unknown name gives nil, whereas writing one raises an error, as the rows above
    // show.
    EXPECT_EQ(run("return obj.undeclared"), "nil");
    // Keys that are not members go to the indexer as integers: 3 gives 30 and the string '4' gives
    // 40.
    EXPECT_EQ(run("return obj[3] + obj['4']"), "70");
    // Two reads of m.obj push two separate userdata for the one C++ object, so raw identity can't
    // be used to compare objects.
    EXPECT_EQ(run("return rawequal(m.obj, m.obj)"), "false");
}

TEST_F(bindings, ReplacedInternalTablesGiveLuaErrors) {
    // A script can reach the internal tables through a meta table it reads.
    EXPECT_NE(run("getmetatable(obj).___getters = 1 return obj.x").find("error: "), std::string::npos);
    // With a number in place of the table, the next lookup must end in a Lua error and not in a
    // crash. The exact wording is left open.
    EXPECT_NE(run("getmetatable(obj).___setters = 1 obj.x = 1").find("error: "), std::string::npos);
}

TEST_F(bindings, ConversionsNarrowAndReadBack) {
    struct row {
        const char* code;
        const char* expected;
    };
    // Integers that are too large keep their low bits: 4294967301 is 2^32 + 5 and gives 5, 300 -
    // 256 gives 44, and -1 in eight bits gives 255.
    const row rows[] = {
        {"obj.i32 = 4294967301 return obj.i32", "5"},
        {"obj.u8 = 300 return obj.u8", "44"},
        {"obj.u8 = -1 return obj.u8", "255"},
        {"return obj:bytes(257)", "1"},
        {"obj.u32 = 4294967295 return obj.u32", "4294967295"},
        {"obj.i32 = -1 return obj.i32", "-1"},
        {"obj.i32 = '12' return obj.i32", "12"},
        {"return obj:opts()", "0F0"},
        {"return obj:opts(nil, nil, nil)", "0F0"},
        {"return obj:opts(3, 0, 1.5)", "3Tx"},
        {"obj.s = 'a\\0b' return #obj.s", "3"},
        {"return obj:none()", "nil"},
        {"return rawequal(obj:self(), obj:self())", "false"},
        {"return rawequal(m.obj, m.obj) or m.obj == nil", "false"},
        {"return select(2, pcall(function() m.obj = 1 end))", "property 'module<m>.obj' is read-only"},
        {"local r, o = obj:withOut(4) return r .. ',' .. o", "5,8"},
        {"local a, b, c = triple(2) return a .. tostring(b ~= nil) .. c", "ttrue2"},
        {"local a, b, c = triple(0) return a .. tostring(b) .. c", "tnil0"},
        {"return emptyShared()", "nil"},
    };
    for (const row& r : rows)
        EXPECT_EQ(run(r.code), r.expected) << r.code;
    // The length is given because the literal holds a zero byte, at which a plain conversion would
    // stop.
    EXPECT_EQ(object.s, std::string("a\0b", 3));

    // Narrowing applies to integers only. A number with a fraction is refused and not cut off.
    EXPECT_TRUE(run("obj.i32 = 2.5").ends_with("number has no integer representation)")) << run("obj.i32 = 2.5");
    // The receiver is not counted, so the first missing value after obj is argument #1.
    EXPECT_TRUE(run("obj:setI()").ends_with("bad argument #1 to 'setI' (number expected, got no value)"))
        << run("obj:setI()");
    EXPECT_TRUE(run("obj.s = {}").find("string expected, got table") != std::string::npos);
}

TEST_F(bindings, SharedHolderGivesBackItsShareAtCollectionAndClose) {
    ASSERT_EQ(sharedObject.use_count(), 1);
    // Only a boolean leaves the chunk, so nothing refers to the holder once its local is gone.
    EXPECT_EQ(run("local s = shared() return s ~= nil"), "true");
    EXPECT_EQ(run("collectgarbage() collectgarbage() return 1"), "1");
    EXPECT_EQ(sharedObject.use_count(), 1);
    // A global keeps the holder reachable, so the count stays at 2 until the state closes.
    EXPECT_EQ(run("kept = shared() return 1"), "1");
    EXPECT_EQ(sharedObject.use_count(), 2);
    // Closing the state finalizes the objects that are left, which must give back the last share.
    // No snippet can run after this.
    lua.close();
    EXPECT_EQ(sharedObject.use_count(), 1);
}

TEST(moduleBinder, NamesConstantsFunctionsAndNestedClasses) {
    kvTest::luaTestState lua;
    CppBindModule telemetry = CppBindModule::globals(lua.L).beginModule("telemetry");
    telemetry.defineConstant("tableT3", 1u);
    int setValue = 0;
    // Both functions work on the local setValue: assigning telemetry.prop calls the second one,
    // and reading it calls the first.
    telemetry.addProperty("prop", std::function<int32_t()>([&] { return setValue; }),
                          std::function<void(int32_t)>([&](int32_t v) { setValue = v; }));
    telemetry.addFunction<std::string, optArg<double>>(
        "fmt", std::function<std::string(std::string, double)>([](std::string f, double t) {
            return f + (t == 0.0 ? "0" : "t");
        }));
    // The nested names are joined with dots in the type names, which gives a.b.c for the class.
    CppBindModule::globals(lua.L).beginModule("a").beginModule("b").beginClass<sample>("c");

    struct row {
        const char* code;
        const char* expected;
    };
    // The rows share one state and run in order. A module accepts new names by plain assignment
    // but refuses to change its constants, and an unknown name reads as nil.
    const row rows[] = {
        {"return telemetry.___type", "module<telemetry>"},
        {"return telemetry.tableT3", "1"},
        {"return select(2, pcall(function() telemetry.tableT3 = 2 end))",
         "property 'module<telemetry>.tableT3' is read-only"},
        {"telemetry.mine = 5 return rawget(telemetry, 'mine')", "5"},
        {"telemetry.prop = 12 return telemetry.prop", "12"},
        {"return telemetry.unknown", "nil"},
        {"return telemetry.fmt('x')", "x0"},
        {"return a.b.___type", "module<a.b>"},
        {"return a.b.c.___type", "static_class<a.b.c>"},
        {"return a.b.c.___class.___type", "class<a.b.c>"},
    };
    for (const row& r : rows)
        EXPECT_EQ(lua.run(r.code).text, r.expected) << r.code;
    // Checks in C++ that the row assigning telemetry.prop reached the setter.
    EXPECT_EQ(setValue, 12);

    // Reopening keeps the tables.
    CppBindModule again = CppBindModule::globals(lua.L).beginModule("telemetry");
    again.defineConstant("tableFM35", 2u);
    // 1 + 2 = 3 needs the old constant and the new one in the same module table.
    EXPECT_EQ(lua.run("return telemetry.tableT3 + telemetry.tableFM35").text, "3");
}

// The messages scripts see come from the library we link: they must read as
// the stock interpreter's do.
TEST(luaBuild, AuxiliaryLibraryMessagesEqualTheInterpreters) {
    // select(2, ...) drops the false from pcall and leaves the message. The snippets go into a
    // double-quoted shell argument below, so they must not contain double quotes.
    const char* snippets[] = {
        "return select(2, pcall(string.rep))",
        "return select(2, pcall(string.char, 2.5))",
        "return select(2, pcall(string.sub, {}))",
        "return select(2, pcall(setmetatable, 1))",
    };
    for (const char* snippet : snippets) {
        kvTest::luaTestState lua;
        const std::string ours = lua.run(snippet).text;
        const kvTest::commandOutput_t stock =
            kvTest::runCommand(std::string("lua5.4 -e \"print((function() ") + snippet + " end)())\"");
        // Needs a lua5.4 command on the machine. If it can't be run, the test stops here and does
        // not compare its output.
        ASSERT_EQ(stock.status, 0) << stock.output;
        // print ends its output with a newline, which is added to our text.
        EXPECT_EQ(ours + "\n", stock.output) << snippet;
    }
}
