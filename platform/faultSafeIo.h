#pragma once
// Writing and files for code that runs while another thread may be stopped
// anywhere (the crash monitor, an exit on a bound): plain system calls on
// what the caller prepared before, no allocation, no stdio, no lock.
#include <cstddef>
#include <string_view>

// For a function on the fault path: no address sanitizer code in it. Before
// a call that does not return, that code asks the allocator for memory, whose
// lock the faulting thread may hold (or, in a child forked without exec, a
// thread that is not there any more): the path would wait for ever.
#if defined(__clang__) || defined(__GNUC__)
#define KV_FAULT_PATH __attribute__((no_sanitize("address")))
#else
#define KV_FAULT_PATH
#endif

namespace platform {

// From now on the fault path writes to a copy of fd: a descriptor of its own
// above 2, not inherited by child processes, so that whatever later closes or
// points fds 1 and 2 elsewhere (an extension library) cannot hide a crash
// report. A later call points the same copy at the new file. False when no
// copy could be made; the fault path then writes where it wrote before.
bool takeFaultOutput(int fd);

// The descriptor the fault path writes to: its own copy while it still is
// the file it was taken from, else the standard error stream while that
// still is that file; -1 when neither is (nothing is written rather than
// into another file). The standard error stream before any copy was taken.
int faultOutput();

// The whole text to the fault path's descriptor; what cannot be written is lost.
void writeErrorText(std::string_view text);

// The text to the fault path's descriptor only when that cannot block (a
// full pipe would): dropped otherwise. For what must not hold up an end.
void writeErrorTextIfReady(std::string_view text);

// Creates or truncates the file and writes the text; false when any step failed.
bool writeWholeFile(const char* path, std::string_view text);

// Up to size bytes from the start of the file; 0 when it cannot be read.
size_t readFileStart(const char* path, char* buffer, size_t size);

// False when the file could not be removed (or was not there).
bool removeFile(const char* path);

// Flushes the standard output and error streams where no thread holds them:
// a stream whose owner is stopped keeps its buffer rather than hang the exit.
void flushFreeStandardStreams();

} // namespace platform
