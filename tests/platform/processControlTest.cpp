#include "platform/processControl.h"
#include "platform/fileSystem.h"
#include "platform/terminationSignals.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

TEST(runChildAndWait, TellsAnExitFromADeathBySignalAndHandsOnTheEnvironment) {
    const struct {
        const char* what;
        const char* script;
        int code;
        int signal;
    } cases[] = {
        {"exit code of a killed process's value", "exit 137", 137, 0},
        {"killed", "kill -9 $$", 128 + SIGKILL, SIGKILL},
        {"fault", "kill -SEGV $$", 128 + SIGSEGV, SIGSEGV},
        {"variable given", "test \"$KV_TEST_GIVEN\" = 'a b=c'", 0, 0},
        {"variable replaced", "test \"$KV_TEST_OWN\" = new", 0, 0},
    };
    ::setenv("KV_TEST_OWN", "old", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::childEnd_t end = platform::runChildAndWait(
            {"/bin/sh", "-c", c.script}, nullptr, {"KV_TEST_GIVEN=a b=c", "KV_TEST_OWN=new"});
        EXPECT_EQ(end.code, c.code);
        EXPECT_EQ(end.signal, c.signal);
        EXPECT_EQ(end.requested, 0);
    }
    ::unsetenv("KV_TEST_OWN");
    EXPECT_EQ(platform::signalName(SIGKILL), "SIGKILL");
    EXPECT_EQ(platform::signalName(SIGSEGV), "SIGSEGV");
}

TEST(readySignal, TellsWhetherTheChildRaisedIt) {
    // A variable left from this process's own start must not reach a child as its signal.
    ::setenv(platform::kReadySignalVariable, "99", 1);
    const struct {
        const char* what;
        const char* script;
        int code;
        bool raised;
    } cases[] = {
        {"raised", "printf 1 >&$KV_READY_FD", 0, true},
        {"raised, then killed", "printf 1 >&$KV_READY_FD; kill -9 $$", 128 + SIGKILL, true},
        {"ended without", "exit 35", 35, false},
        {"killed without", "kill -9 $$", 128 + SIGKILL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::readySignal ready;
        ASSERT_TRUE(ready.isOpen());
        EXPECT_EQ(platform::runProcessAndWait({"/bin/sh", "-c", c.script}, &ready), c.code);
        EXPECT_EQ(ready.raised(), c.raised);
        EXPECT_EQ(ready.raised(), c.raised) << "asked again";
    }
    EXPECT_EQ(platform::runProcessAndWait({"/bin/sh", "-c", "test -z \"$KV_READY_FD\""}), 0)
        << "a child started without a signal gets no variable";
    ::unsetenv(platform::kReadySignalVariable);
}

TEST(readySignal, ChildTakesItsEndFromTheEnvironmentOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::setenv(platform::kReadySignalVariable, std::to_string(fds[1]).c_str(), 1);
    const int fd = platform::takeReadySignal();
    EXPECT_EQ(fd, fds[1]);
    EXPECT_EQ(std::getenv(platform::kReadySignalVariable), nullptr) << "not passed on to further children";
    EXPECT_EQ(platform::takeReadySignal(), -1);
    ASSERT_TRUE(platform::raiseReadySignal(fd));
    char byte = 0;
    EXPECT_EQ(::read(fds[0], &byte, 1), 1);
    ::close(fds[0]);
    EXPECT_FALSE(platform::raiseReadySignal(-1));

    for (const char* bad : {"", "x", "-3", "12x"}) {
        ::setenv(platform::kReadySignalVariable, bad, 1);
        EXPECT_EQ(platform::takeReadySignal(), -1) << '"' << bad << '"';
    }
    ::unsetenv(platform::kReadySignalVariable);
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

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(platformFolderTest, PrivateFilesAndFolders) {
    const fs::path file = dir_ / "secret.bin";
    ASSERT_TRUE(platform::writePrivateFile(file.string(), "abc", 3));
    EXPECT_EQ(modeOf(file), 0600u);
    // One left open to others by an older version is closed before the new content goes in.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_TRUE(platform::writePrivateFile(file.string(), "x", 1));
    EXPECT_EQ(modeOf(file), 0600u);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "x") << "the old content is gone";
    EXPECT_TRUE(platform::writePrivateFile((dir_ / "empty.bin").string(), nullptr, 0));
    EXPECT_EQ(fs::file_size(dir_ / "empty.bin"), 0u);
    EXPECT_FALSE(platform::writePrivateFile((dir_ / "missing" / "x.bin").string(), "x", 1));

    EXPECT_TRUE(platform::makeDirectory((dir_ / "private").string(), true));
    EXPECT_EQ(modeOf(dir_ / "private"), 0700u);
    EXPECT_TRUE(platform::makeDirectory((dir_ / "private").string(), true)) << "already there";
    EXPECT_FALSE(platform::makeDirectory(file.string(), true)) << "a file in the way";
}

TEST_F(platformFolderTest, NewFilesAndRenamesNeverReplace) {
    const std::string first = (dir_ / "a").string();
    EXPECT_TRUE(platform::createNewFile(first));
    EXPECT_FALSE(platform::createNewFile(first));
    EXPECT_EQ(errno, EEXIST);

    const std::string moved = (dir_ / "b").string();
    std::ofstream(moved) << "kept";
    EXPECT_FALSE(platform::renameNoReplace(first, moved));
    EXPECT_EQ(errno, EEXIST);
    std::ifstream in(moved);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(platform::renameNoReplace(first, (dir_ / "c").string()));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(dir_ / "c"));
}

TEST_F(platformFolderTest, DuplicateStreamStillReachesTheFileAfterARedirect) {
    const fs::path terminal = dir_ / "terminal.txt";
    const fs::path log = dir_ / "log.txt";
    FILE* stream = std::fopen(terminal.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    FILE* copy = platform::duplicateStream(stream);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(platform::redirectStandardStream(stream, log.string()));
    std::fputs("to the log\n", stream);
    std::fputs("to the terminal\n", copy);
    std::fclose(copy);
    std::fclose(stream);
    std::ifstream a(terminal), b(log);
    std::stringstream aText, bText;
    aText << a.rdbuf();
    bText << b.rdbuf();
    EXPECT_EQ(aText.str(), "to the terminal\n");
    EXPECT_EQ(bText.str(), "to the log\n");
}

} // namespace
