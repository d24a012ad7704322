#include "logControl/logGroup.h"
#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

KV_LOG_GROUP("tstGrpA", "Test group", 4);

struct loggerFixture : ::testing::Test {
    std::shared_ptr<ramLogger> ram = std::make_shared<ramLogger>();
    void SetUp() override {
        kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
        kvLog::addSink(ram);
        ram->setEnabled(true);
    }
    void TearDown() override { kvLog::shutdownProcessLogger(); }
};

} // namespace

TEST(LogGroups, RegistryFindsExactCodeOnly) {
    logGroup_t g("msessT", "Meteo session controller", 4);
    EXPECT_EQ(logGroups().find("msessT"), &g);
    EXPECT_EQ(logGroups().find("MsessT"), nullptr);
    EXPECT_EQ(logGroups().find("msess"), nullptr);
    EXPECT_EQ(logGroups().find("msessTT"), nullptr);
}

TEST(LogGroups, DuplicateCodeIsRefusedAndRemovalKeepsOrder) {
    size_t before = logGroups().groups().size();
    {
        logGroup_t a("dupA1", "Options record", 3);
        logGroup_t b("dupB1", "Options record", 3); // same title is fine
        {
            logGroup_t again("dupA1", "other", 1);
            EXPECT_EQ(logGroups().find("dupA1"), &a);
        }
        // Destroying the refused duplicate must not unregister the original.
        EXPECT_EQ(logGroups().find("dupA1"), &a);
        ASSERT_EQ(logGroups().groups().size(), before + 2);
        EXPECT_EQ(logGroups().groups()[before], &a);
        EXPECT_EQ(logGroups().groups()[before + 1], &b);
    }
    EXPECT_EQ(logGroups().groups().size(), before);
}

TEST(LogGroups, LevelStartsAtDefaultAndAcceptsAnyValue) {
    logGroup_t g("lvlT", "t", 5);
    EXPECT_EQ(g.level(), 5);
    EXPECT_EQ(g.defaultLevel(), 5);
    g.setLevel(42);
    EXPECT_EQ(g.level(), 42);
    EXPECT_EQ(g.defaultLevel(), 5);
}

TEST_F(loggerFixture, LevelRuleCombinesGroupAndLogger) {
    struct row {
        int groupLevel, loggerMax, severity;
        bool written;
    };
    const row rows[] = {
        {0, 6, 1, false}, {6, 6, 6, true}, {4, 6, 4, true}, {4, 6, 5, false},
        {6, 3, 4, false}, {6, 3, 3, true}, {9, 6, 6, true}, {-1, 6, 1, false},
    };
    for (const row& r : rows) {
        KV_THIS_LOG_GROUP.setLevel(r.groupLevel);
        kvLog::setProcessLoggerMaxSeverity(r.loggerMax);
        uint64_t before = ram->totalWritten();
        KVLOG(r.severity) << "case " << r.groupLevel;
        EXPECT_EQ(ram->totalWritten() - before, r.written ? 1u : 0u)
            << "group " << r.groupLevel << " logger " << r.loggerMax << " severity " << r.severity;
    }
    KV_THIS_LOG_GROUP.setLevel(4);
}

TEST_F(loggerFixture, RecordCarriesWhereAndWho) {
    struct probe {
        void run() { KVLOGO_W << "value " << 42 << ' ' << 1.5; }
    } p;
    p.run();
    std::vector<kvLog::logRecord_t> out;
    uint64_t counter = 0;
    ASSERT_TRUE(ram->getNewRecords(out, counter));
    ASSERT_EQ(out.size(), 1u);
    const auto& r = out[0];
    EXPECT_EQ(r.message, "value 42 1.5");
    EXPECT_EQ(r.severity, kvLog::warning);
    EXPECT_EQ(r.object, static_cast<const void*>(&p));
    EXPECT_NE(r.function.find("run"), std::string::npos);
    EXPECT_NE(r.file.find("logGroupTest.cpp"), std::string::npos);
    EXPECT_GT(r.line, 0u);
    EXPECT_NE(r.threadId, 0u);
}

TEST(LogGroups, NothingIsWrittenWithoutLogger) {
    kvLog::shutdownProcessLogger();
    auto ram = std::make_shared<ramLogger>();
    ram->setEnabled(true);
    kvLog::addSink(ram); // ignored: no logger
    KVLOG_F << "dropped";
    EXPECT_EQ(ram->totalWritten(), 0u);
}

TEST(RamLogger, SwitchedOffCollectsNothing) {
    ramLogger r;
    kvLog::logRecord_t rec;
    r.write(rec);
    EXPECT_EQ(r.totalWritten(), 0u);
    std::vector<kvLog::logRecord_t> out;
    uint64_t c = 0;
    EXPECT_FALSE(r.getNewRecords(out, c));
}

TEST(RamLogger, CounterProtocol) {
    struct row {
        uint64_t counter;
        size_t expected;
        std::string first;
    };
    const row rows[] = {
        {0, 100, "m50"},   // fell behind: the 100 kept
        {140, 10, "m140"}, // exactly the 10 newest, oldest first
        {149, 1, "m149"},
        {500, 100, "m50"}, // counter from elsewhere wraps: everything kept
    };
    ramLogger r;
    r.setEnabled(true);
    for (int i = 0; i < 150; ++i) {
        kvLog::logRecord_t rec;
        rec.message = "m" + std::to_string(i);
        r.write(rec);
    }
    EXPECT_EQ(r.totalWritten(), 150u);
    for (const row& w : rows) {
        std::vector<kvLog::logRecord_t> out{kvLog::logRecord_t{}};
        uint64_t c = w.counter;
        ASSERT_TRUE(r.getNewRecords(out, c));
        EXPECT_EQ(c, 150u);
        ASSERT_EQ(out.size(), w.expected);
        EXPECT_EQ(out.front().message, w.first);
        EXPECT_EQ(out.back().message, "m149");
    }
    std::vector<kvLog::logRecord_t> out{kvLog::logRecord_t{}};
    uint64_t c = 150;
    EXPECT_FALSE(r.getNewRecords(out, c));
    EXPECT_EQ(out.size(), 1u); // untouched
    r.setEnabled(false);
    r.write(kvLog::logRecord_t{});
    EXPECT_EQ(r.totalWritten(), 150u);
}

TEST(RamLogger, ConcurrentWritersAndReader) {
    ramLogger r;
    r.setEnabled(true);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                r.write(kvLog::logRecord_t{});
        });
    uint64_t counter = 0;
    std::vector<kvLog::logRecord_t> out;
    for (int i = 0; i < 200; ++i) {
        if (r.getNewRecords(out, counter)) {
            EXPECT_LE(out.size(), 100u);
        }
    }
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(r.totalWritten(), 2000u);
}
