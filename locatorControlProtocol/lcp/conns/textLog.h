#pragma once
// The protocol library's own text log: the station connection, its parameter
// set and the locator-side session write their diagnostic lines here. A line
// names its level, source file, line and function, then the message:
//
//   ERROR  >> connectedClient.cpp[120]::parseInputPacket: stream error ...\r\n
//
// The log keeps its own threshold (logError at start) and line format, and
// hands every finished line to the program's logger (log group "lcpText"),
// which owns the files and the console, and to the registered sinks. Nothing
// asks for a file of its own, so it keeps none.
#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace lcp {

enum logLevel_t : int {
    logCrit = 0,
    logError = 1,
    logWarn = 2,
    logInfo = 3,
    logTrace = 4,
    logFlood = 5,
};

using textLogSink = std::function<void(int level, const std::ostringstream& line)>;

class textLog {
public:
    static textLog& instance();

    // Writes one finished line when its level is within the threshold.
    void write(int level, const std::ostringstream& line);

    int threshold() const { return threshold_.load(std::memory_order_relaxed); }
    void setThreshold(int level) { threshold_.store(level, std::memory_order_relaxed); }
    // Returns an id for removeSink.
    int addSink(textLogSink sink);
    void removeSink(int id);

private:
    textLog() = default;

    std::atomic<int> threshold_{logError};
    std::mutex mutex_;
    std::vector<std::pair<int, textLogSink>> sinks_;
    int nextSinkId_ = 1;
};

// One line being built on the caller's stack; written when it goes out of
// scope. Message pieces are formatted only when the level is within the
// threshold; numbers through the locale-free number text.
class textLogLine {
public:
    textLogLine(int level, const char* sourcePath, const char* function, int sourceLine);
    ~textLogLine();
    textLogLine(const textLogLine&) = delete;
    textLogLine& operator=(const textLogLine&) = delete;

    textLogLine& operator<<(const char* text);
    textLogLine& operator<<(const std::string& text);
    textLogLine& operator<<(char c);
    textLogLine& operator<<(std::integral auto value) {
        if (enabled())
            stream_ << numberText(static_cast<int64_t>(value), std::is_signed_v<decltype(value)>);
        return *this;
    }
    textLogLine& operator<<(double value);

private:
    bool enabled() const;
    static std::string numberText(int64_t value, bool isSigned);

    int level_;
    bool failed_ = false;
    std::ostringstream stream_;
};

// A per-thread value printed in the prefix of every line the thread writes;
// null (not printed) unless set.
void setLogContext(const void* context);
const void* logContext();

} // namespace lcp

// The usual way to write a line: LCP_TEXT_LOG(lcp::logError) << "text " << n;
#define LCP_TEXT_LOG(level) ::lcp::textLogLine((level), __FILE__, __func__, __LINE__)
