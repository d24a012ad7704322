// The stream, time and telemetry adapters of format scripts, driven from Lua.
#include "luaTestState.h"

#include "luascript/adapters/luaFormatTime.h"
#include "luascript/adapters/luaIOStream.h"
#include "luascript/exec/scriptMemoryAccount.h"
#include "luascript/adapters/luaTelemetry.h"
#include "LuaIntf/LuaIntf.h"
#include "luascript/luaEnvironment.h"
#include "dataContainers/tableLock.h"
#include "dataContainers/telemetryDataClass.h"
#include "support/allocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>

namespace {

using kvTest::luaTestState;

// A state with iostream and the object "s" over the stream.
// Charges nothing: these runs have no ceiling.
struct noCeiling final : luascript::scriptMemoryAccount {
    // Accepts any amount and keeps no sum, so an adapter is never refused and charges and releases
    // needn't balance.
    void charge(size_t) override {}
    void release(size_t) override {}
};

// Holds a Lua state, a stream and the adapter between them. The stream starts with the given bytes
// for a script to read and also takes what it writes; written returns the whole content.
struct streamState {
    // A stringstream opened with content writes from its start, over that content. Tests that
    // check the output therefore pass "".
    explicit streamState(const std::string& bytes) : stream(bytes), adapter(stream, account) {
        lua_iostream::regAdapter(lua.L, nullptr, true, true);
        // The object is bound by its address, so the adapter has to stay where it is while scripts
        // use it. The bindings of iostream are registered first, as the object is of a type they
        // describe.
        LuaIntf::CppBindModule::globals(lua.L).beginModule("result").addObjectRef("stream", &adapter);
        lua.run("s = result.stream");
    }
    // Returns the script's result as text. A script error is reported as a failure but doesn't
    // stop the test; the text is then the error message.
    std::string run(const std::string& code) {
        const auto result = lua.run(code);
        EXPECT_TRUE(result.ok) << code << ": " << result.text;
        return result.text;
    }
    std::string written() const { return stream.str(); }

    luaTestState lua;
    // The stream and the account stand before the adapter because members are built in this order
    // and the adapter's constructor takes both.
    std::stringstream stream;
    noCeiling account;
    lua_iostream::streamAdapter adapter;
};

// Builds the string byte by byte, so zero bytes are kept; a plain C string literal would end at
// the first one.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TEST(luaStreamAdapter, WritesIntegersAndStringsInBothByteOrders) {
    struct writeCase {
        const char* code;
        std::string expected; // as Python's struct.pack gives it
        const char* result;
    };
    // 258 is 1 * 256 + 2, so the bytes are 02 01 or 01 02 by the byte order. A width of 8 is
    // refused and writes nothing. A width of 257 acts as 1, its value modulo 256. For strings,
    // code 0 appends CR LF, 2 a zero byte, and 4 puts a two-byte length in front in the configured
    // byte order.
    const writeCase cases[] = {
        {"s:configureFormat(true, 1) return s:writeUint(258, 2)", bytes({0x02, 0x01}), "true"},
        {"s:configureFormat(false, 1) return s:writeUint(258, 2)", bytes({0x01, 0x02}), "true"},
        {"return s:writeUint(-1, 4)", bytes({0xFF, 0xFF, 0xFF, 0xFF}), "true"},
        {"return s:writeUint(5, 8)", "", "false"},
        {"return s:writeInt(0x41, 257)", "A", "true"},
        {"s:configureFormat(false, 0) return s:writeStr('ab')", bytes({0x61, 0x62, 0x0D, 0x0A}), "true"},
        {"s:configureFormat(true, 2) return s:writeStr('ab')", bytes({0x61, 0x62, 0x00}), "true"},
        {"s:configureFormat(false, 4) return s:writeStr('abc')", bytes({0x00, 0x03, 0x61, 0x62, 0x63}), "true"},
    };
    for (const writeCase& c : cases) {
        // A new state per case, since the configured format stays with the adapter and the output
        // would add up.
        streamState state("");
        EXPECT_EQ(state.run(c.code), c.result) << c.code;
        EXPECT_EQ(state.written(), c.expected) << c.code;
    }
    // 300 bytes with a one-byte length: the prefix 44 (300 mod 256), then 44 bytes.
    streamState state("");
    state.run("s:configureFormat(true, iostream.strFmtOneByteLen) return s:writeStr(string.rep('x', 300))");
    EXPECT_EQ(state.written(), bytes({44}) + std::string(44, 'x'));
}

