#pragma once
// Dynamic libraries of the system loader: a library is opened with every
// symbol bound at once and kept private to its handle, so two libraries may
// export the same names.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The opened library, or null with the loader's text in error.
void* openLibrary(const std::string& path, std::string& error);
// The library of a file already open for reading (the descriptor stays the
// caller's): what is loaded is the file that was checked, whatever its path
// names meanwhile.
void* openLibraryFile(int fd, std::string& error);
// Loads the library of an open file in a child process of its own, so that
// its start-up code (ELF constructors) runs there first: a throw or a fault
// in it happens inside the system loader, under the loader's lock, where this
// process could neither catch it nor report it. Empty when the library
// loaded there, or when the child gave no answer within answerMs (killed
// then: a lock another thread held at the fork may hold it up); else why not.
// The child ends with the caller's process.
std::string probeLibraryFile(int fd, int answerMs);
// The address ranges [first, second) of a loaded library's code (its
// executable segments); null: the program's own executable.
std::vector<std::pair<uint64_t, uint64_t>> libraryCodeRanges(void* library);
// The exported symbol, or null.
void* librarySymbol(void* library, const char* name);
// Whether the loader's symbol at that address is a function; data exported
// under a function's name is not.
bool librarySymbolIsFunction(void* symbol);
// Null is ignored.
void closeLibrary(void* library);

} // namespace platform
