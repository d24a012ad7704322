#pragma once
// Keeps the newest log records in memory for the live log view. A sink of
// the process logger; costs one flag test per record while switched off.
#include "logControl/processLogger.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <spdlog/sinks/sink.h>
#include <vector>

class ramLogger : public spdlog::sinks::sink {
public:
    ramLogger() = default;
    ~ramLogger() override = default;

    // Appender entry: keeps a copy of the record while collecting is on.
    void write(const kvLog::logRecord_t& record);

    void setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
    bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }

    // The records the caller has not seen yet, by its counter of records
    // written; false (output and counter untouched) when there are none.
    bool getNewRecords(std::vector<kvLog::logRecord_t>& out, uint64_t& counter);

    size_t maxRecords() const { return maxRecords_; }
    uint64_t totalWritten() const;

    // spdlog sink interface
    void log(const spdlog::details::log_msg& msg) override;
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    const size_t maxRecords_ = 100;
    std::atomic<bool> enabled_{false};
    mutable std::mutex mutex_;
    std::deque<kvLog::logRecord_t> records_;
    uint64_t totalWritten_ = 0;
};