TEST(luaStreamAdapter, ReadsIntegersStringsAndItsEdges) {
    struct readCase {
        std::string data;
        const char* code;
        const char* result;
    };
    // FF 7F is 0x7FFF = 32767 with the low byte first, and 0xFF7F = 65407 - 65536 = -129 the other
    // way round. Too few bytes give 0 and the end of the stream. Code 0 keeps the line end in the
    // text, and a CR without an LF ends the line too. Before any configuration, readStr without a
    // length gives "" and takes nothing, so the next read still gets "ab".
    const readCase cases[] = {
        {bytes({0xFF}), "return s:readInt(1)", "-1"},
        {bytes({0xFF, 0x7F}), "return s:readInt(2)", "32767"},
        {bytes({0xFF, 0x7F}), "s:configureFormat(false, 1) return s:readInt(2)", "-129"},
        {bytes({0xFE, 0xFF}), "return s:readInt(4) .. tostring(s:eof())", "0true"},
        {"abc", "return '[' .. s:readStr() .. ']' .. s:readStr(2)", "[]ab"},
        {"a\rb", "s:configureFormat(true, 0) return s:readStr() .. '|' .. s:readStr()", "a\r|b"},
        {"ab\r\ncd", "s:configureFormat(true, 0) local l = s:readStr() return #l .. s:readStr()", "4cd"},
        {"no zero byte", "s:configureFormat(true, 2) return s:readStr() .. tostring(s:eof())", "no zero bytetrue"},
        {"", "return tostring(s:eof()) .. s:readInt(2) .. '[' .. s:readStr(3) .. ']'", "true0[]"},
        {bytes({0x00, 0x03}) + "xyz", "s:configureFormat(false, 4) return s:readStr()", "xyz"},
    };
    for (const readCase& c : cases) {
        streamState state(c.data);
        EXPECT_EQ(state.run(c.code), c.result) << c.code;
    }
    // CR as byte 128, LF as byte 129: the line still ends after the LF.
    streamState split(std::string(127, 'a') + "\r\nrest");
    // The length is 127 + 2 = 129, its last two characters are CR and LF, and the next read starts
    // exactly at "rest".
    EXPECT_EQ(split.run("s:configureFormat(true, 0) local l = s:readStr() return #l .. l:sub(-2) .. s:readStr()"),
              "129\r\nrest");
}

TEST(luaStreamAdapter, HugeLengthPrefixReadsEmptyWithoutAllocatingIt) {
    // The four bytes are a length of 4,294,967,295 with four bytes behind it. The read gives ""
    // and stops right after the prefix, as the following read of four bytes finds "body".
    streamState state(bytes({0xFF, 0xFF, 0xFF, 0xFF}) + "body");
    // Created after the state, so building the state and its bindings isn't measured. The largest
    // single allocation has to stay under 1 << 20 = 1,048,576 bytes.
    kvTest::allocationProbe probe;
    EXPECT_EQ(state.run("s:configureFormat(true, 5) local a = s:readStr() s:configureFormat(true, 1) "
                        "return '[' .. a .. ']' .. s:readStr(4)"), "[]body");
    EXPECT_LT(probe.largest(), size_t{1} << 20);
}

