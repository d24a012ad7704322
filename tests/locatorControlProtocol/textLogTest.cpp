// The protocol text log: line format, threshold and the hand-over to the
// program's logger.
#include "locatorControlProtocol/lcp/conns/textLog.h"
#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

using namespace lcp;

namespace {

struct textLogFixture : ::testing::Test {
    std::vector<std::pair<int, std::string>> lines;
    int sink = 0;
    int threshold = 0;

    void SetUp() override {
        threshold = textLog::instance().threshold();
        sink = textLog::instance().addSink(
            [this](int level, const std::ostringstream& line) { lines.emplace_back(level, line.str()); });
    }
    void TearDown() override {
        textLog::instance().removeSink(sink);
        textLog::instance().setThreshold(threshold);
        setLogContext(nullptr);
    }
};

} // namespace

TEST_F(textLogFixture, InitialThresholdWritesErrorsOnly) {
    textLog::instance().setThreshold(logError);
    LCP_TEXT_LOG(logWarn) << "warn";
    LCP_TEXT_LOG(logInfo) << "info";
    const int line = __LINE__ + 1;
    LCP_TEXT_LOG(logError) << "broken " << 42 << " " << uint16_t(7);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, logError);
    EXPECT_EQ(lines[0].second,
              "ERROR  >> textLogTest.cpp[" + std::to_string(line) + "]::TestBody: broken 42 7\r\n");
}

TEST_F(textLogFixture, LineEndsAreNotDoubled) {
    LCP_TEXT_LOG(logCrit) << "with crlf\r\n";
    LCP_TEXT_LOG(logCrit) << "with lf\n";
    LCP_TEXT_LOG(logCrit) << "bare";
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].second.ends_with("with crlf\r\n"));
    EXPECT_TRUE(lines[1].second.ends_with("with lf\n"));
    EXPECT_FALSE(lines[1].second.ends_with("\r\n"));
    EXPECT_TRUE(lines[2].second.ends_with("bare\r\n"));
    EXPECT_TRUE(lines[0].second.starts_with("CRIT   >> "));
}

TEST_F(textLogFixture, RaisedThresholdAndContext) {
    textLog::instance().setThreshold(logInfo);
    int object = 0;
    setLogContext(&object);
    LCP_TEXT_LOG(logInfo) << "info";
    LCP_TEXT_LOG(logWarn) << "warn";
    LCP_TEXT_LOG(logTrace) << "trace";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(
        std::regex_search(lines[0].second, std::regex("^INFO  \\(0x[0-9a-f]+\\) >> textLogTest\\.cpp\\[")));
    EXPECT_TRUE(lines[1].second.starts_with("WARN "));
}

TEST_F(textLogFixture, LinesGoToTheProgramLog) {
    auto ram = std::make_shared<ramLogger>();
    kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
    kvLog::addSink(ram);
    ram->setEnabled(true);
    LCP_TEXT_LOG(logError) << "to the program";
    std::vector<kvLog::logRecord_t> records;
    uint64_t counter = 0;
    ram->getNewRecords(records, counter);
    kvLog::shutdownProcessLogger();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, kvLog::error);
    EXPECT_TRUE(records[0].message.starts_with("ERROR  >> textLogTest.cpp[")) << records[0].message;
    EXPECT_TRUE(records[0].message.ends_with("TestBody: to the program")) << records[0].message;
}
