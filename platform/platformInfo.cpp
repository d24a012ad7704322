/*
 * Small independent queries to the clocks, the user database and /proc/self; where a call can
 * fail, the answer is an empty text, 0 or false rather than an error.
 */
#include "platform/platformInfo.h"

#include <chrono>
#include <climits>
#include <ctime>
#include <pwd.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

uint64_t tickCountMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {
double cpuSeconds(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0)
        return 0.0;
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
} // namespace

double threadCpuSeconds() {
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double processCpuSeconds() {
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

std::string userName() {
    long bufSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit.
    if (bufSize <= 0)
        bufSize = 16384;
    std::vector<char> buf(static_cast<size_t>(bufSize));
    passwd pw{};
    passwd* result = nullptr;
    // A user without an entry is no error: the call returns 0 with a null result. pw_name points
    // into buf, so the name is copied before buf goes.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || result == nullptr)
        return {};
    return result->pw_name ? std::string(result->pw_name) : std::string();
}

std::string programPath() {
    std::vector<char> buf(PATH_MAX);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without saying so; a completely filled buffer therefore counts
        // as cut and is doubled, for four tries at most.
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
    return {};
}

uint64_t currentThreadId() {
    // Asked of the kernel once per thread, then kept.
    thread_local const uint64_t tid = static_cast<uint64_t>(syscall(SYS_gettid));
    return tid;
}

bool isThreadOfThisProcess(uint64_t threadId) {
    const std::string task = "/proc/self/task/" + std::to_string(threadId);
    return ::access(task.c_str(), F_OK) == 0;
}

const char* platformText() {
    return "linux x64";
}

} // namespace platform
