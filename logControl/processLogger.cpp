#include "logControl/processLogger.h"

#include "logControl/boundedFileSink.h"
#include "logControl/standardStreamLogs.h"
#include "platform/fileSystem.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace kvLog {

namespace detail {
std::atomic<int32_t> g_maxSeverity{0};
}

namespace {

// Timed: the end after a fault tries it for a bounded time.
std::timed_mutex g_loggerMutex;
std::shared_ptr<spdlog::logger> g_logger; // guarded by g_loggerMutex
std::shared_ptr<boundedFileSink> g_fileSink; // guarded by g_loggerMutex; null without a file
thread_local const void* t_recordObject = nullptr;
thread_local bool t_recordFromOutside = false;
// The continued files' state; a leaf lock, taken under the file's.
std::mutex g_continueMutex;
std::string g_runId;                     // guarded by g_continueMutex
std::string g_currentFile;               // guarded by g_continueMutex
uint64_t g_fileSequence = 1;             // guarded by g_continueMutex
std::function<void()> g_continuedHandler; // guarded by g_continueMutex

std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Called by the full file, its lock held.
boundedLogFile::nextFile_t openNextFile() {
    std::function<void()> handler;
    boundedLogFile::nextFile_t next;
    {
        std::lock_guard lock(g_continueMutex);
        const std::string path = continuedLogFilePath(g_currentFile, g_fileSequence + 1);
        next.fd = platform::openLogFile(path, false);
        if (next.fd < 0)
            return next;
        ++g_fileSequence;
        next.name = fileNameOf(path);
        next.firstLine = (g_runId.empty() ? std::string() : g_runId + " ") + "continues " + fileNameOf(g_currentFile);
        g_currentFile = path;
        handler = g_continuedHandler;
    }
    if (handler)
        handler();
    return next;
}

spdlog::level::level_enum toSpdLevel(int32_t severity) {
    switch (severity) {
    case fatal:
        return spdlog::level::critical;
    case error:
        return spdlog::level::err;
    case warning:
        return spdlog::level::warn;
    case info:
        return spdlog::level::info;
    case debug:
        return spdlog::level::debug;
    default:
        return severity <= 0 ? spdlog::level::off : spdlog::level::trace;
    }
}

// %* in the pattern: the address of the object that logged.
class objectFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
        char buf[32];
        int n = std::snprintf(buf, sizeof buf, "%p", currentRecordObject());
        dest.append(buf, buf + (n > 0 ? n : 0));
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<objectFlag>(); }
};

std::unique_ptr<spdlog::formatter> makeFormatter() {
    auto f = std::make_unique<spdlog::pattern_formatter>();
    f->add_flag<objectFlag>('*');
    f->set_pattern("%Y-%m-%d %H:%M:%S.%e %-8l [%t] [%!@%#] [%s] [%*] %v");
    return f;
}

void install(std::shared_ptr<spdlog::logger> logger, int32_t maxSeverity,
             std::shared_ptr<boundedFileSink> fileSink) {
    logger->set_formatter(makeFormatter());
    logger->set_level(spdlog::level::trace); // the severity test happens before the logger
    logger->flush_on(spdlog::level::warn);
    std::lock_guard lock(g_loggerMutex);
    g_logger = std::move(logger);
    g_fileSink = std::move(fileSink);
    detail::g_maxSeverity.store(maxSeverity, std::memory_order_relaxed);
}

} // namespace

const char* severityName(int32_t severity) {
    static const char* names[] = {"NONE", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "VERB"};
    if (severity < 0)
        severity = 0;
    if (severity > 6)
        severity = 6;
    return names[severity];
}

std::string claimLogFileBase(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(prefix).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    constexpr int kMaxRunsPerSecond = 1000;
    for (int n = 1; n <= kMaxRunsPerSecond; ++n) {
        const std::string base = n == 1 ? prefix : prefix + "_" + std::to_string(n);
        if (platform::createNewFile(base + ".log"))
            return base;
        if (errno != EEXIST)
            break;
    }
    return prefix;
}

bool initProcessLogger(const std::string& filePath, int32_t maxSeverity, uint64_t limitBytes,
                       logClock_t clock) {
    std::error_code ec;
    const std::filesystem::path p(filePath);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    std::shared_ptr<boundedFileSink> file = boundedFileSink::open(filePath, limitBytes, std::move(clock));
    if (!file) {
        const int error = errno;
        std::fprintf(stderr, "cannot open log file %s: %s\n", filePath.c_str(), std::strerror(error));
        install(std::make_shared<spdlog::logger>("kestrovin", std::make_shared<spdlog::sinks::stderr_sink_mt>()),
                maxSeverity, nullptr);
        return false;
    }
    {
        std::lock_guard lock(g_continueMutex);
        g_currentFile = filePath;
        g_fileSequence = 1;
    }
    file->continueInNextFiles(&openNextFile);
    install(std::make_shared<spdlog::logger>("kestrovin", file), maxSeverity, file);
    return true;
}

