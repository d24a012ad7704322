// The two replay readers on their own: seeking by time when the stamps are
// not in order, and what a body read answers.
#include "hardware/hwlogTestSupport.h"
#include "hardware/simulating/simulators/hwblFile.h"
#include "hardware/simulating/simulators/zmslFile.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace simulator;

TEST(logFilesTest, SeekFindsTheFirstRecordAtOrAfterATime) {
    kvTest::tempDir dir("kvLogFilesTest");
    const std::string hwbl = (dir.path() / "a.hwbl").string();
    kvTest::hwblBuilder log;
    // The writer stamps the run id record when it opens the file, later than what waited for it.
    for (const uint64_t t : {1000, 1500, 1200, 2000})
        log.data(t, 0, 1, {1});
    kvTest::writeFileBytes(hwbl, log.padTo(1100, 2000).bytes);
    hwblFile file(hwbl);
    ASSERT_EQ(file.load({}, {}), simulatorErrorNone);
    const struct {
        uint64_t ms;
        size_t index;
    } cases[] = {{0, 0}, {300, 1}, {500, 1}, {600, 3}, {1000, 3}, {1001, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(file.firstAtOrAfter(c.ms), c.index) << c.ms;

    const std::string zmsl = (dir.path() / "a.zmsl").string();
    kvTest::zmslBuilder session;
    for (const uint32_t t : {100, 400, 200, 500})
        session.record(t, zmslKindTelemetry, {1});
    kvTest::writeFileBytes(zmsl, session.padTo(1100, 500).bytes);
    zmslFile sessionFile(zmsl);
    ASSERT_EQ(sessionFile.load({}, {}), simulatorErrorNone);
    EXPECT_EQ(sessionFile.firstAtOrAfter(300), 1u);
    EXPECT_EQ(sessionFile.firstAtOrAfter(450), 3u);
    EXPECT_EQ(sessionFile.firstAtOrAfter(501), 5u);
    EXPECT_EQ(sessionFile.startIndex(), 0u);
}

TEST(logFilesTest, LoadCanBeAbandoned) {
    kvTest::tempDir dir("kvLogFilesTest");
    const std::string zmsl = (dir.path() / "a.zmsl").string();
    kvTest::zmslBuilder session;
    kvTest::writeFileBytes(zmsl, session.record(1, zmslKindTelemetry, {1}).padTo(1100, 2).bytes);
    zmslFile file(zmsl);
    EXPECT_EQ(file.load([] { return true; }, {}), simulatorErrorAbandoned);
    std::vector<float> progress;
    EXPECT_EQ(file.load({}, [&](float p) { progress.push_back(p); }), simulatorErrorNone);
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0.0f);
}

} // namespace
