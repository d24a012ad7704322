#pragma once
// Capturing a fatal fault of any thread: a fatal signal (memory access, bus
// error, illegal instruction, arithmetic fault, abort) or an exception that
// reaches std::terminate. The faulting thread only records the fault, wakes a
// monitor thread through a pipe and parks. The parked thread may hold any
// lock (the standard output's, the allocator's, the logger's), so the monitor
// first hands the fault as recorded to the essentials, which only write with
// system calls; then to the reporter, which may allocate and lock and is
// expected to end the process. All of it runs under a bound that a thread of
// its own enforces, armed by the faulting thread the moment it claims the
// fault: past it, or when the reporter returns, the process ends with 128 +
// the fault's signal. A fault inside the fault path (of the claiming thread
// or the monitor) ends the process at once with 128 + its signal; a child
// forked from the process without exec takes the signal's default action
// and leaves the parent's monitor alone. What the fault path writes goes to
// a descriptor of its own (faultSafeIo.h, takeFaultOutput).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class faultKind {
    memoryAccess,
    busError,
    illegalInstruction,
    intDivideByZero,
    intOverflow,
    fltDivideByZero,
    fltOverflow,
    fltUnderflow,
    fltInexactResult,
    fltInvalidOperation,
    abort,
    uncaughtException,
};

struct capturedFault_t {
    faultKind kind = faultKind::abort;
    int signal = 0;               // the signal behind the fault
    uint64_t threadId = 0;        // kernel id of the faulting thread
    uint64_t address = 0;         // faulting instruction; 0 when unknown
    bool accessKnown = false;     // memory faults: write and dataAddress are set
    bool write = false;           // a write (true) or a read
    uint64_t dataAddress = 0;     // the address that was accessed
    std::string message;          // what() of an uncaught exception
    std::vector<uint64_t> frames; // program counters, innermost (the faulting instruction) first
};

// The kind of a signal with its si_code.
faultKind faultKindOf(int signo, int siCode);

// The signal number of an abort, for exit codes of faults without a signal.
int abortSignal();

// The fault where the faulting thread recorded it: read in place, nothing allocated.
struct faultRecord_t {
    faultKind kind = faultKind::abort;
    int signal = 0;
    uint64_t threadId = 0;
    uint64_t address = 0; // faulting instruction; 0 when unknown
    bool accessKnown = false;
    bool write = false;
    uint64_t dataAddress = 0;
    // The process that sent the fault's signal (kill, sigqueue, tgkill from
    // outside); 0 when the signal is this process's own.
    int sentBy = 0;
    const char* message = "";         // what() of an uncaught exception
    const uint64_t* frames = nullptr; // innermost (the faulting instruction) first
    int frameCount = 0;
};

// Runs first: write(2), open(2) and the like on prepared buffers only.
using faultEssentials_t = void (*)(const faultRecord_t&);
using faultReporter_t = std::function<void(const capturedFault_t&)>;

// How long the report may take before the process ends without it.
constexpr int faultReportBoundSeconds = 30;

// Installs the handlers; the first call takes the fault path's copy of the
// standard error stream and starts the monitor thread with the essentials
// and the reporter (later ones are ignored), later calls re-assert the
// handlers (a library may have replaced them). Also gives the calling thread
// its alternate signal stack.
void installFaultCapture(faultEssentials_t essentials, faultReporter_t reporter);

// Gives the reporter faultReportBoundSeconds from now: for a wait that the
// program's live parts keep showing to be no hang (the operator deciding
// about a task's fault in the window). Nothing before a fault.
void extendFaultReportBound();

// Whether a fault of this process is being reported, asked from a thread
// other than the report's own: an exit meanwhile waits for the report's end
// (exitHook.h). Async-signal-safe.
bool faultReportUnderWay();

// Gives the calling thread an alternate signal stack, so a stack overflow is
// still reported; freed when the thread ends. False when it could not be set.
bool installThreadAltStack();

// What the dynamic symbol table says of a code address.
struct codeSymbol_t {
    bool found = false;        // a symbol name is known
    uint64_t moduleOffset = 0; // from the module's load address; what addr2line wants
    std::string module;        // file name without folders; empty when unknown
    std::string name;          // demangled when possible
    uint64_t displacement = 0; // from the symbol's start
};
codeSymbol_t findCodeSymbol(uint64_t address);

} // namespace platform