void initProcessLoggerWithoutFile(int32_t maxSeverity) {
    install(std::make_shared<spdlog::logger>("kestrovin"), maxSeverity, nullptr);
}

void shutdownProcessLogger() {
    // The standard streams back on their files first: what the program
    // writes there from here to its exit is not lost in a pipe nobody reads.
    endStandardStreams();
    std::shared_ptr<spdlog::logger> old;
    std::shared_ptr<boundedFileSink> file;
    {
        std::lock_guard lock(g_loggerMutex);
        detail::g_maxSeverity.store(0, std::memory_order_relaxed);
        old.swap(g_logger);
        file.swap(g_fileSink);
    }
    if (old)
        old->flush();
    if (file)
        file->finish();
}

void setLogRunId(const std::string& runId) {
    std::lock_guard lock(g_continueMutex);
    g_runId = runId;
}

std::string currentLogFile() {
    {
        std::lock_guard lock(g_loggerMutex);
        if (!g_fileSink)
            return {};
    }
    std::lock_guard lock(g_continueMutex);
    return g_currentFile;
}

void setLogFileContinuedHandler(std::function<void()> handler) {
    std::lock_guard lock(g_continueMutex);
    g_continuedHandler = std::move(handler);
}

std::string continuedLogFilePath(const std::string& path, uint64_t sequence) {
    constexpr std::string_view extension = ".log";
    const std::string number = "." + std::to_string(sequence);
    if (path.ends_with(extension))
        return path.substr(0, path.size() - extension.size()) + number + std::string(extension);
    return path + number;
}

void setLogFileLimit(uint64_t limitBytes) {
    std::shared_ptr<boundedFileSink> file;
    {
        std::lock_guard lock(g_loggerMutex);
        file = g_fileSink;
    }
    if (file)
        file->setLimit(limitBytes);
    setStandardStreamsLimit(limitBytes);
}

uint64_t logFileDroppedLines() {
    std::shared_ptr<boundedFileSink> file;
    {
        std::lock_guard lock(g_loggerMutex);
        file = g_fileSink;
    }
    return file ? file->droppedLines() : 0;
}

bool processLoggerExists() {
    std::lock_guard lock(g_loggerMutex);
    return g_logger != nullptr;
}

int32_t processLoggerMaxSeverity() {
    return detail::g_maxSeverity.load(std::memory_order_relaxed);
}

void setProcessLoggerMaxSeverity(int32_t maxSeverity) {
    std::lock_guard lock(g_loggerMutex);
    if (g_logger)
        detail::g_maxSeverity.store(maxSeverity, std::memory_order_relaxed);
}

// The sink list of a live logger is read without a lock by logging threads,
// so a change builds a new logger and swaps it in.
static void replaceSinks(const std::function<void(std::vector<spdlog::sink_ptr>&)>& change) {
    std::lock_guard lock(g_loggerMutex);
    if (!g_logger)
        return;
    std::vector<spdlog::sink_ptr> sinks = g_logger->sinks();
    change(sinks);
    auto fresh = std::make_shared<spdlog::logger>(g_logger->name(), sinks.begin(), sinks.end());
    fresh->set_formatter(makeFormatter());
    fresh->set_level(spdlog::level::trace);
    fresh->flush_on(spdlog::level::warn);
    g_logger = std::move(fresh);
}

void addSink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    replaceSinks([&](std::vector<spdlog::sink_ptr>& sinks) {
        if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end())
            sinks.push_back(sink);
    });
}

void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    replaceSinks([&](std::vector<spdlog::sink_ptr>& sinks) {
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    });
}

void flush() {
    // The pipes first: they need no lock a stopped thread may hold.
    drainStandardStreams();
    std::lock_guard lock(g_loggerMutex);
    if (g_logger)
        g_logger->flush();
}

bool flushWithin(int waitMs) {
    drainStandardStreams();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock lock(g_loggerMutex, until);
    if (!lock.owns_lock())
        return false;
    const std::shared_ptr<boundedFileSink> file = g_fileSink;
    lock.unlock();
    // The file is written unbuffered: the other sinks keep nothing the end needs.
    return !file || file->flushBefore(until);
}

const void* currentRecordObject() {
    return t_recordObject;
}

recordBuilder::~recordBuilder() {
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard lock(g_loggerMutex);
        logger = g_logger;
    }
    if (!logger)
        return;
    t_recordObject = object_;
    try {
        logger->log(spdlog::source_loc{file_, static_cast<int>(line_), function_}, toSpdLevel(severity_),
                    spdlog::string_view_t(stream_.str()));
    } catch (...) {
        // A log statement never throws into the code that logs.
    }
    t_recordObject = nullptr;
}

bool currentRecordFromOutside() {
    return t_recordFromOutside;
}

outsideLines::outsideLines() : was_(t_recordFromOutside) {
    t_recordFromOutside = true;
}

outsideLines::~outsideLines() {
    t_recordFromOutside = was_;
}

} // namespace kvLog
