#pragma once
// The run's standard output and error files within their limit. Once the
// program has pointed descriptors 1 and 2 at them, everything written there,
// with the C library or without it, by the program, a library or a child,
// goes through a pipe that one thread empties into the file under its bound
// (boundedLogFile.h), as lines from outside the program's own code: they
// fill at most the share of the file such lines may take. The files stay open
// on descriptors of their own (platform::standardStreamFile), which write past
// the pump: a fault's note written there is never dropped and finds the rest
// of the file free.
#include "logControl/boundedLogFile.h"

#include <cstdint>

namespace kvLog {

// False when neither stream points at a regular file (nothing is bounded).
bool boundStandardStreams(uint64_t limitBytes = defaultLogFileLimitBytes, logClock_t clock = {});
void setStandardStreamsLimit(uint64_t limitBytes);
// Lines the two files dropped, for the stream (1 or 2).
uint64_t standardStreamDroppedLines(int stream);
// Brings what the standard streams hold (stdio buffers no thread holds, the
// pipes) to the files now, on the calling thread, when the pump's thread
// lets it within a short wait: the last lines before an end that skips the
// orderly one. True when the pipes were emptied: all written before the call
// has reached the files (or was counted).
bool drainStandardStreams();
// The files on descriptors 1 and 2 again, what the pipes held written and
// the counts of dropped lines with it.
void endStandardStreams();

} // namespace kvLog
