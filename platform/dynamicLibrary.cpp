#include "platform/dynamicLibrary.h"
#include "platform/platformInfo.h"
#include "platform/processControl.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// "5 s", or "1500 ms" for a bound of no whole seconds.
std::string boundText(int ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

} // namespace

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

std::string libraryProbeProgram() {
    const std::string program = programPath();
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1) + kLibraryProbeProgram;
}

libraryProbe_t probeLibraryFile(int fd, int answerMs) {
    libraryProbe_t probe;
    const std::string program = libraryProbeProgram();
    if (fd < 0 || program.empty()) {
        probe.why = "no probe program could be found";
        return probe;
    }
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        probe.why = std::string("the probe's pipe could not be made: ") + std::strerror(errno);
        return probe;
    }
    // The probe gets the library as 3 and the answer's pipe as 4, and nothing
    // else of this process: every descriptor above is closed at its start,
    // whether it was opened close-on-exec or not (a library's own). Copies
    // above both numbers first, so that neither is overwritten by the other.
    constexpr int libraryInProbe = 3;
    constexpr int answerInProbe = 4;
    const int libraryCopy = ::fcntl(fd, F_DUPFD_CLOEXEC, answerInProbe + 1);
    const int answerCopy = ::fcntl(answer[1], F_DUPFD_CLOEXEC, answerInProbe + 1);
    ::close(answer[1]);
    if (libraryCopy < 0 || answerCopy < 0) {
        const int error = errno;
        for (const int copy : {libraryCopy, answerCopy})
            if (copy >= 0)
                ::close(copy);
        ::close(answer[0]);
        probe.why = std::string("the probe's descriptors could not be made: ") + std::strerror(error);
        return probe;
    }
    const std::vector<std::string> arguments{program, std::to_string(libraryInProbe), std::to_string(answerInProbe),
                                             std::to_string(::getpid())};
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Signals as a new process has them, whatever a library did to this one's.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, libraryCopy, libraryInProbe);
    ::posix_spawn_file_actions_adddup2(&actions, answerCopy, answerInProbe);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, answerInProbe + 1);
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(libraryCopy);
    ::close(answerCopy);
    if (spawned != 0) {
        ::close(answer[0]);
        probe.why = "the probe program " + program + " did not start: " + std::strerror(spawned);
        return probe;
    }
    probe.ran = true;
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
            // The pipe closes when the probe has ended.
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
    if (!answered) {
        probe.failed = true;
        probe.why = "its start-up code did not answer within " + boundText(answerMs);
        return probe;
    }
    if (said == "+" && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return probe;
    // The loader refuses it here as well; its own text says why.
    if (!said.empty() && said.front() == '-' && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return probe;
    probe.failed = true;
    if (!said.empty() && said.front() != '+' && said.front() != '-')
        probe.why = said;
    else if (WIFSIGNALED(status))
        probe.why = "its start-up code ended with " + signalName(WTERMSIG(status));
    else
        probe.why = "its start-up code ended the process (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    return probe;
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
