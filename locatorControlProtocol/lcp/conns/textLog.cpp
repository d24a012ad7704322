#include "locatorControlProtocol/lcp/conns/textLog.h"

#include "logControl/processLogger.h"
#include "utilities/numberText.h"

KV_LOG_GROUP("lcpText", "LCP protocol text log", 4);

namespace lcp {

namespace {

const char* const levelWords[] = {"CRIT ", "ERROR", "WARN ", "INFO ", "TRACE", "FLOOD"};

thread_local const void* currentContext = nullptr;

const char* baseName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// The program's severities: 1 critical error .. 6 tracing.
int32_t programSeverity(int level) {
    return level + 1;
}

} // namespace

void setLogContext(const void* context) {
    currentContext = context;
}

const void* logContext() {
    return currentContext;
}

// ---- textLog ------------------------------------------------------------------

textLog& textLog::instance() {
    static textLog log;
    return log;
}

int textLog::addSink(textLogSink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sinks_.emplace_back(nextSinkId_, std::move(sink));
    return nextSinkId_++;
}

void textLog::removeSink(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(sinks_, [id](const auto& entry) { return entry.first == id; });
}

void textLog::write(int level, const std::ostringstream& line) {
    if (level > threshold())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The program's logger ends its records itself.
    std::string text = line.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    KVLOG(programSeverity(level)) << text;
    for (const auto& [id, sink] : sinks_)
        if (sink)
            sink(level, line);
}

// ---- textLogLine --------------------------------------------------------------

textLogLine::textLogLine(int level, const char* sourcePath, const char* function, int sourceLine)
    : level_(level) {
    if (level < logCrit || level > logFlood || !sourcePath || !function) {
        failed_ = true;
        return;
    }
    stream_ << levelWords[level] << " ";
    if (currentContext)
        stream_ << "(" << currentContext << ")";
    stream_ << " >> " << baseName(sourcePath) << "[" << kvUtils::integerText(sourceLine) << "]::" << function
            << ": ";
}

textLogLine::~textLogLine() {
    if (failed_)
        return;
    const std::string text = stream_.str();
    if (text.empty() || (text.back() != '\r' && text.back() != '\n'))
        stream_ << "\r\n";
    textLog::instance().write(level_, stream_);
}

bool textLogLine::enabled() const {
    return !failed_ && level_ <= textLog::instance().threshold();
}

std::string textLogLine::numberText(int64_t value, bool isSigned) {
    return isSigned ? kvUtils::integerText(value) : kvUtils::integerText(static_cast<uint64_t>(value));
}

textLogLine& textLogLine::operator<<(const char* text) {
    if (enabled() && text)
        stream_ << text;
    return *this;
}

textLogLine& textLogLine::operator<<(const std::string& text) {
    if (enabled())
        stream_ << text;
    return *this;
}

textLogLine& textLogLine::operator<<(char c) {
    if (enabled())
        stream_ << c;
    return *this;
}

textLogLine& textLogLine::operator<<(double value) {
    if (enabled())
        stream_ << kvUtils::shortestText(value);
    return *this;
}

} // namespace lcp
