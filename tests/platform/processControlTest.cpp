#include "platform/processControl.h"
#include "platform/fileSystem.h"
#include "platform/terminationSignals.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class platformFolderTest : public ::testing::Test {
protected:
    kvTest::tempDir tmp_{"kvPlatform"};
    fs::path dir_ = tmp_.path();
};

TEST(runProcessAndWait, ReportsHowTheChildEnded) {
    const struct {
        const char* what;
        std::vector<std::string> argv;
        int expected;
    } cases[] = {
        {"exit code", {"/bin/sh", "-c", "exit 3"}, 3},
        {"success", {"/bin/sh", "-c", "true"}, 0},
        {"killed", {"/bin/sh", "-c", "kill -9 $$"}, 128 + SIGKILL},
        {"missing program", {"/nonexistent/program"}, -1},
        {"nothing to run", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::runProcessAndWait(c.argv), c.expected);
    }
}

TEST(runProcessAndWait, ChildStartsWithDefaultTerminationEvenWhenTheParentIgnoresIt) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous), 0);
    const int code = platform::runProcessAndWait({"/bin/sh", "-c", "kill -TERM $$; exit 0"});
    ::sigaction(SIGTERM, &previous, nullptr);
    EXPECT_EQ(code, 128 + SIGTERM) << "an ignored SIGTERM would leave the application unable to end";
}

TEST_F(platformFolderTest, TerminationRequestReachesTheChildAndTheWaitGoesOn) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer holds signals back while the thread waits for the child";
#endif
    const fs::path ready = dir_ / "ready";
    // The child ends with its own code once asked to terminate, as the application process does.
    const std::string script = "trap 'exit 7' TERM; touch '" + ready.string() +
                               "'; i=0; while [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; exit 1";
    std::thread requester([&] {
        kvTest::waitUntil([&] { return fs::exists(ready); }, 10);
        ::kill(::getpid(), SIGTERM);
    });
    const int code = platform::runProcessAndWait({"/bin/sh", "-c", script});
    requester.join();
    EXPECT_EQ(code, 7);
}

TEST(terminationRequest, SignalsBecomeRequestsInsteadOfEndingTheProcess) {
    const int fd = platform::terminationRequestFd();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::terminationRequestFd(), fd) << "installed once";
    EXPECT_EQ(platform::takeTerminationRequest(), 0);

    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(platform::takeTerminationRequest(), SIGTERM);
    EXPECT_EQ(platform::takeTerminationRequest(), 0) << "a request is taken once";

    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(platform::takeTerminationRequest(), SIGINT) << "the last request counts";
}

TEST_F(platformFolderTest, StreamRedirectionAndDiskSync) {
    const fs::path first = dir_ / "first.txt";
    const fs::path second = dir_ / "second.txt";
    FILE* stream = std::fopen(first.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    std::fputs("before\n", stream);
    ASSERT_TRUE(platform::redirectStandardStream(stream, second.string()));
    std::fputs("after\n", stream);
    std::fclose(stream);
    std::ifstream a(first), b(second);
    std::stringstream aText, bText;
    aText << a.rdbuf();
    bText << b.rdbuf();
    EXPECT_EQ(aText.str(), "before\n") << "what was written stays where it was";
    EXPECT_EQ(bText.str(), "after\n");

    EXPECT_FALSE(platform::redirectStandardStream(stdout, (dir_ / "missing" / "x.txt").string()));
    EXPECT_TRUE(platform::syncToDisk(second.string(), false));
    EXPECT_TRUE(platform::syncToDisk(dir_.string(), true));
    EXPECT_FALSE(platform::syncToDisk((dir_ / "missing.txt").string(), false));
}

} // namespace
