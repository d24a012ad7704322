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

// A thread's own clock leaves out what other threads use; the process's counts them all.
TEST(PlatformInfo, ProcessCpuCountsOtherThreadsAndThreadCpuOnlyItsOwn) {
    const double processBefore = platform::processCpuSeconds();
    const double mineBefore = platform::threadCpuSeconds();
    double workerUsed = 0;
    std::thread worker([&workerUsed] {
        const double start = platform::threadCpuSeconds();
        volatile uint64_t spin = 0;
        while (platform::threadCpuSeconds() - start < 0.05)
            for (int i = 0; i < 10000; ++i)
                spin = spin + 1;
        workerUsed = platform::threadCpuSeconds() - start;
    });
    worker.join();
    const double mine = platform::threadCpuSeconds() - mineBefore;
    const double process = platform::processCpuSeconds() - processBefore;
    EXPECT_GE(workerUsed, 0.05);
    EXPECT_GE(process, workerUsed + mine - 1e-6);
    EXPECT_LT(mine, workerUsed);
}
