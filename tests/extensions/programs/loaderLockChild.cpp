// Loads the library its first argument names in a thread of its own, with the
// crash handler installed, and waits. The tests give it a library whose ELF
// constructor throws: the thread ends in the terminate handler still inside
// the system loader, holding its lock.
#include "debugging/crashHandler.h"
#include "platform/dynamicLibrary.h"
#include "support/waitUntil.h"

#include <string>
#include <thread>

// The sanitizers' own fault handlers would report first; this program tests ours.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0:"
           "allow_user_segv_handler=1:detect_leaks=0";
}

int main(int argc, char** argv) {
    if (argc < 2)
        return 90;
    installUnhandledExceptionFilter();
    const std::string path = argv[1];
    std::thread([path] {
        std::string error;
        platform::openLibrary(path, error);
    }).detach();
    kvTest::waitUntil([] { return false; }, 120);
    return 91;
}
