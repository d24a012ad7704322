#pragma once
// Whether an extension library file may be loaded: like ssh with its key
// files, neither the file nor any folder on its path below the working
// folder may be writable by group or others or owned by another user than
// the program's (root aside), since whoever can write there runs code
// inside the station.
#include <string>

namespace ext {

// Empty: the file may be loaded (or does not exist, which the loader
// reports); else why it is refused.
std::string extensionFileRefusal(const std::string& path);

} // namespace ext
