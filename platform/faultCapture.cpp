#include "platform/faultCapture.h"
#include "platform/codeFiles.h"
#include "platform/faultSafeIo.h"
#include "platform/processControl.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {

faultKind faultKindOf(int signo, int siCode) {
    switch (signo) {
    case SIGSEGV:
        return faultKind::memoryAccess;
    case SIGBUS:
        return faultKind::busError;
    case SIGILL:
        return faultKind::illegalInstruction;
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV:
            return faultKind::intDivideByZero;
        case FPE_INTOVF:
            return faultKind::intOverflow;
        case FPE_FLTDIV:
            return faultKind::fltDivideByZero;
        case FPE_FLTOVF:
            return faultKind::fltOverflow;
        case FPE_FLTUND:
            return faultKind::fltUnderflow;
        case FPE_FLTRES:
            return faultKind::fltInexactResult;
        default:
            return faultKind::fltInvalidOperation;
        }
    default:
        return faultKind::abort;
    }
}

int abortSignal() {
    return SIGABRT;
}

namespace {

constexpr int kMaxFrames = 64;

// The one fault the monitor reports; written by the thread that claimed it
// before it wakes the monitor through the pipe.
struct faultSlot_t {
    int signo = 0;
    int siCode = 0;
    uint64_t dataAddress = 0;
    uint64_t ip = 0;
    int writeFlag = -1; // -1 unknown
    int sentBy = 0;     // another process that sent the signal; 0 when none
    uint64_t threadId = 0;
    bool terminate = false;
    char message[512] = {};
    void* frames[kMaxFrames] = {};
    int frameCount = 0;
};

faultSlot_t g_slot;
// The kernel id of the thread that claimed the fault; 0 while none has.
std::atomic<uint64_t> g_claimedBy{0};
// The signal whose 128 + n ends the process when the report does not.
std::atomic<int> g_exitSignal{0};
std::atomic<int> g_pipeWrite{-1};
std::atomic<uint64_t> g_monitorThreadId{0};
// The process that installed the capture: a child forked from it (a library
// may fork without exec) shares its pipes but has no monitor of its own.
std::atomic<pid_t> g_ownerPid{0};
// Another process's fault signal that the monitor thread took, passed on to the main thread.
std::atomic<int> g_forwardedSender{0};
std::terminate_handler g_previousTerminate = nullptr;
platform::faultEssentials_t g_essentials = nullptr;
platform::faultReporter_t g_reporter;

// The program counters of the fault as numbers, filled by the monitor.
uint64_t g_frameAddresses[kMaxFrames] = {};

// The report's bound: the deadline thread waits on its pipe until the
// claiming thread arms it, then until the deadline (monotonic nanoseconds),
// which only extendFaultReportBound moves.
int g_deadlinePipe[2] = {-1, -1};
std::atomic<int64_t> g_deadlineNs{0};
constexpr char kBoundNote[] = "The crash report did not end within its bound; the process ends\n";
constexpr char kFaultInFaultPath[] = "Fault while reporting a fault\n";

uint64_t kernelThreadId() {
    return static_cast<uint64_t>(syscall(SYS_gettid));
}

[[noreturn]] KV_FAULT_PATH void park() {
    for (;;)
        pause();
}

void wakeMonitor() {
    const char byte = 1;
    ssize_t ignored = write(g_pipeWrite.load(), &byte, 1);
    (void)ignored;
}

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void setDeadlineFromNow() {
    g_deadlineNs.store(monotonicNs() + int64_t(platform::faultReportBoundSeconds) * 1000000000);
}

int exitCodeFor(int signo) {
    return 128 + (signo > 0 ? signo : SIGABRT);
}

// Whatever the claiming thread meets from here on (a what() that faults, a
// lock that never comes free), the deadline ends the process.
void armDeadline(int signo) {
    g_exitSignal.store(signo);
    setDeadlineFromNow();
    const char byte = 1;
    ssize_t ignored = write(g_deadlinePipe[1], &byte, 1);
    (void)ignored;
}

// The signal's own default action, here and now (a core dump where the
// system makes one).
[[noreturn]] KV_FAULT_PATH void defaultAction(int signo) {
    signal(signo, SIG_DFL);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signo);
    sigprocmask(SIG_UNBLOCK, &own, nullptr);
    raise(signo);
    _exit(128 + signo);
}

// A fault of the fault path itself (the claiming thread or the monitor):
// nothing of it can be trusted to report, so the process ends at once, as
// any fault ends it.
[[noreturn]] KV_FAULT_PATH void endInFaultPath(int signo) {
    platform::writeErrorTextIfReady(kFaultInFaultPath);
    _exit(exitCodeFor(signo));
}

// Whether this process installed the capture; a forked child did not.
bool ownProcess() {
    return getpid() == g_ownerPid.load();
}

