// Small broken extension libraries for the tests, one per fault, each built
// from this file with KV_FAULT set; all of them would load but for the fault.
//   throwInit   extInit throws
//   throwEntry  the entry function throws when asked for "getObj"
//   throwTask   extInit starts a task whose work throws
//   dataInit    "extInit" is data, not a function
//   crashInit   extInit raises SIGSEGV
//   throwTypes  its decoder collection throws when asked for its types
//   throwCreate its decoder collection throws when asked to make a decoder
//   loopInit    extInit does not come back (for two minutes)
//   loopFini    extInit answers false, and its ELF destructor does not come back
//   throwCtor   an ELF constructor throws
//   crashThread extInit starts a thread of its own that crashes at once (an
//               illegal instruction: a sanitizer takes no hand in it)
//   crashThreadWaits  the same, and extInit waits: the fault comes while
//               the library is loading
//   loopCtor    an ELF constructor does not come back (for two minutes);
//               it first makes the file KV_TEST_CTOR_MARK names, if set, so
//               that a test knows its start-up code runs
//   crashCtor   an ELF constructor crashes (an illegal instruction)
//   exitCtor    an ELF constructor ends the process with exit(0)
//   threadForever  extInit starts a thread of its own that runs the
//               library's code until the process ends (kvTestThreadTurns
//               counts its turns)
//   ignoreTerm  extInit sets SIGTERM to ignored
//   blockSignals  extInit blocks every signal in every thread of the process
//   exitInit    extInit ends the process with exit(0)
//   crashStdout extInit starts a thread that faults holding the standard
//               output's lock, as a fault inside printf does
//   crashStderr the same with the standard error stream's lock
//   closeStdio  extInit closes fds 1 and 2
//   crashClosedStdio  extInit starts a thread that closes fds 1 and 2 and
//               then crashes (an illegal instruction)
//   defaultRtSignals  extInit sets every real-time signal to its default
//               action; kvTestDefaultRtSignals does it again later
//   exitThread  extInit starts a thread of its own that, once the file
//               "kvTestEndNow" appears in the working folder (it removes it),
//               ends the process with exit(0)
//   crashLater  the same, but the thread faults (an illegal instruction)
//   quietExit   the same, but the thread ends the process with _exit(0),
//               which runs nothing the program could name it by
//   systemLibraryFault  the same, but the word starts a thread that runs a
//               C library function straight away on a bad address: the
//               fault lies in the system library's code, no frame of the
//               library's own on that thread's stack
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "extensionHandshake.h"

#define KV_FAULT_throwInit 1
#define KV_FAULT_throwEntry 2
#define KV_FAULT_throwTask 3
#define KV_FAULT_dataInit 4
#define KV_FAULT_crashInit 5
#define KV_FAULT_throwTypes 6
#define KV_FAULT_throwCreate 7
#define KV_FAULT_loopInit 8
#define KV_FAULT_loopFini 9
#define KV_FAULT_throwCtor 10
#define KV_FAULT_crashThread 11
#define KV_FAULT_crashThreadWaits 12
#define KV_FAULT_loopCtor 13
#define KV_FAULT_crashCtor 14
#define KV_FAULT_exitCtor 15
#define KV_FAULT_threadForever 16
#define KV_FAULT_ignoreTerm 17
#define KV_FAULT_blockSignals 18
#define KV_FAULT_exitInit 19
#define KV_FAULT_crashStdout 20
#define KV_FAULT_crashStderr 21
#define KV_FAULT_closeStdio 22
#define KV_FAULT_crashClosedStdio 23
#define KV_FAULT_defaultRtSignals 24
#define KV_FAULT_exitThread 25
#define KV_FAULT_crashLater 26
#define KV_FAULT_quietExit 27
#define KV_FAULT_systemLibraryFault 28
#define KV_FAULT_IS(name) (KV_FAULT == KV_FAULT_##name)

