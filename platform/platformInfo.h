#pragma once
// What the program asks of the operating system about itself: ticks, user,
// executable path, thread ids. Linux implementation of the few calls the rest
// of the code would otherwise make to the platform directly.
#include <cstdint>
#include <string>

namespace platform {

// Milliseconds since an arbitrary start, from the steady clock; never jumps
// with the wall clock, so heartbeats and time-outs stay correct.
uint64_t tickCountMs();

// The name of the user that runs the process; empty when it cannot be found.
std::string userName();

// Absolute path of the running executable; empty when it cannot be read.
std::string programPath();

// Kernel thread id of the calling thread (what logs and reports show).
uint64_t currentThreadId();

// Whether a thread of this process has that kernel thread id now.
bool isThreadOfThisProcess(uint64_t threadId);

// Processor time the calling thread has used, in seconds; 0 when it cannot be read.
double threadCpuSeconds();

// Processor time all threads of the process have used, in seconds; 0 when it cannot be read.
double processCpuSeconds();

// Short text that names the platform in reports and build information.
const char* platformText();

} // namespace platform
