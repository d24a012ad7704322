#include "debugging/crashHandler.h"

#include "debugging/criticalFaults.h"
#include "logControl/dsiRegistry.h"
#include "logControl/processLogger.h"
#include "platform/faultCapture.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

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
        report << "Exception info: address = " << pointerText(fault.address)
               << " Exception code = " << pointerText(fault.code) << "\n";
        for (size_t i = 0; i < fault.params.size(); ++i)
            report << "Exception parameter " << i << " = " << pointerText(fault.params[i]) << "\n";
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

// Runs on the monitor thread while the faulting thread is parked.
void reportFault(const platform::capturedFault_t& captured) {
    // No logging from here on: the faulting thread may hold the logger's lock.
    std::cerr << "Top-Level Exception Occured!\n" << std::flush;
    const faultDescription_t fault = crashHandler::describeFault(rawFaultFrom(captured));
    std::cerr << fault.report << std::flush;
    dispatchCriticalFault(fault);
}

} // namespace

void installUnhandledExceptionFilter() {
    platform::installFaultCapture(reportFault);
}

bool installThreadAltStack() {
    return platform::installThreadAltStack();
}
