#include "platform/dynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

void* openLibrary(const std::string& path, std::string& error) {
    // The loader takes an empty path for the program itself.
    if (path.empty()) {
        error = "empty library path";
        return nullptr;
    }
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* text = dlerror();
        error = text ? text : "";
    }
    return library;
}

void* librarySymbol(void* library, const char* name) {
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

void closeLibrary(void* library) {
    if (library)
        dlclose(library);
}

} // namespace platform
