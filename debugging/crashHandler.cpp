#include "debugging/crashHandler.h"

#include "debugging/criticalFaults.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "logControl/dsiRegistry.h"
#include "logControl/processLogger.h"
#include "platform/codeFiles.h"
#include "platform/faultCapture.h"
#include "platform/faultSafeIo.h"
#include "utilities/numberText.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <sstream>
#include <string_view>

KV_LOG_GROUP("crashHnd", "Crash handler", 6);

namespace crashHandler {

uint32_t codeForSignal(int signo, int siCode) {
    return codeForKind(platform::faultKindOf(signo, siCode));
}

uint32_t codeForKind(platform::faultKind kind) {
    switch (kind) {
    case platform::faultKind::memoryAccess:
        return accessViolation;
    case platform::faultKind::busError:
        return inPageError;
    case platform::faultKind::illegalInstruction:
        return illegalInstruction;
    case platform::faultKind::intDivideByZero:
        return intDivideByZero;
    case platform::faultKind::intOverflow:
        return intOverflow;
    case platform::faultKind::fltDivideByZero:
        return fltDivideByZero;
    case platform::faultKind::fltOverflow:
        return fltOverflow;
    case platform::faultKind::fltUnderflow:
        return fltUnderflow;
    case platform::faultKind::fltInexactResult:
        return fltInexactResult;
    case platform::faultKind::fltInvalidOperation:
        return fltInvalidOperation;
    case platform::faultKind::uncaughtException:
        return cppException;
    case platform::faultKind::abort:
        break;
    }
    return fatalAppExit;
}

std::string pointerText(uint64_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

namespace {

// Text in a caller's fixed buffer; what does not fit is cut.
class fixedLine {
public:
    fixedLine(char* buffer, size_t size) : at_(buffer), begin_(buffer), end_(buffer + size) {}
    fixedLine& operator<<(std::string_view text) {
        const size_t n = std::min(text.size(), static_cast<size_t>(end_ - at_));
        std::memcpy(at_, text.data(), n);
        at_ += n;
        return *this;
    }
    fixedLine& number(uint64_t value, int base) {
        at_ = kvUtils::unsignedTextInto(at_, end_, value, base);
        return *this;
    }
    fixedLine& pointer(uint64_t value) { return (*this << "0x").number(value, 16); }
    size_t size() const { return static_cast<size_t>(at_ - begin_); }

private:
    char* at_;
    char* begin_;
    char* end_;
};

} // namespace

size_t faultLinesInto(char* buffer, size_t size, uint64_t address, uint32_t code, const uint64_t* params,
                      size_t paramCount) {
    fixedLine line(buffer, size);
    if (address == 0)
        return 0;
    line << "Exception info: address = ";
    line.pointer(address) << " Exception code = ";
    line.pointer(code) << "\n";
    for (size_t i = 0; i < paramCount; ++i) {
        line << "Exception parameter ";
        line.number(i, 10) << " = ";
        line.pointer(params[i]) << "\n";
    }
    return line.size();
}

std::string faultShortText(uint32_t code, uint16_t paramCount, const uint64_t* params) {
    std::string text;
    if (code == accessViolation && paramCount >= 2) {
        text = "Access violation: ";
        text += params[0] != 0 ? "write to" : "read from";
        text += " address ";
        text += pointerText(params[1]);
        return text;
    }
    text = "Unhandled top-level exception.\r\nCode = " + pointerText(code) + "\r\nArgument list: ";
    for (uint16_t i = 0; i < paramCount; ++i)
        text += " [" + std::to_string(i) + "]=" + pointerText(params[i]) + "\r\n";
    return text;
}

faultDescription_t describeFault(const rawFault_t& fault) {
    faultDescription_t d;
    d.code = fault.code;
    d.signal = fault.signal;
    d.threadId = fault.threadId;
    if (fault.address != 0)
        d.codeAddresses.push_back(fault.address);
    d.codeAddresses.insert(d.codeAddresses.end(), fault.frames.begin(), fault.frames.end());
    d.paramCount = static_cast<uint16_t>(std::min<size_t>(fault.params.size(), 5));
    for (uint16_t i = 0; i < d.paramCount; ++i)
        d.params[i] = fault.params[i];

    std::ostringstream report;
    if (fault.address != 0) {
        // The same lines the monitor wrote first, before anything could wait.
        std::string lines(256 + 64 * fault.params.size(), '\0');
        lines.resize(faultLinesInto(lines.data(), lines.size(), fault.address, fault.code, fault.params.data(),
                                    fault.params.size()));
        report << lines;
        const platform::codeSymbol_t symbol = platform::findCodeSymbol(fault.address);
        if (symbol.found)
            report << "Symbol name: " << symbol.name << " +" << pointerText(symbol.displacement) << "\n";
    }
    if (!fault.message.empty())
        report << "Exception message: " << fault.message << "\n";
    for (uint64_t pc : fault.frames) {
        const platform::codeSymbol_t symbol = platform::findCodeSymbol(pc);
        if (!symbol.found) {
            // Functions of the executable have no dynamic symbol: name the
            // module and offset, so the frame can be resolved offline.
            report << "Stack frame offset = " << pc;
            if (!symbol.module.empty())
                report << " (" << symbol.module << " +" << pointerText(symbol.moduleOffset) << ")";
            report << "\n";
            continue;
        }
        if (!symbol.module.empty())
            report << symbol.module << ": ";
        report << symbol.name << " +" << pointerText(symbol.displacement) << "\n";
    }
    d.text = faultShortText(d.code, d.paramCount, d.params);
    dsiPrintState(report);
    d.report = report.str();
    return d;
}

int exitCodeForFault(const faultDescription_t& fault) {
    return fault.signal > 0 ? 128 + fault.signal : 128 + platform::abortSignal();
}

} // namespace crashHandler

namespace {

crashHandler::rawFault_t rawFaultFrom(const platform::capturedFault_t& captured) {
    crashHandler::rawFault_t fault;
    fault.code = crashHandler::codeForKind(captured.kind);
    fault.address = captured.address;
    if (captured.accessKnown)
        fault.params = {static_cast<uint64_t>(captured.write ? 1 : 0), captured.dataAddress};
    fault.frames = captured.frames;
    fault.message = captured.message;
    fault.signal = captured.signal;
    fault.threadId = captured.threadId;
    return fault;
}

constexpr char kCrashNote[] = "Top-Level Exception Occured!\n";

// What the monitor writes before anything that may wait: the parked thread may
// hold the standard output's lock (a fault inside printf), the allocator's or
// the logger's. Fixed buffers and system calls only.
size_t g_essentialLines = 0; // the report's first bytes, written already

// The fault signals' names, without the library's tables.
std::string_view faultSignalName(int signo) {
    switch (signo) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "A fault signal";
    }
}

// A fault signal another process sent (kill -SEGV): said, and told the launcher.
void tellKillFromOutside(const platform::faultRecord_t& record) {
    static char line[128];
    crashHandler::fixedLine text(line, sizeof line);
    text << faultSignalName(record.signal) << " was sent by process ";
    text.number(uint64_t(record.sentBy), 10) << ": a kill from outside, not a fault of the program\n";
    platform::writeErrorText(std::string_view(line, text.size()));
    appRecoveryCtl::reportKillFromOutside(record.signal);
}

// Where the faulting instruction lies when no extension library claimed it:
// the program's own code or a system library's, said and told the launcher.
// Code of no file (a jump to nowhere) names nothing.
void tellFaultPlace(uint64_t address) {
    static char file[4096];
    static char program[4096];
    if (address == 0 || platform::mappedFileOf(address, file, sizeof file) == 0)
        return;
    const size_t programLength = platform::programFileInto(program, sizeof program);
    const bool inProgram = programLength != 0 && std::strcmp(file, program) == 0;
    static char line[4200];
    crashHandler::fixedLine text(line, sizeof line);
    if (inProgram)
        text << "The fault lies in the program's code (" << file << ")\n";
    else
        text << "The fault lies in system library " << file << "\n";
    platform::writeErrorText(std::string_view(line, text.size()));
    appRecoveryCtl::reportFaultPlace(inProgram);
}

void writeEssentials(const platform::faultRecord_t& record) {
    platform::writeErrorText(kCrashNote);
    static char lines[1024];
    const uint64_t params[2] = {record.write ? 1u : 0u, record.dataAddress};
    g_essentialLines = crashHandler::faultLinesInto(lines, sizeof(lines), record.address,
                                                    crashHandler::codeForKind(record.kind), params,
                                                    record.accessKnown ? 2 : 0);
    platform::writeErrorText(std::string_view(lines, g_essentialLines));
    // The faulting instruction, then the stack.
    static uint64_t addresses[128];
    size_t count = 0;
    if (record.address != 0)
        addresses[count++] = record.address;
    for (int i = 0; i < record.frameCount && count < std::size(addresses); ++i)
        addresses[count++] = record.frames[i];
    if (record.sentBy != 0) {
        // Wherever the thread stood is no fault's place: no library is blamed.
        tellKillFromOutside(record);
        return;
    }
    if (!claimFaultForForeignCode(std::span<const uint64_t>(addresses, count)))
        tellFaultPlace(record.address);
}

// Runs on the monitor thread under the report's bound, the faulting thread parked.
void reportFault(const platform::capturedFault_t& captured) {
    // No logging from here on: the faulting thread may hold the logger's lock.
    // The error stream alone: flushing the standard output first could wait
    // for the parked thread.
    std::cerr.tie(nullptr);
    const faultDescription_t fault = crashHandler::describeFault(rawFaultFrom(captured));
    platform::writeErrorText(std::string_view(fault.report).substr(std::min(g_essentialLines, fault.report.size())));
    dispatchCriticalFault(fault);
}

} // namespace

void installUnhandledExceptionFilter() {
    platform::installFaultCapture(writeEssentials, reportFault);
}

bool installThreadAltStack() {
    return platform::installThreadAltStack();
}
