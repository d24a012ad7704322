// Fault: the probe that runs a library's start-up code in a process of its
// own held the program's descriptors: the run's log, the discovery socket on
// its port, and whatever a library had opened without close-on-exec. Now it
// holds the library and its answer's pipe besides 0-2, nothing else.
#include "logControl/processLogger.h"
#include "platform/dynamicLibrary.h"
#include "support/inheritedDescriptors.h"
#include "support/processFiles.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The probe this process started: a child running the probe program.
pid_t probeChild() {
    std::error_code ec;
    for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::optional<int64_t> id = kvUtils::parseInteger(name);
        if (!id)
            continue;
        const pid_t pid = static_cast<pid_t>(*id);
        // A process that ended meanwhile is not the probe.
        const std::optional<std::string> stat = kvTest::processFile(pid, "stat");
        if (!stat)
            continue;
        std::istringstream fields(*stat);
        std::string number, comm, state;
        long parent = 0;
        fields >> number >> comm >> state >> parent;
        if (parent == ::getpid() && comm == "(kvextprobe)")
            return pid;
    }
    return -1;
}

TEST(libraryProbe, TheProbeHoldsOnlyTheLibraryAndItsAnswerBesidesTheStandardStreams) {
    kvTest::tempDir folder("kvProbeFds");
    const std::string logPath = (folder.path() / "zmLogs" / "logFile_x.log").string();
    ASSERT_TRUE(kvLog::initProcessLogger(logPath));
    // A library's own descriptors, opened without close-on-exec: a file and
    // a socket bound to a port.
    const int libraryFile = ::open((folder.path() / "libraryFile.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(libraryFile, 0);
    const int librarySocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(librarySocket, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(librarySocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // A library whose start-up code does not come back: its probe stays up to be looked at.
    const std::string library = std::string(KV_TEST_EXT_DIR) + "/kv_ext_x64_loopctor.so";
    const int fd = ::open(library.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Made by the library's start-up code once it runs: by then the loader has
    // closed what it opened to map the library (seen mapped, it may not have).
    const fs::path started = folder.path() / "ctorRuns";
    ::setenv("KV_TEST_CTOR_MARK", started.c_str(), 1);
    auto probe = std::async(std::launch::async, [fd] { return platform::probeLibraryFile(fd, 120000); });
    pid_t child = -1;
    const bool running = kvTest::waitUntil(
        [&] {
            child = probeChild();
            return child > 0 && fs::exists(started);
        },
        60);
    ::unsetenv("KV_TEST_CTOR_MARK");
    std::vector<std::string> held;
    if (running)
        held = kvTest::descriptorsOf(child).value_or(std::vector<std::string>{"the probe ended"});
    if (child > 0)
        ::kill(child, SIGKILL);
    const platform::libraryProbe_t result = probe.get();
    ::close(fd);
    ::close(libraryFile);
    ::close(librarySocket);
    kvLog::shutdownProcessLogger();

    ASSERT_TRUE(running) << "the probe ran the library's start-up code";
    std::sort(held.begin(), held.end());
    EXPECT_TRUE(result.failed);
    ASSERT_EQ(held.size(), 2u) << ::testing::PrintToString(held);
    EXPECT_EQ(held[0], "3 -> " + fs::canonical(library).string());
    EXPECT_EQ(held[1].rfind("4 -> pipe:", 0), 0u) << held[1];
}

} // namespace
