#include "platform/endOnce.h"

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Made before any code runs and never destroyed: no guard to take on the
// fault path, and an end may come while the statics go.
constinit endOnce g_process;

} // namespace

endOnce& endOnce::process() {
    return g_process;
}

bool endOnce::claim(uint32_t boundMs) {
    // Never 0, which means unclaimed.
    const int64_t deadline = monotonicNs() + int64_t(boundMs) * 1000000 + 1;
    int64_t expected = 0;
    if (deadlineNs_.compare_exchange_strong(expected, deadline))
        return true;
    const timespec step{0, 5000000};
    while (!finished_.load() && monotonicNs() < expected) {
        timespec left = step;
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    return false;
}

} // namespace platform
