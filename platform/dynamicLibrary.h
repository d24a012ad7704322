#pragma once
// Dynamic libraries of the system loader: a library is opened with every
// symbol bound at once and kept private to its handle, so two libraries may
// export the same names.
#include <string>

namespace platform {

// The opened library, or null with the loader's text in error.
void* openLibrary(const std::string& path, std::string& error);
// The library of a file already open for reading (the descriptor stays the
// caller's): what is loaded is the file that was checked, whatever its path
// names meanwhile.
void* openLibraryFile(int fd, std::string& error);
// The exported symbol, or null.
void* librarySymbol(void* library, const char* name);
// Whether the loader's symbol at that address is a function; data exported
// under a function's name is not.
bool librarySymbolIsFunction(void* symbol);
// Null is ignored.
void closeLibrary(void* library);

} // namespace platform
