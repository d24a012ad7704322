// Preloaded into the station program by the stop test: the application
// process aborts by itself, a fault of its own, once the test makes the file
// "<KV_TEST_ABORT_MARKS>/abort.<its pid>". A SIGABRT sent from the test would
// be a kill from outside, which the launcher does not count as a fault.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

void* watchForTheMark(void*) {
    const timespec look{0, 20 * 1000 * 1000};
    for (;;) {
        if (::access(markPath, F_OK) == 0)
            std::abort();
        ::nanosleep(&look, nullptr);
    }
    return nullptr;
}

__attribute__((constructor)) void startWatching() {
    const char* folder = std::getenv("KV_TEST_ABORT_MARKS");
    if (folder == nullptr || !isApplicationProcess())
        return;
    std::snprintf(markPath, sizeof markPath, "%s/abort.%d", folder, static_cast<int>(::getpid()));
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, watchForTheMark, nullptr) == 0)
        ::pthread_detach(thread);
}

} // namespace
