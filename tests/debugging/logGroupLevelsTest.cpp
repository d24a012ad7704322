#include "debugging/logGroupLevels.h"
#include "logControl/logGroup.h"
#include "options/kvOptionsHolder.h"

#include <gtest/gtest.h>

TEST(LogGroupLevels, WithoutOptionsNothingChanges) {
    logGroup_t g("lglvNo", "t", 4);
    g.setLevel(2);
    EXPECT_FALSE(loadLogGroupLevels(nullptr));
    EXPECT_FALSE(saveLogGroupLevels(nullptr));
    EXPECT_EQ(g.level(), 2);
}

TEST(LogGroupLevels, StoredLevelsApplyMissingOnesFallBackToDefault) {
    logGroup_t stored("lglvA", "t", 4);
    logGroup_t unstored("lglvB", "t", 5);
    unstored.setLevel(1); // a level changed in this run but never stored
    kvOptions::kvOptionsHolder app("app");
    app.setLLong("logGroup.lglvA", 6);
    app.setLLong("logGroup.lglvAX", 0); // a longer code must not match
    ASSERT_TRUE(loadLogGroupLevels(&app));
    EXPECT_EQ(stored.level(), 6);
    EXPECT_EQ(unstored.level(), 5);
}

TEST(LogGroupLevels, SaveWritesEveryGroupAndReloadGivesTheSameLevels) {
    logGroup_t a("lglvC", "t", 4);
    logGroup_t b("lglvD", "t", 3);
    a.setLevel(0);
    kvOptions::kvOptionsHolder app("app");
    ASSERT_TRUE(saveLogGroupLevels(&app));
    for (logGroup_t* g : logGroups().groups()) {
        int64_t v = -100;
        EXPECT_TRUE(app.getLLong("logGroup." + g->code(), v)) << g->code();
        EXPECT_EQ(v, g->level()) << g->code();
    }
    a.setLevel(6);
    b.setLevel(6);
    ASSERT_TRUE(loadLogGroupLevels(&app));
    EXPECT_EQ(a.level(), 0);
    EXPECT_EQ(b.level(), 3); // still at its default, stored too
}
