// Runs an extension library's start-up code (its ELF constructors) in a
// process of its own, for the program that is to load it:
//   kvextprobe <library descriptor> <answer descriptor> <parent process id>
// Both descriptors are inherited. The answer is "+" when the library loaded,
// "-" and the loader's text when the loader refused it, the words of a throw;
// nothing when the start-up code ended the process. The library is never
// unloaded here: its destructors are not the probe's business.
#include <dlfcn.h>

#include <charconv>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int g_answer = -1;

void say(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(g_answer, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

[[noreturn]] void threw() {
    constexpr char words[] = "its start-up code threw an exception";
    say(words, sizeof words - 1);
    ::_exit(1);
}

bool number(const char* text, long& value) {
    const char* end = text + std::strlen(text);
    const auto parsed = std::from_chars(text, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end && value >= 0;
}

} // namespace

int main(int argc, char** argv) {
    long library = -1;
    long answer = -1;
    long parent = -1;
    if (argc != 4 || !number(argv[1], library) || !number(argv[2], answer) || !number(argv[3], parent))
        return 2;
    // Ends with the program that asked, which may be gone already.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(parent))
        return 2;
    g_answer = static_cast<int>(answer);
    // Not for programs the library may start: the answer ends with this process.
    ::fcntl(g_answer, F_SETFD, FD_CLOEXEC);
    ::fcntl(static_cast<int>(library), F_SETFD, FD_CLOEXEC);
    // A fault ends this process by its signal, which the program reads.
    for (const int signo : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        std::signal(signo, SIG_DFL);
    std::set_terminate(threw);
    const std::string path = "/proc/self/fd/" + std::to_string(library);
    void* loaded = nullptr;
    try {
        loaded = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    } catch (...) {
        threw();
    }
    if (loaded) {
        say("+", 1);
    } else {
        const char* text = ::dlerror();
        const std::string refusal = std::string("-") + (text ? text : "");
        say(refusal.data(), refusal.size());
    }
    // Without its destructors, and without the leak check's view of a library still loaded.
    ::_exit(0);
}
