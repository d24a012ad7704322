#pragma once
// Files the program keeps open through the standard streams library (the
// geoid grid, a hardware log, a replayed file): the library opens them without
// close-on-exec, so a program a command, a library or the station starts would
// hold them. Marked right after the open.
#include <fstream>

namespace platform {

// Marks the open file of the buffer close-on-exec; false when the buffer is
// not open or the mark failed.
bool keepFromChildren(std::filebuf& file);

} // namespace platform
