#pragma once
// What the program learns of the file behind an open stdio stream.
#include <cstdint>
#include <cstdio>

namespace platform {

// The size of the file the stream reads or writes, as the file system has it
// now (bytes still in the stream's buffer not counted); -1 when it cannot be told.
int64_t streamFileSize(FILE* stream);
// The stream's position, its buffer counted; -1 when it has none (a pipe).
int64_t streamPosition(FILE* stream);

} // namespace platform