namespace {

using namespace kvTest::extension;

void* hostTask = nullptr;
int ownTask = 0;

constexpr bool withDecoders = KV_FAULT_IS(throwTypes) || KV_FAULT_IS(throwCreate);
int collection = 0;

void* getObj(void*, const char* name) {
    return withDecoders && std::strcmp(name, "decoders") == 0 ? &collection : nullptr;
}

const char* collGetUid(void*, unsigned index) {
    if (KV_FAULT_IS(throwTypes))
        throw std::runtime_error("collection fails on purpose");
    return index == 0 ? "t1" : nullptr;
}
const char* collGetAttrs(void*, const char*) {
    return R"({"name":"Faulty sonde","attributes":{"data_type":{},"default_codes":{},"default_rad_corr_coeffs":{}}})";
}
void* collCreateObj(void*, const char*) {
    throw std::runtime_error("decoder fails on purpose");
}
void collDeleteObj(void*, const char*, void*) {}
const char* collGetConf(void*, const char*) {
    return R"({"lists":[],"configs":[]})";
}

void* entry(void* object, const char* name) {
    if (KV_FAULT_IS(throwEntry))
        throw std::logic_error("entry fails on purpose");
    const std::string n = name;
    if (object == &collection)
        return collectionMethod({&collGetUid, &collGetAttrs, &collCreateObj, &collDeleteObj, &collGetConf},
                                n);
    return n == "getObj" ? reinterpret_cast<void*>(&getObj) : nullptr;
}

[[maybe_unused]] void failingWork(void*, void*) {
    throw std::runtime_error("task fails on purpose");
}

// A hang: waits for a word nobody sends, until the host's bound or a
// termination request ends the process. Bounded all the same, far past any
// bound of the host.
[[maybe_unused]] void stayAway() {
    std::mutex nobody;
    std::condition_variable never;
    std::unique_lock lock(nobody);
    never.wait_for(lock, std::chrono::minutes(2), [] { return false; });
}

#if KV_FAULT_IS(loopFini) || KV_FAULT_IS(throwCtor) || KV_FAULT_IS(loopCtor) || KV_FAULT_IS(crashCtor) || \
    KV_FAULT_IS(exitCtor)
struct elfStartAndEnd {
    elfStartAndEnd() {
        if (KV_FAULT_IS(throwCtor))
            throw std::runtime_error("constructor fails on purpose");
        if (KV_FAULT_IS(loopCtor)) {
            // Named only once closed: the mark shows no descriptor of its own.
            if (const char* mark = std::getenv("KV_TEST_CTOR_MARK")) {
                const std::string draft = std::string(mark) + ".draft";
                const int made = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (made >= 0) {
                    ::close(made);
                    std::rename(draft.c_str(), mark);
                }
            }
            stayAway();
        }
        if (KV_FAULT_IS(crashCtor))
            __builtin_trap();
        if (KV_FAULT_IS(exitCtor))
            std::exit(0);
    }
    ~elfStartAndEnd() {
        if (KV_FAULT_IS(loopFini))
            stayAway();
    }
} startAndEnd;
#endif

std::atomic<uint64_t> threadTurns{0};

// Its own thread's work: never done, in the library's code at every turn.
// It gives the processor to any other thread that wants it between turns.
[[maybe_unused]] void turnForever() {
    for (;;) {
        threadTurns.fetch_add(1);
        sched_yield();
    }
}

// Its own thread's work: it waits (at most two minutes) for the test's word,
// the file "kvTestEndNow", takes it and ends the process its way.
[[maybe_unused]] void endOnTheWord() {
    for (int i = 0; i < 2 * 60 * 50; ++i) {
        if (unlink("kvTestEndNow") == 0) {
            if (KV_FAULT_IS(exitThread))
                std::exit(0);
            if (KV_FAULT_IS(quietExit))
                _exit(0);
            if (KV_FAULT_IS(systemLibraryFault)) {
                // The thread's start is the C library's function itself.
                const auto start = reinterpret_cast<void* (*)(void*)>(reinterpret_cast<void (*)()>(&sigemptyset));
                pthread_t thread;
                pthread_create(&thread, nullptr, start, reinterpret_cast<void*>(16));
                for (;;)
                    pause();
            }
            __builtin_trap();
        }
        usleep(20 * 1000);
    }
}

// Posted by each thread that took the signal (sem_post is safe in a handler).
sem_t threadsBlocked;

// Run by each thread on the signal: its mask, once the handler returns, is every signal.
[[maybe_unused]] void blockOnReturn(int, siginfo_t*, void* context) {
    sigfillset(&static_cast<ucontext_t*>(context)->uc_sigmask);
    sem_post(&threadsBlocked);
}

[[maybe_unused]] void blockEverySignalInEveryThread() {
    // One the program does not use itself; a thread that already blocks
    // every signal never takes it, so the wait below is bounded.
    const int signo = SIGRTMIN + 6;
    sem_init(&threadsBlocked, 0, 0);
    struct sigaction action {};
    action.sa_sigaction = &blockOnReturn;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    int sent = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            const int tid = std::atoi(entry->d_name);
            if (tid > 0 && tid != self && syscall(SYS_tgkill, getpid(), tid, signo) == 0)
                ++sent;
        }
        closedir(tasks);
    }
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 2;
    for (int taken = 0; taken < sent;)
        if (sem_timedwait(&threadsBlocked, &deadline) == 0)
            ++taken;
        else if (errno != EINTR)
            break;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// As a library that resets every signal it does not know of.
