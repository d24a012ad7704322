#pragma once
// A hook on the process's end through exit or quick_exit (a return from main
// included), run on the calling thread before any other exit handler the
// program registered earlier and before the static destructors. It is given
// the program counters of the thread that called exit, from the C library's
// exit code outwards (the caller of exit after it), taken without allocating.
// An exit while a fault is being reported (faultCapture.h) goes no further
// than this hook: the report's decision or its deadline ends the process.
// Handlers registered after the hook (the destructors of statics made since
// its last registration) run before it.
#include <cstdint>
#include <span>

namespace platform {

using exitHook_t = void (*)(std::span<const uint64_t> callerFrames);

// Registers the hook with atexit and at_quick_exit on the first call; later
// calls change nothing. Loads the stack walker beforehand, so that the walk
// at the exit neither allocates nor waits for the loader.
void installExitHook(exitHook_t hook);

// Exit handlers run in the reverse order of their registration, and the
// destructor of a static is registered when the static is made: registers
// the installed hook again (none installed: nothing), so that it runs before
// the destructors of the statics made since. Called at few points (the
// window up), as each call adds to the C library's list.
void renewExitHook();

// Ends the process at once with the code: no exit handler, no static
// destructor, no stream flushed.
[[noreturn]] void endProcessNow(int exitCode);

} // namespace platform
