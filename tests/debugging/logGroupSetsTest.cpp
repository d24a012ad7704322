#include "debugging/logGroupSets.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Every log group code of the program.
const std::set<std::string> kProgramCodes = {
    "main",       "scexecCtx", "locipwea",  "arcctl",    "arhvr",     "fmrZmdf",    "isoJrnl",   "tunOstEtSb",
    "candec",     "exttmdec",  "extnsn",    "extapi1",   "syscmpt",   "repTrgBs",   "weatfc",    "taske",
    "taskctl",    "cacctl",    "compsctl",  "apprecc",   "bsHwre",    "appCmpBs",   "hwblSim",   "idsSP",
    "idsSPH",     "idsSPS",    "guiMW",     "msgbox",    "seCaller",  "notWdg",     "simpd",     "luahd",
    "odsdia",     "audpl",     "plsrcf",    "audpsrs",   "audctl",    "lgSearh",    "email",     "emailsndr",
    "fmtMetAvg",  "mp3dec",    "S7dec",     "S7NMdec",   "s8dec",     "5qtdec",     "5qb2dec",   "ostraFndr",
    "ostUdpConn", "hwLocTs",   "lcpTcp",    "kmmic",     "custand",   "extMgr",     "exIntObj",  "ExcfgDescs",
    "exIfaceTC",  "exRtDecs",  "luaffmt",   "repCtlr",   "rptSeq",    "bsrptst",    "trgCust",   "trgPerid",
    "zmapp",      "lgClnr",    "lgRepExp",  "andec",     "commdedop", "tunBase",    "msess",     "idsSPT",
    "tmData",     "egmin",     "geoUtils",  "stFlyUp",   "tmHndPMgr", "tmHndRdCrr", "tmHndHeGm", "tmHndFlTm",
    "tmHndHumF",  "tmHndPres", "tmHndTmpF", "tmHndWgsC", "tmHndSpd",  "optn",       "lcurlDwlr", "moNtTm",
    "mtmap",      "lcppckt",   "comprt",    "hndlCF",    "tdhStd",    "ttip",       "notel",     "optHldr",
};

} // namespace

TEST(LogGroupSets, RowsInOrderWithTheirTitles) {
    struct row {
        const char* title;
        size_t members;
    };
    const row expected[] = {
        {"Telemetry decoders", 7},
        {"Gui operations", 9},
        {"Audio", 5},
        {"Internet/intranet funtions", 5},
        {"Telemetry processing", 10},
        {"Reports", 6},
        {"Telemetry data & specpoints", 6},
        {"Meteosession", 2},
        {"Application core routines", 7},
        {"Options and configuration", 3},
        {"Geo math", 2},
        {"Application components", 10},
        {"Arhive", 3},
        {"File formats", 3},
        {"Tesseline locator", 3},
        {"BS Ostra", 3},
        {"Hardware common", 4},
    };
    const auto sets = loggingGroupSets();
    ASSERT_EQ(sets.size(), std::size(expected));
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].title, dt::trString(expected[i].title, "loggingGroupSets")) << "row " << i + 1;
        EXPECT_EQ(sets[i].codes.size(), expected[i].members) << expected[i].title;
    }
}

// A misspelt code would silently drop its group from the set.
TEST(LogGroupSets, MembersAreProgramCodesOncePerSet) {
    ASSERT_EQ(kProgramCodes.size(), 96u);
    std::multiset<std::string> used;
    for (const auto& s : loggingGroupSets()) {
        std::set<std::string> inSet;
        for (const auto& code : s.codes) {
            EXPECT_TRUE(kProgramCodes.count(code)) << code << " in " << s.title.text;
            EXPECT_TRUE(inSet.insert(code).second) << code << " twice in " << s.title.text;
            used.insert(code);
        }
    }
    EXPECT_EQ(used.count("cacctl"), 2u);
    const std::set<std::string> inNoSet = {"S7NMdec",   "extMgr",   "extnsn", "exIntObj", "ExcfgDescs",
                                           "exIfaceTC", "exRtDecs", "lgClnr", "lgRepExp"};
    for (const auto& code : kProgramCodes)
        EXPECT_EQ(used.count(code) == 0, inNoSet.count(code) == 1) << code;

    const auto sets = loggingGroupSets();
    const auto& geo = sets[10].codes;
    const auto& core = sets[8].codes;
    EXPECT_NE(std::find(geo.begin(), geo.end(), "egmin"), geo.end());
    EXPECT_NE(std::find(core.begin(), core.end(), "moNtTm"), core.end());
}

TEST(LogGroupSets, EveryCallGivesItsOwnCopy) {
    auto first = loggingGroupSets();
    first[0].codes.clear();
    first[0].title = "changed";
    const auto second = loggingGroupSets();
    EXPECT_EQ(second[0].codes.size(), 7u);
    EXPECT_EQ(second[0].title.text, "Telemetry decoders");
}
