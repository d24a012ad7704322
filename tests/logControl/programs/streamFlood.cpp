// Writes its standard output and error past the run's log file limit with
// raw writes, as a library's code or a child does:
//   kvtest_streamFlood <folder> <limit in bytes> <megabytes to each stream>
// Its log files go to <folder>/zmLogs/ as the station's do, bounded as the
// station bounds them. After the flood a minute passes on the files' clock,
// the fault path's note goes to the error file's own descriptor, and the run
// ends in order.
#include "logControl/processLogger.h"
#include "logControl/standardStreamLogs.h"
#include "platform/fileSystem.h"
#include "platform/streamPump.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::atomic<int64_t> g_minutes{0};

std::chrono::steady_clock::time_point testClock() {
    return std::chrono::steady_clock::time_point{} + std::chrono::hours(1000) + std::chrono::minutes(g_minutes.load());
}

bool number(const char* text, uint64_t& value) {
    const char* end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end;
}

void writeAll(int fd, const std::string& text) {
    platform::writeAllTo(fd, text.data(), text.size());
}

} // namespace

int main(int argc, char** argv) {
    uint64_t limit = 0;
    uint64_t megabytes = 0;
    if (argc != 4 || !number(argv[2], limit) || !number(argv[3], megabytes))
        return 2;
    const std::string base = kvLog::claimLogFileBase(std::string(argv[1]) + "/zmLogs/logFile_flood");
    kvLog::initProcessLogger(base + ".log", kvLog::verbose, limit, testClock);
    if (!platform::redirectStandardStream(stdout, base + ".stdout.log") ||
        !platform::redirectStandardStream(stderr, base + ".error.log"))
        return 3;
    if (!kvLog::boundStandardStreams(limit, testClock))
        return 4;
    std::fputs("first line\n", stdout);
    std::fflush(stdout);
    std::fputs("first line\n", stderr);

    // 64 KiB of 100-byte lines at a time.
    std::string block;
    while (block.size() < 65536)
        block += "flood line " + std::string(88, 'x') + "\n";
    const uint64_t blocks = (megabytes << 20) / block.size();
    for (uint64_t i = 0; i < blocks; ++i) {
        writeAll(STDOUT_FILENO, block);
        writeAll(STDERR_FILENO, block);
    }
    // Everything written so far is in the files or counted before the minute passes.
    while (!kvLog::drainStandardStreams()) {
    }
    // A minute on: the count comes with the pump's next turn or the end of the run.
    g_minutes += 1;
    writeAll(platform::standardStreamFile(STDERR_FILENO), "Top-Level Exception Occured!\n");
    kvLog::shutdownProcessLogger();
    return 0;
}
