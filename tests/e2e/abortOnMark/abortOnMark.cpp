// Preloaded into the station program by the stop test: the application
// process aborts by itself, a fault of its own, once the test makes the file
// "<KV_TEST_ABORT_MARKS>/abort.<its pid>". A SIGABRT sent from the test would
// be a kill from outside, which the launcher does not count as a fault.
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char markPath[4096];

bool isApplicationProcess() {
    char line[4096];
    FILE* cmdline = std::fopen("/proc/self/cmdline", "re");
    if (cmdline == nullptr)
        return false;
    const size_t n = std::fread(line, 1, sizeof line - 1, cmdline);
    std::fclose(cmdline);
    line[n] = '\0';
    for (const char* word = line; word < line + n; word += std::strlen(word) + 1)
        if (std::strcmp(word, "--run-app") == 0)
            return true;
    return false;
}

char watchedFolder[4096];

// Woken by each file made in the folder, not by a clock.
void* watchForTheMark(void*) {
    const int events = ::inotify_init1(IN_CLOEXEC);
    if (events < 0 || ::inotify_add_watch(events, watchedFolder, IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
        return nullptr;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // Looked at after the watch is set: a mark made before it is found too.
        if (::access(markPath, F_OK) == 0)
            std::abort();
        if (::read(events, buffer, sizeof buffer) < 0 && errno != EINTR)
            return nullptr;
    }
}

__attribute__((constructor)) void startWatching() {
    const char* folder = std::getenv("KV_TEST_ABORT_MARKS");
    if (folder == nullptr || !isApplicationProcess())
        return;
    std::snprintf(watchedFolder, sizeof watchedFolder, "%s", folder);
    std::snprintf(markPath, sizeof markPath, "%s/abort.%d", folder, static_cast<int>(::getpid()));
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, watchForTheMark, nullptr) == 0)
        ::pthread_detach(thread);
}

} // namespace
