#pragma once
// File operations the standard library does not offer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Flushes a written file (or a folder, after renames in it) to the disk.
bool syncToDisk(const std::string& path, bool directory);

// Points a standard stream (stdout or stderr) at a new, empty file, opened
// for appending, so that a copy of its descriptor writes at its end too; for
// stderr the fault path's own descriptor follows (takeFaultOutput).
bool redirectStandardStream(FILE* stream, const std::string& path);

// A log file opened for appending (emptied first when truncate is set),
// created when missing, not inherited by child processes; -1 when it cannot
// be opened.
int openLogFile(const std::string& path, bool truncate);
// Writes every byte, a short write continued; false when the rest could not
// be written.
bool writeAllTo(int fd, const char* data, size_t size);
// The size of an open file; -1 when it cannot be told.
int64_t openFileSize(int fd);
// Negative descriptors are ignored.
void closeFile(int fd);
// A copy of the descriptor, above 2 and close-on-exec; -1 when none can be made.
int copyDescriptor(int fd);

// A stream of its own on the file the given stream writes to now (the
// terminal, before a redirect), not inherited by child processes; null when
// it cannot be made. The caller closes it.
FILE* duplicateStream(FILE* stream);

// Writes the bytes as the whole content of the file, readable and writable by
// its owner only: into "<path>.new", flushed to the disk and renamed over the
// file, so that the file is the old one or the new one whole, never a torn
// one (the folder itself is not flushed: syncToDisk). Safe in a fault
// handler: no allocation, no locks.
bool writePrivateFile(const std::string& path, const void* data, size_t size);

// Creates the file, empty, only when nothing of that name exists yet. False
// when something does or it cannot be created.
bool createNewFile(const std::string& path);

// Renames from to to unless to exists. False when it does (errno EEXIST) or
// the rename fails.
bool renameNoReplace(const std::string& from, const std::string& to);

// Makes one folder, for its owner only (0700) when ownerOnly is set, else with
// the process's default mode. True when it was made or is already a folder.
bool makeDirectory(const std::string& path, bool ownerOnly);

} // namespace platform