// Claims the fault for the calling thread: false when another thread's
// fault is being reported (the caller parks). A fault of the claiming thread
// inside the fault path ends the process.
KV_FAULT_PATH bool claim(uint64_t tid, int signo) {
    uint64_t expected = 0;
    if (g_claimedBy.compare_exchange_strong(expected, tid)) {
        armDeadline(signo);
        return true;
    }
    if (expected == tid)
        endInFaultPath(signo);
    return false;
}

// Async-signal-safe from here to park(): no locks, no allocation.
// backtrace was called once at installation, so its library is loaded.
KV_FAULT_PATH void faultSignalHandler(int signo, siginfo_t* info, void* context) {
    if (g_pipeWrite.load() < 0 || !ownProcess())
        defaultAction(signo); // nobody to report to in this process
    const uint64_t tid = kernelThreadId();
    // A fault signal another process sent (kill, sigqueue, tgkill) is no fault of this one.
    int sentBy = 0;
    if (info && (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL))
        sentBy = info->si_pid != getpid() ? info->si_pid : g_forwardedSender.exchange(0);
    if (tid == g_monitorThreadId.load()) {
        if (sentBy != 0) {
            // The monitor must stay free to report: the main thread takes the kill.
            g_forwardedSender.store(sentBy);
            syscall(SYS_tgkill, getpid(), getpid(), signo);
            return;
        }
        endInFaultPath(signo); // the reporter itself broke
    }
    if (!claim(tid, signo))
        park(); // a fault is being reported already; its decision ends the process

    g_slot.signo = signo;
    g_slot.siCode = info ? info->si_code : 0;
    g_slot.sentBy = sentBy;
    g_slot.dataAddress = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
    g_slot.threadId = tid;
#if defined(__x86_64__)
    if (context) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        g_slot.ip = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
        g_slot.writeFlag = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? 1 : 0;
    }
#elif defined(__aarch64__)
    if (context)
        g_slot.ip = static_cast<const ucontext_t*>(context)->uc_mcontext.pc;
#else
    (void)context;
#endif
    g_slot.frameCount = backtrace(g_slot.frames, kMaxFrames);
    std::atomic_thread_fence(std::memory_order_release);
    wakeMonitor();
    park();
}

KV_FAULT_PATH void terminateHandler() {
    const uint64_t tid = kernelThreadId();
    if (g_pipeWrite.load() < 0 || !ownProcess() || tid == g_monitorThreadId.load()) {
        if (g_previousTerminate)
            g_previousTerminate();
        std::abort();
    }
    if (!claim(tid, SIGABRT))
        park();
    const char* message = "";
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = "unknown exception";
        }
    }
    std::strncpy(g_slot.message, message, sizeof(g_slot.message) - 1);
    g_slot.terminate = true;
    g_slot.signo = SIGABRT;
    g_slot.threadId = tid;
    g_slot.frameCount = backtrace(g_slot.frames, kMaxFrames);
    std::atomic_thread_fence(std::memory_order_release);
    wakeMonitor();
    park();
}

// Read in place from the slot; the frames become numbers in a fixed array.
platform::faultRecord_t recordFromSlot() {
    const faultSlot_t& s = g_slot;
    platform::faultRecord_t record;
    record.signal = s.signo;
    record.threadId = s.threadId;
    record.sentBy = s.sentBy;
    if (s.terminate) {
        record.kind = platform::faultKind::uncaughtException;
        record.message = s.message;
    } else {
        record.kind = platform::faultKindOf(s.signo, s.siCode);
        record.address = s.ip;
        if (s.signo == SIGSEGV || s.signo == SIGBUS) {
            record.accessKnown = true;
            record.write = s.writeFlag > 0;
            record.dataAddress = s.dataAddress;
        }
    }
    // Start the stack at the faulting instruction; the frames above it are the handler's.
    int first = 0;
    for (int i = 0; i < s.frameCount; ++i)
        if (s.ip != 0 && reinterpret_cast<uint64_t>(s.frames[i]) == s.ip) {
            first = i;
            break;
        }
    record.frameCount = std::max(0, s.frameCount - first);
    for (int i = 0; i < record.frameCount; ++i)
        g_frameAddresses[i] = reinterpret_cast<uint64_t>(s.frames[first + i]);
    record.frames = g_frameAddresses;
    return record;
}

// The reporter's copy, made after the essentials, when allocating may wait.
platform::capturedFault_t capturedFrom(const platform::faultRecord_t& record) {
    platform::capturedFault_t fault;
    fault.kind = record.kind;
    fault.signal = record.signal;
    fault.threadId = record.threadId;
    fault.address = record.address;
    fault.accessKnown = record.accessKnown;
    fault.write = record.write;
    fault.dataAddress = record.dataAddress;
    fault.message = record.message;
    fault.frames.assign(record.frames, record.frames + record.frameCount);
    return fault;
}

