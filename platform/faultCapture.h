#pragma once
// Capturing a fatal fault of any thread: a fatal signal (memory access, bus
// error, illegal instruction, arithmetic fault, abort) or an exception that
// reaches std::terminate. The faulting thread only records the fault, wakes a
// monitor thread through a pipe and parks; the monitor thread hands the fault
// to the reporter, which may do everything that is not async-signal-safe and
// is expected to end the process.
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

using faultReporter_t = std::function<void(const capturedFault_t&)>;

// Installs the handlers; the first call starts the monitor thread with the
// reporter (later reporters are ignored), later calls re-assert the handlers
// (a library may have replaced them). Also gives the calling thread its
// alternate signal stack.
void installFaultCapture(faultReporter_t reporter);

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
