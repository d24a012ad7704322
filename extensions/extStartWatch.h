#pragma once
// A bound on one extension library's start: its loading (ELF constructors),
// its handshake and, when it is refused, its unloading run in the library's
// code, which may never come back. While the watch lives, a thread of its own
// waits: past the bound it ends the process with the loading mark in place
// (so the next start leaves the library out, as after a crash at load); at a
// termination request it ends the process at once, the mark removed (the
// request says nothing of the library). Either end is said on the standard
// error stream (the run's error log) first, with lines made when the watch
// begins: the start's thread, stopped in foreign code, may hold any lock.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace ext {

class extStartWatch {
public:
    // The exit code of a start that ran past the bound.
    static constexpr int boundExitCode = 38;

    extStartWatch(std::string library, std::string markPath, uint64_t boundMs);
    // The start came back: the watch ends.
    ~extStartWatch();
    extStartWatch(const extStartWatch&) = delete;
    extStartWatch& operator=(const extStartWatch&) = delete;

private:
    void watch();

    const std::string library_;
    const std::string markPath_;
    const uint64_t boundMs_;
    const std::string boundLine_;
    const std::string terminationLine_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace ext
