#include "platform/platformInfo.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

TEST(PlatformInfo, TickCountIsMonotonicAndAdvances) {
    uint64_t a = platform::tickCountMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint64_t b = platform::tickCountMs();
    EXPECT_GE(b - a, 15u);
}

TEST(PlatformInfo, ProgramPathNamesThisExecutable) {
    std::string p = platform::programPath();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), '/');
    EXPECT_NE(p.find("test_platform"), std::string::npos);
}

TEST(PlatformInfo, ThreadIdsDifferBetweenThreads) {
    uint64_t main = platform::currentThreadId();
    EXPECT_EQ(main, static_cast<uint64_t>(getpid())); // the main thread's id is the process id
    uint64_t other = 0;
    std::thread([&] { other = platform::currentThreadId(); }).join();
    EXPECT_NE(main, other);
}

TEST(PlatformInfo, UserNameOfRunningUser) {
    EXPECT_FALSE(platform::userName().empty());
    EXPECT_STREQ(platform::platformText(), "linux x64");
}
