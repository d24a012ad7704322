#pragma once
// The one end of the process that saves what the next start needs (a script
// stuck in one call, a fault, a shut-down held by a stuck worker): two such
// ends at once would write the same files over each other, and the first to
// end the process would cut the other's save. The first caller goes on and
// ends the process within its bound; every later one waits for that end.
// Only atomics, clock_gettime and nanosleep: usable on the fault path.
#include <atomic>
#include <cstdint>

namespace platform {

class endOnce {
public:
    // The process's own.
    static endOnce& process();

    // True for the first caller, which saves and ends the process within
    // boundMs. A later caller waits until the first's end returned (finish:
    // an end that does not end the process, as a test's) or its bound has
    // passed with the process still alive, and then gets false: it saves
    // nothing and, where it must end, ends without a save.
    bool claim(uint32_t boundMs);
    // Whether an end has been claimed.
    bool claimed() const { return deadlineNs_.load() != 0; }
    // The first caller's end came back.
    void finish() { finished_.store(true); }

private:
    std::atomic<int64_t> deadlineNs_{0};
    std::atomic<bool> finished_{false};
};

} // namespace platform