bool readByte(int fd) {
    for (;;) {
        char byte = 0;
        const ssize_t n = read(fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// Started with the monitor, so that nothing needs to be made when the bound
// is needed. It only sleeps and ends the process: nothing it does waits for
// another thread.
KV_FAULT_PATH void deadlineProc(int readFd) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    if (!readByte(readFd))
        return;
    for (;;) {
        const int64_t left = g_deadlineNs.load() - monotonicNs();
        if (left <= 0)
            break;
        const int64_t step = std::min<int64_t>(left, 1000000000);
        timespec pause{static_cast<time_t>(step / 1000000000), static_cast<long>(step % 1000000000)};
        nanosleep(&pause, nullptr);
    }
    // The error stream may be a pipe nobody reads: the note never holds up the end.
    platform::writeErrorTextIfReady(kBoundNote);
    _exit(exitCodeFor(g_exitSignal.load()));
}

KV_FAULT_PATH void monitorProc(int readFd) {
    g_monitorThreadId.store(kernelThreadId());
    if (!readByte(readFd))
        return; // the pipe is gone: nothing left to report to
    std::atomic_thread_fence(std::memory_order_acquire);
    const int exitCode = exitCodeFor(g_slot.signo);
    // The deadline runs since the claim; only the reporter may wait for what
    // the parked thread holds.
    const platform::faultRecord_t record = recordFromSlot();
    if (g_essentials)
        g_essentials(record);
    if (g_reporter)
        g_reporter(capturedFrom(record));
    _exit(exitCode);
}

void startMonitor() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0 || pipe2(g_deadlinePipe, O_CLOEXEC) != 0) {
        platform::writeErrorText("Cannot create the crash monitor pipe\n");
        return;
    }
    g_ownerPid.store(getpid());
    // Loads the unwinder now, so that the handler's backtrace does not allocate.
    void* warm[4];
    backtrace(warm, 4);
    std::thread(deadlineProc, g_deadlinePipe[0]).detach();
    std::thread(monitorProc, fds[0]).detach();
    g_pipeWrite.store(fds[1]);
}

// The alternate stack of one thread; released when the thread ends.
struct altStack_t {
    ~altStack_t() {
        if (!memory)
            return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        std::free(memory);
    }
    void* memory = nullptr;
};

} // namespace

bool installThreadAltStack() {
    thread_local altStack_t stack;
    if (stack.memory)
        return true;
    const long minimum = sysconf(_SC_MINSIGSTKSZ);
    const size_t size = std::max<size_t>(64 * 1024, minimum > 0 ? static_cast<size_t>(minimum) * 4 : 0);
    // A large enough stack that someone else installed (a runtime library) stays theirs.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= size)
        return true;
    void* memory = std::malloc(size);
    if (!memory)
        return false;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = size;
    if (sigaltstack(&ss, nullptr) != 0) {
        std::free(memory);
        return false;
    }
    stack.memory = memory;
    return true;
}

void installFaultCapture(faultEssentials_t essentials, faultReporter_t reporter) {
    static std::once_flag once;
    std::call_once(once, [&] {
        g_essentials = essentials;
        g_reporter = std::move(reporter);
        // Whatever later happens to fds 1 and 2, the report has a way out.
        takeFaultOutput(STDERR_FILENO);
        startMonitor();
    });
    struct sigaction action {};
    action.sa_sigaction = faultSignalHandler;
    // A fault of the handling thread inside the handler comes back to it
    // (SA_NODEFER), which ends the process with 128 + signal as every fault.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signo : kCrashSignals)
        sigaction(signo, &action, nullptr);
    const std::terminate_handler previous = std::set_terminate(terminateHandler);
    if (previous != terminateHandler)
        g_previousTerminate = previous;
    installThreadAltStack();
}

bool faultReportUnderWay() {
    return g_claimedBy.load() != 0 && ownProcess() && kernelThreadId() != g_monitorThreadId.load();
}

void extendFaultReportBound() {
    if (g_deadlineNs.load() != 0)
        setDeadlineFromNow();
}

codeSymbol_t findCodeSymbol(uint64_t address) {
    codeSymbol_t symbol;
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0)
        return symbol;
    if (info.dli_fname && *info.dli_fname) {
        // A library loaded through a descriptor is "/proc/self/fd/<n>" to the
        // loader: its frames are named by the file it was loaded from.
        char mapped[4096];
        const char* file = info.dli_fname;
        if (std::strncmp(file, "/proc/", 6) == 0 && mappedFileOf(address, mapped, sizeof mapped) != 0)
            file = mapped;
        const char* slash = std::strrchr(file, '/');
        symbol.module = slash ? slash + 1 : file;
        symbol.moduleOffset = address - reinterpret_cast<uint64_t>(info.dli_fbase);
    }
    if (!info.dli_sname)
        return symbol;
    symbol.found = true;
    int status = -1;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    symbol.name = status == 0 && demangled ? demangled : info.dli_sname;
    std::free(demangled);
    symbol.displacement = address - reinterpret_cast<uint64_t>(info.dli_saddr);
    return symbol;
}

} // namespace platform