TEST(luaStreamAdapter, LengthPrefixedStringsReadBackUnchanged) {
    for (int code : {4, 5})
        for (bool little : {true, false}) {
            std::stringstream stream;
            noCeiling account;
            lua_iostream::streamAdapter writer(stream, account);
            writer.configureFormat(little, code);
            // 65,535 is the longest text a two-byte length can hold. 1,048,576 doesn't fit two
            // bytes, so for code 5 the upper half of the length is used as well.
            const std::string text(code == 4 ? 65535 : 1048576, 'q');
            ASSERT_TRUE(writer.writeStr(text));
            stream.seekg(0);
            // The reader is a second adapter and has to be given the same byte order and code,
            // because the stream itself carries neither.
            lua_iostream::streamAdapter reader(stream, account);
            reader.configureFormat(little, code);
            // The length argument of 0 plays no part: the prefix decides how much is read. The eof
            // after it shows that no byte is left over.
            EXPECT_EQ(reader.readStr(0), text);
            EXPECT_TRUE(reader.eof());
        }
}

TEST(luaFormatTime, MatchesTheCLibraryInUtc) {
    struct timeCase {
        const char* format;
        double time;
        double offset;
        const char* expected; // date -u -d @T +FORMAT
    };
    // The offset is in hours and may be a fraction: 86400 is midnight, so 3 gives 03:00 and -0.5
    // gives 23:30 of the day before. Fractions of a second are cut off, not rounded: 59.9 gives
    // 59.
    const timeCase cases[] = {
        {"%Y-%m-%d %H:%M:%S", 0, 0, "1970-01-01 00:00:00"},
        {"%H:%M", 86400, 3, "03:00"},
        {"%H:%M", 86400, -0.5, "23:30"},
        {"%S", 59.9, 0, "59"},
        {"", 100, 0, ""},
        {"%d.%m.%Y", 1000000000, 0, "09.09.2001"},
    };
    for (const timeCase& c : cases)
        EXPECT_EQ(lua_formattime::formatTime(c.format, c.time, c.offset), c.expected) << c.format;
    // A result of 300 characters comes back empty, just as an empty format does, so a caller can't
    // tell the two apart.
    EXPECT_EQ(lua_formattime::formatTime(std::string(300, 'x'), 0, 0), "");

    luaTestState lua;
    lua_formattime::regAdapter(lua.L, nullptr);
    // From Lua the offset may be left out and then counts as 0; leaving out the time as well is an
    // error.
    EXPECT_EQ(lua.run("return formatTime('%H:%M', 86400, 5.5)").text, "05:30");
    EXPECT_EQ(lua.run("return formatTime('%H:%M', 86400)").text, "00:00");
    EXPECT_FALSE(lua.run("return formatTime('%H:%M')").ok);
}

// A test calls bind once before its first script: it takes the table's lock, binds the table and
// sets the global d. Records a test needs beforehand are appended earlier, while the lock isn't
// held.
class luaTelemetryAdapter : public ::testing::Test {
protected:
    void bind(bool writable) {
        // The kind of lock follows the mode. It is kept in the fixture because the adapter gets a
        // pointer to it, and it is held until TearDown, across all scripts of the test.
        lock_.emplace(writable ? table.lockWrite() : table.lockRead());
        lua_telemetry::regAdapter(&table, &*lock_, lua.L, nullptr, writable, &account_);
        lua.run("d = telemetry.data");
    }
    void TearDown() override { lock_.reset(); }
    std::string run(const std::string& code) {
        const auto result = lua.run(code);
        EXPECT_TRUE(result.ok) << code << ": " << result.text;
        return result.text;
    }

    // Declared before the lock so that it is destroyed after it.
    meteoSession::telemetryDataClass table{false, false};
    std::optional<meteoSession::tableLock> lock_;
    noCeiling account_;
    luaTestState lua;
};

