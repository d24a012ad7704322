#include "platform/exitHook.h"
#include "platform/faultCapture.h"

#include <atomic>
#include <cstdlib>

#include <execinfo.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMaxFrames = 64;

std::atomic<exitHook_t> g_hook{nullptr};
std::atomic<bool> g_installed{false};

// The C library runs this from exit or quick_exit on the calling thread.
// The frames below the C library's exit code are this handler's own; the
// hook sees the rest, from the C library's exit code outwards.
__attribute__((noinline)) void onExit() {
    // An exit while a fault is reported waits for the report: the fault's
    // decision or its deadline ends the process with the fault's code, and
    // nothing of this exit (the exit mark, the handlers and destructors
    // after this one) runs while the report reads the objects.
    if (faultReportUnderWay())
        for (;;)
            ::pause();
    const exitHook_t hook = g_hook.load();
    if (hook == nullptr)
        return;
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    const void* exitCode = __builtin_return_address(0);
    int first = 0;
    while (first < count && frames[first] != exitCode)
        ++first;
    if (first == count)
        first = 0;
    uint64_t addresses[kMaxFrames];
    int used = 0;
    for (int i = first; i < count; ++i)
        addresses[used++] = reinterpret_cast<uint64_t>(frames[i]);
    hook(std::span<const uint64_t>(addresses, static_cast<size_t>(used)));
}

} // namespace

void installExitHook(exitHook_t hook) {
    if (g_installed.exchange(true))
        return;
    g_hook.store(hook);
    void* warm[4];
    ::backtrace(warm, 4);
    std::atexit(&onExit);
    std::at_quick_exit(&onExit);
}

void renewExitHook() {
    if (g_hook.load() == nullptr)
        return;
    std::atexit(&onExit);
    std::at_quick_exit(&onExit);
}

void endProcessNow(int exitCode) {
    ::_exit(exitCode);
}

} // namespace platform
