#pragma once
// The process logger and the log statement.
//
// A source unit declares its group once and then logs with the short macros:
//
//   KV_LOG_GROUP("moNtTm", "Monotonic time", 4);
//   ...
//   KVLOG_W << "reference jumped by " << delta << " s";   // free function
//   KVLOGO_I << "started";                                 // member: records `this`
//
// The group's level is tested first (one integer compare); nothing is built
// or formatted when it fails.
#include "logControl/boundedLogFile.h"
#include "logControl/logGroup.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
} // namespace spdlog

namespace kvLog {

// Severities: 0 none, 1 critical error, 2 error, 3 warning, 4 information,
// 5 debug info, 6 tracing.
enum severity_t : int32_t { none = 0, fatal = 1, error = 2, warning = 3, info = 4, debug = 5, verbose = 6 };

const char* severityName(int32_t severity);

// One log record as it leaves a log statement.
struct logRecord_t {
    std::chrono::system_clock::time_point time;
    int32_t severity = 0;
    uint64_t threadId = 0;
    const void* object = nullptr;
    uint32_t line = 0;
    std::string function;
    std::string file;
    std::string message;
};

// The base of a run's log file names ("<base>.log", ".stdout.log",
// ".error.log"): prefix, or prefix + "_2", "_3", ... when a process started
// within the same second already has it. The name is claimed by creating
// "<base>.log" exclusively (with its folder). prefix when nothing could be
// claimed (the folder cannot be written).
std::string claimLogFileBase(const std::string& prefix);

// Starts the process logger writing to the given file (created with its
// folders, opened close-on-exec), passing records up to maxSeverity, the file
// bounded by limitBytes (boundedLogFile.h). A full file goes on in the next
// of the run: "<name>.2.log", "<name>.3.log", ... for "<name>.log", its first
// line the run id and the file it continues. Returns false when the file
// cannot be opened; the logger then writes to standard error.
bool initProcessLogger(const std::string& filePath, int32_t maxSeverity = verbose,
                       uint64_t limitBytes = defaultLogFileLimitBytes, logClock_t clock = {});
// Logger without a file (tools, tests): records go to the added sinks only.
void initProcessLoggerWithoutFile(int32_t maxSeverity = verbose);
void shutdownProcessLogger();
// The run id the first line of a continued log file names.
void setLogRunId(const std::string& runId);
// The file the logger writes now (empty without one).
std::string currentLogFile();
// Called when the logger's file went on in a new one, on the logging thread
// with the logger's file held: it may not log or wait. Empty: nothing.
void setLogFileContinuedHandler(std::function<void()> handler);
// The name of the file that continues path the sequence-th time (2, 3, ...).
std::string continuedLogFilePath(const std::string& path, uint64_t sequence);
bool processLoggerExists();
int32_t processLoggerMaxSeverity();
void setProcessLoggerMaxSeverity(int32_t maxSeverity);
// The limit of every log file of the run: the logger's file and the bounded
// standard streams' (standardStreamLogs.h).
void setLogFileLimit(uint64_t limitBytes);
// Lines the logger's file dropped: past its limit, and lines from outside
// the program's own code past their share.
uint64_t logFileDroppedLines();
void addSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
// Brings every log's lines to its file: the standard streams' pipes
// emptied, the logger flushed, a count of dropped lines whose minute is up.
void flush();
// As flush, for an end that may come while a stopped thread holds the
// logger's lock or its file's: each lock is tried until waitMs have passed,
// and what could not be had is left. False when something was left.
bool flushWithin(int waitMs);

// The object address of the record being written on this thread; sinks read
// it because spdlog's own message has no field for it.
const void* currentRecordObject();
// Whether the record being written on this thread carries text from outside
// the program's own code (outsideLines below).
bool currentRecordFromOutside();

// While one lives, the records this thread writes carry text from outside
// the program's own code (a script's lines, a library's): they take at most
// the share of the log file such lines may fill (boundedLogFile.h).
class outsideLines {
public:
    outsideLines();
    ~outsideLines();
    outsideLines(const outsideLines&) = delete;
    outsideLines& operator=(const outsideLines&) = delete;

private:
    bool was_;
};

namespace detail {
extern std::atomic<int32_t> g_maxSeverity; // 0 when no logger exists
}

inline bool shouldLog(const logGroup_t& group, int32_t severity) {
    return group.level() >= severity && detail::g_maxSeverity.load(std::memory_order_relaxed) >= severity;
}

// Collects the streamed message and hands the record to the logger when the
// statement ends.
class recordBuilder {
public:
    recordBuilder(int32_t severity, const char* function, uint32_t line, const char* file, const void* object)
        : severity_(severity), function_(function), line_(line), file_(file), object_(object) {}
    ~recordBuilder();
    recordBuilder(const recordBuilder&) = delete;
    recordBuilder& operator=(const recordBuilder&) = delete;
    std::ostringstream& stream() { return stream_; }

private:
    int32_t severity_;
    const char* function_;
    uint32_t line_;
    const char* file_;
    const void* object_;
    std::ostringstream stream_;
};

} // namespace kvLog

// Where a unit's group lives. A unity build compiles several sources as one
// unit; each source still has a group of its own, in a namespace named by the
// build's per-source identifier.
#ifdef KV_UNITY_BUILD
#define KV_LOG_SCOPE KV_UNITY_ID
#else
#define KV_LOG_SCOPE kv_thisUnit
#endif
// This unit's group, for code that hands it on.
#define KV_THIS_LOG_GROUP (KV_LOG_SCOPE::kv_logGroup_)

#define KV_LOG_GROUP(code, title, level)                                                                     \
    namespace KV_LOG_SCOPE {                                                                                 \
    static logGroup_t kv_logGroup_(code, title, level);                                                      \
    }                                                                                                        \
    static_assert(true)
// Binds this unit's log statements to a group defined elsewhere.
#define KV_USE_LOG_GROUP(group)                                                                              \
    namespace KV_LOG_SCOPE {                                                                                 \
    static logGroup_t& kv_logGroup_ = (group);                                                               \
    }                                                                                                        \
    static_assert(true)

// A one-pass loop rather than if/else, so the macro nests safely in an
// unbraced if of its caller.
#define KVLOG_AT(group, sev, obj)                                                                            \
    for (bool kv_logOnce_ = ::kvLog::shouldLog((group), (sev)); kv_logOnce_; kv_logOnce_ = false)            \
    ::kvLog::recordBuilder((sev), __PRETTY_FUNCTION__, __LINE__, __FILE__, (obj)).stream()

// Free functions and static code.
#define KVLOG(sev) KVLOG_AT(KV_THIS_LOG_GROUP, sev, nullptr)
#define KVLOG_F KVLOG(::kvLog::fatal)
#define KVLOG_E KVLOG(::kvLog::error)
#define KVLOG_W KVLOG(::kvLog::warning)
#define KVLOG_I KVLOG(::kvLog::info)
#define KVLOG_D KVLOG(::kvLog::debug)
#define KVLOG_V KVLOG(::kvLog::verbose)
// Member functions: the record carries the object's address.
#define KVLOGO(sev) KVLOG_AT(KV_THIS_LOG_GROUP, sev, static_cast<const void*>(this))
#define KVLOGO_F KVLOGO(::kvLog::fatal)
#define KVLOGO_E KVLOGO(::kvLog::error)
#define KVLOGO_W KVLOGO(::kvLog::warning)
#define KVLOGO_I KVLOGO(::kvLog::info)
#define KVLOGO_D KVLOGO(::kvLog::debug)
#define KVLOGO_V KVLOGO(::kvLog::verbose)
