#pragma once
// File operations the standard library does not offer.
#include <cstdio>
#include <string>

namespace platform {

// Flushes a written file (or a folder, after renames in it) to the disk.
bool syncToDisk(const std::string& path, bool directory);

// Points a standard stream (stdout or stderr) at a new, empty file.
bool redirectStandardStream(FILE* stream, const std::string& path);

} // namespace platform
