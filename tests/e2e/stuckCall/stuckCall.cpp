// Preloaded into the station program by the script limit's test: a call that
// nothing a script run charges, and that never comes back. os.getenv of the
// one name below blocks its thread for good; every other name is looked up in
// the environment as the C library does.
#include <unistd.h>

#include <cstring>

extern char** environ;

extern "C" __attribute__((visibility("default"))) char* getenv(const char* name) {
    if (name == nullptr)
        return nullptr;
    if (std::strcmp(name, "KV_TEST_STUCK_CALL") == 0)
        for (;;)
            ::pause(); // a signal handled on the way (the run's interruption) waits again
    const size_t length = std::strlen(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    return nullptr;
}
