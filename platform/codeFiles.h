#pragma once
// Which file the code at an address was loaded from, as the system's list of
// the process's mappings says (the file itself, whatever name the loader was
// given for it: a library loaded through a descriptor is "/proc/self/fd/<n>"
// to the loader). Only open(2), read(2), readlink(2) and close(2) on the
// caller's buffers: callable on the fault path.
#include <cstddef>
#include <cstdint>

namespace platform {

// The path of the file mapped at the address into path, zero-terminated;
// its length, 0 when no file is mapped there (or the path does not fit).
size_t mappedFileOf(uint64_t address, char* path, size_t size);

// The path of the program's own file into path, zero-terminated; its
// length, 0 when it cannot be read.
size_t programFileInto(char* path, size_t size);

} // namespace platform
