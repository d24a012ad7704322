#pragma once
// Dynamic libraries of the system loader: a library is opened with every
// symbol bound at once and kept private to its handle, so two libraries may
// export the same names.
#include <string>

namespace platform {

// The opened library, or null with the loader's text in error.
void* openLibrary(const std::string& path, std::string& error);
// The exported symbol, or null.
void* librarySymbol(void* library, const char* name);
// Null is ignored.
void closeLibrary(void* library);

} // namespace platform
