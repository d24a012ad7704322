// A start that fails before its window came up, where the policy says the
// next start avoids the failure by itself (an extension library that crashed
// the start is then left out): started again in the same mode, a bounded
// number of times in a row (a start that reaches its window ends the row).
#include "debugging/recovery/launcher.h"

#include "support/tempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kAvoidHost = std::string(KV_TEST_BIN_DIR) + "/kvtest_launcherHost";

std::vector<std::string> runLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(launcherAvoidedFailure, IsStartedAgainInItsModeABoundedNumberOfTimes) {
    kvTest::tempDir tmp{"kv_launcherAvoid"};
    const fs::path log = tmp.path() / "runs.log";
    struct case_t {
        const char* what;
        const char* codes;
        int avoidable; // how many of the checks answer true (then false); -1: all
        int launcherExit;
        std::vector<std::string> runEnds;
    };
    const int bound = kvRecovery::launchPolicy_t{}.maxAvoidedFailures;
    std::vector<std::string> boundedRuns(bound + 1, "|35|R=0 S=0");
    const case_t cases[] = {
        {"two failed starts the next start avoids", "35,35,0", 2, 0, {"|R=0 S=0", "|R=0 S=0", "|R=0 S=0"}},
        {"a failure no start avoids ends the launcher", "35,0", 0, 35, {"|R=0 S=0"}},
        {"whatever its exit code", "34,7,0", 2, 0, {"|R=0 S=0", "|R=0 S=0", "|R=0 S=0"}},
        // Fault: an exit with 0 (extInit calling exit(0)) ended the launcher.
        {"an exit with 0 nobody asked for", "0,q0", 1, 0, {"|R=0 S=0", "|R=0 S=0"}},
        {"an end asked for is not asked about", "q0", -1, 0, {"|R=0 S=0"}},
        {"in recovery mode the next start is a recovery start",
         "w35,35,wq0",
         1,
         0,
         {"|R=0 S=0", "|--recovery|R=1 S=0", "|--recovery|R=1 S=0"}},
        {"every start failing: the bound ends it", "35", -1, 35, boundedRuns},
        // Fault: the count was kept for the launcher's life; the ninth failure
        // ended it although a start had reached its window in between.
        {"a start that reached its window begins the count again",
         "35,35,35,35,w7,35,35,35,35,35,wq0",
         -1,
         0,
         {"|R=0 S=0", "|R=0 S=0", "|R=0 S=0", "|R=0 S=0", "|R=0 S=0", "|--recovery|R=1 S=0", "|--recovery|R=1 S=0",
          "|--recovery|R=1 S=0", "|--recovery|R=1 S=0", "|--recovery|R=1 S=0", "|--recovery|R=1 S=0"}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log);
        int asked = 0;
        kvRecovery::launchPolicy_t policy;
        policy.nextStartAvoidsFailure = [&] { return c.avoidable < 0 || asked++ < c.avoidable; };
        EXPECT_EQ(kvRecovery::runLauncher(kAvoidHost, {"--log", log.string(), "--codes", c.codes}, tmp.path().string(),
                                          policy, nullptr),
                  c.launcherExit);
        const auto lines = runLines(log);
        ASSERT_EQ(lines.size(), c.runEnds.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].ends_with(c.runEnds[i])) << lines[i];
    }
}

} // namespace
