#pragma once
// The process-wide crash handler. A fatal signal (or std::terminate) in any
// thread writes a fault report to the run's error log, through the fault
// path's own copy of the standard error stream (so a library that closed fds
// 1 and 2 hides nothing): the fault record, a symbolic stack of the faulting
// thread and the diagnostic dump (dsiPrintState), then hands the fault to
// the critical-fault dispatch (criticalFaults.h), which ends the process.
//
// The signal handler itself only records the fault, passes it through a pipe
// to a monitor thread and parks the faulting thread, which may hold any lock.
// The monitor first writes, with system calls alone, the crash note and the
// fault's lines and lets the owner of foreign code leave its mark
// (claimFaultForForeignCode); then, under a bound that ends the process with
// 128 + signal whatever it meets, the rest of the report (symbols, the
// diagnostic dump) and the critical-fault dispatch (notification, recovery
// files) while the faulting thread stays parked.
//
// Faults carry the exception codes the rest of the program and its texts know
// ("Access violation: ..."); each signal maps to one of them.
#include "platform/faultCapture.h"

#include <cstdint>
#include <string>
#include <vector>

// What the crash handler learnt of a fault.
struct faultDescription_t {
    uint32_t code = 0;       // exception code (see crashHandler::faultCode_t)
    uint16_t paramCount = 0; // parameters kept, at most 5
    uint64_t params[5] = {};
    std::string text;      // short description
    std::string report;    // the full report as written to the standard error stream
    int32_t signal = 0;    // the signal behind the fault; the process exit code is 128 + signal
    uint64_t threadId = 0; // kernel id of the faulting thread
    // The faulting instruction (when known), then the stack's program counters, innermost first.
    std::vector<uint64_t> codeAddresses;
};

namespace crashHandler {

enum faultCode_t : uint32_t {
    accessViolation = 0xC0000005, // SIGSEGV; params: 1 write / 0 read, address
    inPageError = 0xC0000006,     // SIGBUS; params as for an access violation
    illegalInstruction = 0xC000001D,
    fltDivideByZero = 0xC000008E,
    fltInexactResult = 0xC000008F,
    fltInvalidOperation = 0xC0000090,
    fltOverflow = 0xC0000091,
    fltUnderflow = 0xC0000093,
    intDivideByZero = 0xC0000094,
    intOverflow = 0xC0000095,
    fatalAppExit = 0x40000015, // SIGABRT (abort)
    cppException = 0xE06D7363, // an exception that reached std::terminate
};

// The exception code of a signal and its si_code, and of a captured fault's kind.
uint32_t codeForSignal(int signo, int siCode);
uint32_t codeForKind(platform::faultKind kind);

// A fault as the handler captured it, before it is described.
struct rawFault_t {
    uint32_t code = 0;
    uint64_t address = 0;         // faulting instruction; 0 when unknown
    std::vector<uint64_t> params; // all parameters, even beyond 5
    std::vector<uint64_t> frames; // program counters of the faulting thread, innermost first
    std::string message;          // what() of an uncaught exception
    int32_t signal = 0;
    uint64_t threadId = 0;
};

// "0x" and lower-case hexadecimal digits without leading zeros ("0x0" for 0).
std::string pointerText(uint64_t value);

// The report's first lines ("Exception info: ..." and one line per
// parameter; none for a null address) into a fixed buffer, without
// allocating; cut short where the buffer ends. Returns the length.
size_t faultLinesInto(char* buffer, size_t size, uint64_t address, uint32_t code, const uint64_t* params,
                      size_t paramCount);

// The short text of a fault: "Access violation: write to address 0x..." or
// the generic code-and-arguments text.
std::string faultShortText(uint32_t code, uint16_t paramCount, const uint64_t* params);

// Builds the description: fault lines, symbolic stack, diagnostic dump.
faultDescription_t describeFault(const rawFault_t& fault);

// The exit code that ends the process for a fault.
int exitCodeForFault(const faultDescription_t& fault);

} // namespace crashHandler

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT and
// the terminate handler, starts the monitor thread on the first call and gives
// the calling thread its alternate signal stack. Calling it again re-asserts
// the handlers (a library may have replaced them).
void installUnhandledExceptionFilter();

// Gives the calling thread an alternate signal stack, so a stack overflow is
// still reported; freed when the thread ends. Every task thread calls it
// (registerKnownTask does). False when the stack could not be set.
bool installThreadAltStack();
