// A "comp.lua.fmt" row of the component table, with the program entry's
// start options: its format is in the registry and exports like a built-in.
#include "archive/archiveHost.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsHost.h"
#include "formats/formatsTestSupport.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "programStart/programStart.h"
#include "support/argumentList.h"
#include "support/workingFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(luaFormatComponentRow, ARowRegistersAFormatThatExportsAFlight) {
    kvTest::workingFolder folder("kvLuaFormatRow");
    {
        kvOptions::kvOptionsHolder holder("app");
        holder.setLLong("app.meteosessions", 0);
        holder.setLLong("app.hardwares", 0);
        holder.setString("appComps.cv.0.compTypeId", "comp.lua.fmt", false);
        holder.setString("appComps.cv.0.compUid", "L1", false);
        holder.setString("appComps.cv.0.compDescr", "csv of levels", false);
        holder.setLLong("appComps.rows", 1);
        holder.setString("compOpts.L1.script.export",
                         "local d = telemetry.data result.stream:writeStr('rows=' .. d.size) return true", false);
        std::filesystem::create_directories("rowTest");
        ASSERT_TRUE(holder.saveToFile("rowTest/options.cfg"));
    }
    archive::stationHosts_t hosts;
    kvApp::kvApplication::startOptions_t options = programStart::stationStartOptions(&hosts);
    options.sessionFactory = {};
    options.hardwareFactory = {};
    options.audioFactory = {};
    options.endWithoutSessions = false;
    options.fullStopLimitMs = 20000;
    kvTest::argumentList args({"kestrovin"});
    auto app = std::make_unique<kvApp::kvApplication>("rowTest", args.argc(), args.argv(), "run-1", options);

    ASSERT_TRUE(hosts.formats());
    formats::formatsFactory& registry = hosts.formats()->registry();
    const formats::fmtBasicInfo_t info = registry.getInfoById("lua_sfmt_cmp.L1");
    EXPECT_EQ(info.name, "Lua scripted file format");
    auto format = registry.makeFormat("lua_sfmt_cmp.L1");
    ASSERT_TRUE(format);
    std::stringstream out;
    formats::fmtIOContext_t context(nullptr, formatsTest::makeTable(12), 0, format.get(), app->formatIO(), "");
    EXPECT_TRUE(format->saveToStream(out, context, nullptr)) << context.getError().text;
    EXPECT_EQ(out.str(), "rows=12");
    app.reset();
    EXPECT_FALSE(hosts.formats());
}

} // namespace