[[maybe_unused]] void defaultRealTimeSignals() {
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
        std::signal(signo, SIG_DFL);
}

[[maybe_unused]] bool init(const initIn_t* in, initOut_t* out) {
    if (KV_FAULT_IS(threadForever))
        std::thread(&turnForever).detach();
    if (KV_FAULT_IS(exitThread) || KV_FAULT_IS(crashLater) || KV_FAULT_IS(quietExit) ||
        KV_FAULT_IS(systemLibraryFault))
        std::thread(&endOnTheWord).detach();
    if (KV_FAULT_IS(ignoreTerm))
        std::signal(SIGTERM, SIG_IGN);
    if (KV_FAULT_IS(blockSignals))
        blockEverySignalInEveryThread();
    if (KV_FAULT_IS(loopInit))
        stayAway();
    if (KV_FAULT_IS(loopFini))
        return false;
    if (KV_FAULT_IS(crashThread) || KV_FAULT_IS(crashThreadWaits))
        std::thread([] { __builtin_trap(); }).detach();
    if (KV_FAULT_IS(crashThreadWaits))
        stayAway();
    if (KV_FAULT_IS(crashStdout) || KV_FAULT_IS(crashStderr))
        std::thread([] {
            // The lock printf holds while it formats; a bad "%s" faults there.
            flockfile(KV_FAULT_IS(crashStdout) ? stdout : stderr);
            __builtin_trap();
        }).detach();
    if (KV_FAULT_IS(closeStdio)) {
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
    }
    if (KV_FAULT_IS(crashClosedStdio))
        std::thread([] {
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
            __builtin_trap();
        }).detach();
    if (KV_FAULT_IS(defaultRtSignals))
        defaultRealTimeSignals();
    if (KV_FAULT_IS(throwInit))
        throw std::runtime_error("extInit fails on purpose");
    if (KV_FAULT_IS(crashInit))
        std::raise(SIGSEGV);
    if (KV_FAULT_IS(exitInit))
        std::exit(0);
    if (KV_FAULT_IS(throwTask)) {
        void* global = hostGlobalOf(in);
        if (auto create = reinterpret_cast<taskCreate_t>(in->getMethod(global, "taskCreate")))
            __atomic_store_n(&hostTask, create(global, "failingTask", &ownTask, &failingWork, nullptr),
                             __ATOMIC_RELEASE);
    }
    out->info = R"({"name":{"en":"Faulty"},"guid":"kvtest-faulty","version":{"maj":1,"min":0,"bld":0}})";
    out->abilities = withDecoders ? 1 : 2; // decoders, or valid with nothing enabled
    out->entry = &entry;
    return true;
}

} // namespace

#if KV_FAULT_IS(dataInit)
KV_TEST_EXTENSION_EXPORT const unsigned char extInit[16] = {0x0f, 0x0b};
#else
KV_TEST_EXTENSION_EXPORT bool extInit(const initIn_t* in, initOut_t* out) {
    return init(in, out);
}
#endif

// The turns its own thread has made (threadForever).
KV_TEST_EXTENSION_EXPORT uint64_t kvTestThreadTurns() {
    return threadTurns.load();
}

// Its code, called later (defaultRtSignals): the real-time signals to their defaults again.
KV_TEST_EXTENSION_EXPORT void kvTestDefaultRtSignals() {
#if KV_FAULT_IS(defaultRtSignals)
    defaultRealTimeSignals();
#endif
}

// The host's task object the library made, for the test to give back.
KV_TEST_EXTENSION_EXPORT void* kvTestFaultyTask() {
    return __atomic_load_n(&hostTask, __ATOMIC_ACQUIRE);
}
