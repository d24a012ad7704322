#include "platform/dynamicLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <atomic>
#include <cstdint>
#include <string>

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

void* openLibraryFile(int fd, std::string& error) {
    if (fd < 0) {
        error = "no open file";
        return nullptr;
    }
    // The loader hands back a library already loaded under the same name
    // before it looks at the file, and descriptor numbers come again: each
    // load gets a name of its own, spelled with "." and "/" steps that lead
    // to the same descriptor.
    static std::atomic<uint32_t> loads{0};
    const uint32_t load = loads.fetch_add(1);
    std::string path = "/proc/self/fd/";
    for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1)
        if (load >= bit || bit == 1)
            path += (load & bit) ? "./" : ".//";
    return openLibrary(path + std::to_string(fd), error);
}

void* librarySymbol(void* library, const char* name) {
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

bool librarySymbolIsFunction(void* symbol) {
    if (!symbol)
        return false;
    Dl_info info{};
    void* found = nullptr;
    if (dladdr1(symbol, &info, &found, RTLD_DL_SYMENT) == 0 || !found)
        return false;
    const auto* entry = static_cast<const ElfW(Sym)*>(found);
    // The entry dladdr1 found must be the symbol itself, not one it lies inside.
    if (info.dli_saddr != symbol)
        return false;
    const unsigned type = ELF64_ST_TYPE(entry->st_info);
    return type == STT_FUNC || type == STT_GNU_IFUNC;
}

void closeLibrary(void* library) {
    if (library)
        dlclose(library);
}

} // namespace platform