TEST_F(luaTelemetryAdapter, EmptyTableAndWritableRecords) {
    bind(true);
    EXPECT_EQ(run("return d.size .. ' ' .. tostring(d[0]) .. ' ' .. d.firstIndex .. ' ' .. d.lastIndex"),
              "0 nil -1 -1");
    // NaN is the one number that differs from itself, so r.flyTime ~= r.flyTime is true for a
    // field without a value. r is a global, and the scripts below go on with this same record.
    EXPECT_EQ(run("r = d:add() return d.size .. tostring(r.flyTime ~= r.flyTime) .. tostring(r.tudp.temp ~= r.tudp.temp)"),
              "1truetrue");
    // Locator group: a first value makes the other two valid zeros.
    EXPECT_EQ(run("r.relAzimuth = 90 local a = r.relRange == 0 and r.relElevation == 0 r.relRange = 5 "
                  "return a and r.relAzimuth == 90"),
              "true");
    // Pressure falls back to the calculated one and writes both.
    EXPECT_EQ(run("r.pressurec = 900 local a = r.pressure r.pressurem = 850 "
                  "return a == 900 and r.pressure == 850 and r.pressurec == 900"),
              "true");
    // Assigning r.pressure writes the measured and the calculated pressure together, in contrast
    // to the single assignments before.
    EXPECT_EQ(run("r.pressure = 700 return r.pressurem == 700 and r.pressurec == 700"), "true");
    // On a writable record, getting wgs84 is enough to create the group: it reads as zeros and its
    // flag is set, as the check on the table below confirms. ecef stays nil.
    EXPECT_EQ(run("local w = r.coords.wgs84 return w.lat == 0 and r.coords.ecef == nil"), "true");
    // Of the indexes tried, 1 alone holds a count: the write to 2 is ignored, and 0, 2 and -1 read
    // as 0, which gives "0700".
    EXPECT_EQ(run("local n = r.navi n:setSatsCount(1, 7) n:setSatsCount(2, 9) "
                  "return n:getSatsCount(0) .. n:getSatsCount(1) .. n:getSatsCount(2) .. n:getSatsCount(-1)"),
              "0700");
    // Values are cut to their field: 65537 - 65536 = 1 for extType and 300 - 256 = 44 for a byte.
    // Byte 0 can be read but not set, byte 15 can be set, and reading index 16 gives -1.
    EXPECT_EQ(run("local e = r.extInfo e.extType = 65537 return e.extType .. ' ' .. tostring(e:setRawByte(0, 1)) .. "
                  "' ' .. tostring(e:setRawByte(15, 300)) .. ' ' .. e:getRawByte(15) .. ' ' .. e:getRawByte(16) .. "
                  "' ' .. e:getRawByte(0)"),
              "1 false true 44 -1 0");
    EXPECT_EQ(run("r.flyTime = 0/0 return tostring(r.flyTime ~= r.flyTime)"), "true");
    // The same record seen from C++. Its time flag is set although NaN was assigned last: an
    // assignment marks the field valid whatever the number is.
    const auto& record = table.telemetry().records()[0];
    EXPECT_TRUE(record.flyTimeValid);
    EXPECT_TRUE(record.coordFilt.wgs84Valid);
    EXPECT_EQ(record.navi.sat1Count, 7);
    EXPECT_EQ(record.extended.value[0], 0);
}

TEST_F(luaTelemetryAdapter, AKeptRecordStillWritesItselfAfterTheTableGrew) {
    bind(true);
    // A table that grows this far may move its records in memory. The kept object has to reach its
    // own record afterwards, so a plain address from the time of the first add wouldn't do.
    run("first = d:add() for i = 1, 10000 do d:add() end first.flyTime = 12.5 return true");
    ASSERT_EQ(table.telemetry().records().size(), 10001u);
    EXPECT_TRUE(table.telemetry().records()[0].flyTimeValid);
    EXPECT_EQ(table.telemetry().records()[0].flyTime, 12.5);
    // The next record is still without a time, so the write hit the first one and nothing beside
    // it.
    EXPECT_FALSE(table.telemetry().records()[1].flyTimeValid);
}

