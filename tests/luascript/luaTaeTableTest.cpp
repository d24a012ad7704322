// Prepared tables built by a script against the same tables built natively.
#include "luaTestState.h"

#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "luascript/adapters/luaTaeTable.h"
#include "luascript/adapters/luaTelemetry.h"
#include "luascript/exec/scriptExecContext.h"
#include "luascript/luaEnvironment.h"
#include "dataContainers/tableLock.h"
#include "support/soundingFlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

// Tables that a script makes with makeTaeTable are compared, value by value, with native ones
// built from the same sounding and the same request. The fixture holds one read-locked telemetry
// table and registers the telemetry adapter and then the table adapter in one Lua state. Scripts
// hand numbers back through the global named value. Further tests cover constants, row lifetime
// and documentation entries, and the last one runs scripts in a separate execution context with a
// memory ceiling.
class luaTaeTable : public ::testing::Test {
protected:
    // The order matters: the sounding is made from flight_, the lock needs the sounding, and the
    // telemetry adapter is given the address of the lock held in lock_.
    void SetUp() override {
        flight_.topPressure = 50;
        table_ = soundingTest::makeSoundingWithPoints(flight_);
        lock_.emplace(table_->lockRead());
        lua_telemetry::regAdapter(table_.get(), &*lock_, lua_.L, nullptr, false, nullptr);
        lua_t3table::regAdapter(nullptr, nullptr, table_, lua_.L, nullptr);
    }
    // The read lock is released here, before the members go. They are destroyed in reverse order,
    // so the Lua state closes while table_ still exists.
    void TearDown() override { lock_.reset(); }

    // The code must assign the global value, which is read back after the chunk ends. A failed
    // chunk is only recorded as a test failure, and the number from an earlier call may then be
    // returned. lua_tonumber turns nil into 0, so a missing field looks like zero here.
    double number(const std::string& code) {
        const auto result = lua_.run(code);
        EXPECT_TRUE(result.ok) << code << ": " << result.text;
        lua_.run("return 0");
        lua_getglobal(lua_.L, "value");
        const double value = lua_tonumber(lua_.L, -1);
        lua_pop(lua_.L, 1);
        return value;
    }

    soundingTest::flight_t flight_;
    std::shared_ptr<meteoSession::telemetryDataClass> table_;
    // Optional because the lock can only be taken once SetUp has made the table.
    std::optional<meteoSession::tableLock> lock_;
    kvTest::luaTestState lua_;
};

TEST_F(luaTaeTable, EveryTableTypeMatchesTheNativeTable) {
    // Counts the rows compared over the 16 combinations of kind and flags, so that empty tables
    // can't make the test pass unnoticed.
    size_t rows = 0;
    for (uint32_t kind = 1; kind <= 8; ++kind)
        for (int32_t flags : {0, 7}) {
            // These three settings must match the arguments of makeTaeTable below: kind, one
            // pressure decimal, flags.
            formats::fmtPreparedDataRequest_t request;
            request.kind = kind;
            request.pressureDecimals = 1;
            request.setFlags(static_cast<uint32_t>(flags));
            const formats::tae3::tae3Table native(nullptr, nullptr, table_, request);
            // t has to be a global, since the reads below run as separate chunks and would not see
            // a local.
            lua_.run("t = telemetry.data:makeTaeTable(" + std::to_string(kind) + ", 1, " + std::to_string(flags) + ")");
            const std::string label = "kind " + std::to_string(kind) + " flags " + std::to_string(flags);
            // A fatal check, because the row loop uses the native size to index the script's table
            // as well.
            ASSERT_EQ(number("value = t.size"), double(native.levels.size())) << label;
            rows += native.levels.size();
            // Rows count from 0, unlike usual Lua sequences. With 5 rows the valid indexes are 0
            // to 4, so t[5] and t[-1] both give nil.
            EXPECT_EQ(lua_.run("return tostring(t[t.size]) .. tostring(t[-1])").text, "nilnil") << label;
            for (size_t i = 0; i < native.levels.size(); ++i) {
                const auto& level = native.levels[i];
                const std::string row = "t[" + std::to_string(i) + "]";
                // Exact comparison of doubles, without a tolerance: the script must see the very
                // value the native table holds.
                EXPECT_EQ(number("value = " + row + ".height"), level.height) << label << " row " << i;
                EXPECT_EQ(number("value = " + row + ".pressure"), level.pressure) << label << " row " << i;
                EXPECT_EQ(number("value = " + row + ".flags"), double(level.flags)) << label << " row " << i;
                const double temp = number("value = " + row + ".temp");
                // An invalid temperature reaches the script as NaN. NaN is unequal to itself, so
                // it needs isnan, and a nil would fail that check because it reads as 0.
                if (level.temperature.isValid())
                    EXPECT_EQ(temp, level.temperature.value) << label << " row " << i;
                else
                    EXPECT_TRUE(std::isnan(temp)) << label << " row " << i;
            }
        }
    EXPECT_GT(rows, 100u);
}

