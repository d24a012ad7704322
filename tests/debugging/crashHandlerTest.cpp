#include "debugging/crashHandler.h"
#include "crashChildRunner.h"
#include "logControl/dsiRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <exception>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(CrashHandlerText, ShortTextByCode) {
    struct row {
        uint32_t code;
        std::vector<uint64_t> params;
        std::string expected;
    };
    const row rows[] = {
        {crashHandler::accessViolation, {1, 0}, "Access violation: write to address 0x0"},
        {crashHandler::accessViolation, {0, 0x7ffc10}, "Access violation: read from address 0x7ffc10"},
        {crashHandler::illegalInstruction,
         {},
         "Unhandled top-level exception.\r\nCode = 0xc000001d\r\nArgument list: "},
        {crashHandler::inPageError,
         {1, 0xff},
         "Unhandled top-level exception.\r\nCode = 0xc0000006\r\nArgument list:  [0]=0x1\r\n [1]=0xff\r\n"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(
            crashHandler::faultShortText(r.code, static_cast<uint16_t>(r.params.size()), r.params.data()),
            r.expected);
}

TEST(CrashHandlerText, SignalsMapToFaultKinds) {
    struct row {
        int signo;
        int siCode;
        uint32_t code;
    };
    const row rows[] = {
        {SIGSEGV, SEGV_MAPERR, crashHandler::accessViolation},
        {SIGBUS, BUS_ADRERR, crashHandler::inPageError},
        {SIGILL, ILL_ILLOPC, crashHandler::illegalInstruction},
        {SIGABRT, 0, crashHandler::fatalAppExit},
        {SIGFPE, FPE_INTDIV, crashHandler::intDivideByZero},
        {SIGFPE, FPE_INTOVF, crashHandler::intOverflow},
        {SIGFPE, FPE_FLTDIV, crashHandler::fltDivideByZero},
        {SIGFPE, FPE_FLTOVF, crashHandler::fltOverflow},
        {SIGFPE, FPE_FLTUND, crashHandler::fltUnderflow},
        {SIGFPE, FPE_FLTRES, crashHandler::fltInexactResult},
        {SIGFPE, FPE_FLTINV, crashHandler::fltInvalidOperation},
    };
    for (const auto& r : rows)
        EXPECT_EQ(crashHandler::codeForSignal(r.signo, r.siCode), r.code) << r.signo << "/" << r.siCode;
}

TEST(CrashHandlerReport, AllParametersListedButFiveKept) {
    crashHandler::rawFault_t raw;
    raw.code = crashHandler::inPageError;
    raw.address = 0x1234;
    raw.params = {1, 2, 3, 4, 5, 6, 7};
    raw.signal = SIGBUS;
    const faultDescription_t d = crashHandler::describeFault(raw);

    EXPECT_EQ(d.code, crashHandler::inPageError);
    ASSERT_EQ(d.paramCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d.params[i], uint64_t(i + 1));
    EXPECT_THAT(d.report, HasSubstr("Exception info: address = 0x1234 Exception code = 0xc0000006\n"));
    EXPECT_THAT(d.report, HasSubstr("Exception parameter 0 = 0x1\n"));
    EXPECT_THAT(d.report, HasSubstr("Exception parameter 6 = 0x7\n"));
    EXPECT_THAT(d.text, HasSubstr(" [4]=0x5\r\n"));
    EXPECT_THAT(d.text, Not(HasSubstr("[5]")));
    EXPECT_EQ(crashHandler::exitCodeForFault(d), 128 + SIGBUS);
}

TEST(CrashHandlerReport, NullAddressLeavesOutFaultLinesButWalksFramesAndDumps) {
    dsiSetRegister(1, 0, 0xABC);
    crashHandler::rawFault_t raw;
    raw.code = crashHandler::cppException;
    raw.frames = {1, reinterpret_cast<uint64_t>(&std::terminate)};
    const faultDescription_t d = crashHandler::describeFault(raw);
    dsiSetRegister(1, 0, 0);

    EXPECT_THAT(d.report, Not(HasSubstr("Exception info")));
    EXPECT_THAT(d.report, Not(HasSubstr("Exception parameter")));
    EXPECT_THAT(d.report, Not(HasSubstr("Symbol name")));
    EXPECT_THAT(d.report, HasSubstr("Stack frame offset = 1\n"));
    // A library function is named with its module.
    EXPECT_THAT(d.report, HasSubstr(".so.6: std::terminate() +0x0\n"));
    EXPECT_THAT(d.report, HasSubstr("*** DSI REGISTERS MAP ***"));
    EXPECT_THAT(d.report, HasSubstr("0x0000000000000001 : 0x0000000000000ABC"));
    EXPECT_EQ(d.paramCount, 0);
    EXPECT_EQ(crashHandler::exitCodeForFault(d), 128 + SIGABRT); // no signal behind it: as abort
}

TEST(CrashHandlerReport, SymbolOfTheFaultAddress) {
    crashHandler::rawFault_t raw;
    raw.code = crashHandler::illegalInstruction;
    raw.address = reinterpret_cast<uint64_t>(&std::terminate) + 4;
    const faultDescription_t d = crashHandler::describeFault(raw);
    EXPECT_THAT(d.report, HasSubstr("Symbol name: std::terminate() +0x4\n"));
}

// Child processes that crash with the handler installed and no processing
// object: the report, then the exit code 128 + signal. A thread that faulted
// holding a standard stream's lock (a fault inside printf) hung the report
// for good; its note and fault lines now go out all the same.
// Faults inside the fault path hung the process for good, or ended the wrong
// one: a what() that faults re-entered the handler on the thread that had
// claimed the fault, which parked before anything armed the report's bound;
// a child forked without exec woke its parent's monitor through the pipe it
// inherited (the parent ended with 134, the child parked); with the error
// stream a pipe nobody read, the bound's own note blocked the end. Now the
// first two end at once, well before the report's bound, and the last at
// that bound with the note dropped.
TEST(CrashHandlerChild, ReportAndExitCodeByFaultKind) {
    using errorStream = kvTest::crashChildFolder::errorStream;
    constexpr const char* crashNote = "Top-Level Exception Occured!\n";
    struct row {
        const char* mode;
        int exitCode;
        std::vector<std::string> expected;
        const char* starts = crashNote; // the error stream's first text; "": nothing is written
        int limitSeconds = 60;
        errorStream err = errorStream::file;
        const char* absent = nullptr; // nowhere in the error stream
    };
    const int atOnce = platform::faultReportBoundSeconds - 10;
    // Where the fault lies, by the file the test started.
    const std::string inProgram = "The fault lies in the program's code (" +
                                  std::filesystem::canonical(KV_TEST_BIN_DIR "/kvtest_crashChild").string() + ")\n";
    const row rows[] = {
        {"thread-segv",
         128 + SIGSEGV,
         {"Exception code = 0xc0000005\n", "Exception parameter 0 = 0x1\nException parameter 1 = 0x0\n",
          "Stack frame offset = ", inProgram}},
        {"thread-libc",
         128 + SIGSEGV,
         {"Exception code = 0xc0000005\n", "The fault lies in system library /", "/libc.so.6\n"}},
        // Wherever the main thread stood, no fault's place is named.
        {"sent-segv",
         35,
         {"SIGSEGV was sent by process ", ": a kill from outside, not a fault of the program\n"},
         crashNote,
         60,
         errorStream::file,
         "The fault lies"},
        {"thread-overflow", 128 + SIGSEGV, {"Exception code = 0xc0000005\n"}}, // on the alternate stack
        {"thread-abort", 128 + SIGABRT, {"Exception code = 0x40000015\n"}},
        {"thread-fpe", 128 + SIGFPE, {"Exception code = 0xc0000094\n"}},
        {"thread-throw", 128 + SIGABRT, {"Exception message: escaped from the worker\n"}},
        {"thread-stdout",
         128 + SIGSEGV,
         {"Exception code = 0xc0000005\n", "Exception parameter 0 = 0x1\nException parameter 1 = 0x0\n",
          "Stack frame offset = "}},
        {"thread-stderr", 128 + SIGSEGV, {"Exception code = 0xc0000005\n", "Stack frame offset = "}},
        // The fault of what() is the one that ends the process.
        {"thread-what-faults", 128 + SIGSEGV, {}, "Fault while reporting a fault\n", atOnce},
        // The child takes the default action; its parent's monitor writes nothing.
        {"fork-child", 128 + SIGSEGV, {}, "", atOnce},
        // Nothing gets into the pipe; the bound ends the process.
        {"thread-segv", 128 + SIGSEGV, {}, "", platform::faultReportBoundSeconds + 30, errorStream::fullPipe},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.mode) + (r.err == errorStream::fullPipe ? ", the error stream a full pipe" : ""));
        kvTest::crashChildFolder folder;
        const kvTest::crashRun_t run = folder.run(r.mode, r.limitSeconds, r.err);
        EXPECT_EQ(run.exitCode, r.exitCode) << run.err;
        if (*r.starts)
            EXPECT_EQ(run.err.rfind(r.starts, 0), 0u) << run.err;
        else
            EXPECT_EQ(run.err, "");
        for (const auto& text : r.expected)
            EXPECT_THAT(run.err, HasSubstr(text));
        if (r.absent)
            EXPECT_THAT(run.err, Not(HasSubstr(r.absent)));
    }
}

} // namespace
