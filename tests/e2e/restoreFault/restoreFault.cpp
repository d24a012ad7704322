// Preloaded into the station program by the stop test: a recovery start
// faults in the middle of its restore, where the recovery controller holds
// its registry while it reads a flight's blocks out of the recovery file. The
// blocks are read by name ("cf-..."); the check of a file before the restore
// reads its entries by index, so only the restore itself meets the fault.
#include <zip.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Whether this process is the application's recovery start: "--run-app" and
// "--recovery" among its arguments.
bool isRecoveryStart() {
    char line[4096];
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    line[n] = '\0';
    bool application = false;
    bool recovery = false;
    for (const char* word = line; word < line + n; word += std::strlen(word) + 1) {
        application = application || std::strcmp(word, "--run-app") == 0;
        recovery = recovery || std::strcmp(word, "--recovery") == 0;
    }
    return application && recovery;
}

} // namespace

extern "C" __attribute__((visibility("default"))) zip_int64_t zip_name_locate(zip_t* archive, const char* name,
                                                                              zip_flags_t flags) {
    using locate_t = zip_int64_t (*)(zip_t*, const char*, zip_flags_t);
    static const auto real = reinterpret_cast<locate_t>(::dlsym(RTLD_NEXT, "zip_name_locate"));
    // SIGABRT stands for the fault: the sanitizer's own handler would take a SIGSEGV.
    if (name != nullptr && std::strncmp(name, "cf-", 3) == 0 && isRecoveryStart())
        std::abort();
    return real(archive, name, flags);
}
