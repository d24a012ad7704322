#include "logControl/boundedFileSink.h"

#include "logControl/processLogger.h"
#include "platform/fileSystem.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>

#include <thread>

namespace kvLog {

std::shared_ptr<boundedFileSink> boundedFileSink::open(const std::string& path, uint64_t limitBytes,
                                                       logClock_t clock) {
    const int fd = platform::openLogFile(path, false);
    if (fd < 0)
        return nullptr;
    return std::make_shared<boundedFileSink>(fd, limitBytes, std::move(clock));
}

// The count's lines are made while the sink's mutex is held (a record or one
// of the calls below), so they may use the sink's formatter.
boundedFileSink::boundedFileSink(int fd, uint64_t limitBytes, logClock_t clock)
    : file_(fd, limitBytes, [this](const std::string& text) { return countLine(text); }, std::move(clock)) {}

std::string boundedFileSink::countLine(const std::string& text) {
    const spdlog::details::log_msg msg(spdlog::source_loc{}, "kestrovin", spdlog::level::warn, text);
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    return std::string(formatted.data(), formatted.size());
}

void boundedFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    file_.write(std::string_view(formatted.data(), formatted.size()), currentRecordFromOutside());
}

void boundedFileSink::flush_() {
    // Written unbuffered: what is left is the count's minute.
    file_.tick();
}

bool boundedFileSink::flushBefore(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_, std::defer_lock);
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    flush_();
    return true;
}

void boundedFileSink::setLimit(uint64_t limitBytes) {
    std::lock_guard lock(mutex_);
    file_.setLimit(limitBytes);
}

uint64_t boundedFileSink::limit() {
    return file_.limit();
}

uint64_t boundedFileSink::droppedLines() {
    return file_.droppedLines() + file_.droppedOutsideLines();
}

void boundedFileSink::continueInNextFiles(boundedLogFile::nextFileOpener_t opener) {
    file_.continueInNextFiles(std::move(opener));
}

void boundedFileSink::tick() {
    std::lock_guard lock(mutex_);
    file_.tick();
}

void boundedFileSink::finish() {
    std::lock_guard lock(mutex_);
    file_.finish();
}

} // namespace kvLog
