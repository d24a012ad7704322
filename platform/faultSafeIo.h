#pragma once
// Writing and files for code that runs while another thread may be stopped
// anywhere (the crash monitor, an exit on a bound): plain system calls on
// what the caller prepared before, no allocation, no stdio, no lock.
#include <cstddef>
#include <string_view>

namespace platform {

// The whole text to the standard error stream; what cannot be written is lost.
void writeErrorText(std::string_view text);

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