TEST_F(luaTelemetryAdapter, ReadOnlyModeRefusesWritesAndLeavesTheBytes) {
    kvBaseTypes::zmTelemetryRecordStruct record{};
    record.clear();
    record.flyTime = 3;
    record.flyTimeValid = true;
    // Appended before bind, while this thread really holds no lock on the table, as the argument
    // says.
    table.appendRecord(record, meteoSession::noLockHeld);
    table.appendRecord(record, meteoSession::noLockHeld);
    bind(false);
    // math.tointeger makes 3.0 print as "3". Indexes outside the table give nil. Unlike on a
    // writable record, getting wgs84 gives nil here and creates nothing.
    EXPECT_EQ(run("return d.size .. ' ' .. math.tointeger(d[1].flyTime) .. ' ' .. tostring(d[2]) .. ' ' .. "
                  "tostring(d[-1]) .. ' ' .. tostring(d[0].coords.wgs84)"),
              "2 3 nil nil nil");
    for (const char* code : {"d[0].flyTime = 5", "d:add()", "d.firstIndex = 0", "d[0].extInfo.extType = 2",
                             "d[0].navi:setSatsCount(0, 1)", "d.size = 4", "telemetry.data = nil"})
        EXPECT_FALSE(lua.run(code).ok) << code;
    EXPECT_EQ(table.telemetry().records()[0].flyTime, 3.0);
    EXPECT_FALSE(table.telemetry().records()[0].coordFilt.wgs84Valid);
    EXPECT_EQ(table.telemetry().records().size(), 2u);
    EXPECT_EQ(run("return tostring(d:spoints(0)) .. tostring(d:spoints(4)) .. telemetry.telemetryData.spDir"),
              "nilnil3");
}

TEST(luaTelemetryDocumentation, ModeDecidesFlagsAndModifyingEntries) {
    for (bool writable : {false, true}) {
        meteoSession::telemetryDataClass table(false, false);
        luascript::luaEnvironment env(true);
        luaTestState lua;
        // This loop looks at the documentation alone and runs no script, so the lock and the
        // account are null.
        lua_telemetry::regAdapter(&table, nullptr, lua.L, &env, writable, nullptr);
        // Finds an entry by class and name, or gives null. The class index is tested before it is
        // used, since an entry may have a negative one. The pointer leads into the environment's
        // own list.
        const auto find = [&](const std::string& cls, const std::string& name) -> const luascript::luaEnvironment::object_t* {
            for (const auto& object : env.objects())
                if (object.item.name == name && object.classIndex >= 0 &&
                    env.classes()[size_t(object.classIndex)].name == cls)
                    return &object;
            return nullptr;
        };
        ASSERT_TRUE(find("telemetryData", "firstIndex"));
        // Flag 1 marks a property that can't be assigned: firstIndex has it in read-only mode,
        // size and coords in both modes.
        EXPECT_EQ(find("telemetryData", "firstIndex")->item.flags, writable ? 0 : 1);
        EXPECT_EQ(find("telemetryData", "size")->item.flags, 1);
        // Methods that change something are left out of a read-only binding altogether, not just
        // flagged.
        EXPECT_EQ(find("telemetryData", "add") != nullptr, writable);
        EXPECT_EQ(find("extBytes", "setRawByte") != nullptr, writable);
        EXPECT_EQ(find("telemetryRecord", "coords")->item.flags, 1);
        EXPECT_TRUE(find("telemetryRecord", "tuneriInfo"));
        EXPECT_FALSE(find("telemetryRecord", "liftSpeednf"));
    }
    // Without documentation the bindings are the same and nothing is recorded.
    meteoSession::telemetryDataClass table(false, false);
    // An environment made with false is passed like any other and records nothing, while the
    // script below still finds the bound table.
    luascript::luaEnvironment quiet(false);
    luaTestState lua;
    lua_telemetry::regAdapter(&table, nullptr, lua.L, &quiet, false, nullptr);
    EXPECT_TRUE(quiet.objects().empty());
    EXPECT_EQ(lua.run("return telemetry.data.size").text, "0");
}

} // namespace
