#include "platform/dynamicLibrary.h"
#include "platform/processControl.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <exception>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

int g_probeAnswer = -1; // the probe child's end of its pipe

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

[[noreturn]] void probeThrew() {
    writeAll(g_probeAnswer, "its start-up code threw an exception");
    ::_exit(1);
}

} // namespace

std::string probeLibraryFile(int fd, int answerMs) {
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() == 1)
            ::_exit(1);
        // This copy has none of the program's threads: its fault handling
        // would wait for them. A fault ends it, a throw is told.
        for (const int signo : kCrashSignals)
            std::signal(signo, SIG_DFL);
        g_probeAnswer = answer[1];
        std::set_terminate(probeThrew);
        std::string error;
        void* library = nullptr;
        try {
            library = openLibraryFile(fd, error);
        } catch (...) {
            probeThrew();
        }
        writeAll(answer[1], library ? std::string("+") : "-" + error);
        ::_exit(0);
    }
    ::close(answer[1]);
    if (child < 0) {
        ::close(answer[0]);
        return {};
    }
    std::string said;
    char buffer[512];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs);
    bool answered = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        pollfd entry{answer[0], POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&entry, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = ::read(answer[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            answered = true;
            break;
        }
        said.append(buffer, static_cast<size_t>(n));
    }
    ::close(answer[0]);
    if (!answered)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!answered || said == "+")
        return {};
    if (!said.empty() && said.front() == '-') {
        // The loader refuses it here as well; its own text says why.
        return {};
    }
    if (!said.empty())
        return said;
    if (WIFSIGNALED(status))
        return "its start-up code ended with " + signalName(WTERMSIG(status));
    return "its start-up code ended the process (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
}

std::vector<std::pair<uint64_t, uint64_t>> libraryCodeRanges(void* library) {
    struct search_t {
        bool program = false;
        uintptr_t base = 0;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
    } search;
    search.program = library == nullptr;
    if (library) {
        link_map* map = nullptr;
        if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
            return {};
        search.base = map->l_addr;
    }
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<search_t*>(data);
            // The program is the first entry, with an empty name.
            const bool program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
            if (s->program ? !program : (program || info->dlpi_addr != s->base))
                return 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0) {
                    const uint64_t first = info->dlpi_addr + segment.p_vaddr;
                    s->ranges.emplace_back(first, first + segment.p_memsz);
                }
            }
            return 1;
        },
        &search);
    return search.ranges;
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