TEST_F(luaTaeTable, FlagsHeaderValuesAndARowOutlivingItsTable) {
    EXPECT_EQ(number("value = telemetry.flagExcludeStartPoint | telemetry.flagAdditional100HPALine | "
                     "telemetry.flagPartialMode"),
              7);
    EXPECT_EQ(number("value = telemetry.tableClimat + telemetry.taeTable.flagGlayerData"), 8 + 16384);
    // Two tables from the same request keep separate headers: the text written to a does not show
    // up in b.
    EXPECT_EQ(lua_.run("local a = telemetry.data:makeTaeTable(telemetry.tableBufr, 1, 0) "
                       "local b = telemetry.data:makeTaeTable(telemetry.tableBufr, 1, 0) "
                       "a.clouds = 'x' a.surfaceDataValid = false return b.clouds ~= 'x' and a.surfaceDataValid == false")
                  .text,
              "true");
    // Rows are read-only to scripts, so the assignment must raise an error.
    EXPECT_FALSE(lua_.run("local t = telemetry.data:makeTaeTable(1, 1, 0) t[0].temp = 1").ok);
    // The row keeps its table after the script dropped it and the collector ran.
    lua_.run("row = telemetry.data:makeTaeTable(telemetry.tableT3, 1, 0)[1] collectgarbage() collectgarbage()");
    // A value above 0 shows that a real pressure was read, as a nil would have come back as 0.
    EXPECT_GT(number("value = row.pressure"), 0);
}

// Passing an environment to regAdapter fills it with documentation entries, and no sounding is
// needed for that. The suite has its own name because GoogleTest does not let TEST and TEST_F
// share one.
TEST(luaTaeTableDocumentation, EntriesWithTheirConstantGroups) {
    luascript::luaEnvironment env(true);
    kvTest::luaTestState lua;
    lua_t3table::regAdapter(nullptr, nullptr, nullptr, lua.L, &env);
    size_t readOnlyRowValues = 0;
    bool makeTable = false;
    for (const auto& object : env.objects()) {
        // Compares the whole flags value, so an entry with a further flag set would not count.
        if (object.item.name == "temp" && object.item.flags == luascript::luaEnvironment::flagReadOnly)
            ++readOnlyRowValues;
        // The group index is tested for being non-negative before it is used to index constGroups.
        if (object.item.name == "makeTaeTable" && object.args.size() == 3 && object.args[0].constGroup >= 0 &&
            env.constGroups()[size_t(object.args[0].constGroup)] == "makeTaeTable.tableTypeCode")
            makeTable = true;
    }
    EXPECT_EQ(readOnlyRowValues, 1u);
    EXPECT_TRUE(makeTable);
    // Without a telemetry table the function refuses with a script error.
    lua_telemetry::regAdapter(nullptr, nullptr, lua.L, nullptr, false, nullptr);
    EXPECT_FALSE(lua.run("return telemetry.tableT3").text.empty());
}

} // namespace

// Fault: the texts a script gave the string properties of the tables it made
// were copies outside its heap that nobody charged: the program went 1.5
// times past the ceiling. Now the tables and their texts count against the
// run's ceiling, and a script that would pass it fails with "not enough memory".
TEST_F(luaTaeTable, TablesAndTheirTextsCountAgainstTheCeiling) {
    // 16 MiB. The first script keeps 64 tables with a 1 MiB text each, about 64 MiB, and must
    // fail. The second replaces the text of one table 64 times, so the old texts can be given back
    // and it must succeed.
    constexpr size_t ceiling = 16u << 20;
    const struct {
        const char* text;
        int code;
    } rows[] = {
        {"local s = string.rep('d', 1 << 20) local keep = {} "
         "for i = 1, 64 do local t = telemetry.data:makeTaeTable(1, 1, 0) t.description = s keep[i] = t end "
         "return true",
         8},
        {"local s = string.rep('c', 1 << 20) local t = telemetry.data:makeTaeTable(1, 1, 0) "
         "for i = 1, 64 do t.clouds = s .. i end return t.clouds == s .. 64",
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The context is given a pointer to this string, so it is declared before the context and
        // outlives it.
        const std::string text = row.text;
        luascript::scriptRunServices_t services;
        services.memoryLimitBytes = ceiling;
        luascript::scriptExecContext context(services);
        context.setScriptText(&text);
        context.setTimeLimit(0);
        const errRet result = context.exec(
            [&](lua_State* L) {
                // Both adapters get the account of this context, so that what they hold outside
                // the Lua heap is charged to the same ceiling.
                lua_telemetry::regAdapter(table_.get(), &*lock_, L, nullptr, false, &context.memoryAccount());
                lua_t3table::regAdapter(nullptr, nullptr, table_, L, nullptr, &context.memoryAccount());
                return true;
            },
            nullptr);
        EXPECT_EQ(result.code, row.code) << errRet(result).fullText();
        // Only the failing script is expected to leave an error record, and back() on an empty
        // list would be undefined.
        if (row.code == 8)
            EXPECT_TRUE(result.records.back().funName.ends_with("not enough memory"))
                << result.records.back().funName;
        EXPECT_LE(context.memoryInUse(), ceiling);
    }
}
