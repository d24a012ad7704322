#include "logControl/ramLogger.h"

#include <spdlog/details/log_msg.h>

namespace {

int32_t fromSpdLevel(spdlog::level::level_enum level) {
    switch (level) {
    case spdlog::level::critical:
        return kvLog::fatal;
    case spdlog::level::err:
        return kvLog::error;
    case spdlog::level::warn:
        return kvLog::warning;
    case spdlog::level::info:
        return kvLog::info;
    case spdlog::level::debug:
        return kvLog::debug;
    case spdlog::level::trace:
        return kvLog::verbose;
    default:
        return kvLog::none;
    }
}

} // namespace

void ramLogger::write(const kvLog::logRecord_t& record) {
    if (!enabled_.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(mutex_);
    records_.push_back(record);
    while (records_.size() > maxRecords_)
        records_.pop_front();
    ++totalWritten_;
}

void ramLogger::log(const spdlog::details::log_msg& msg) {
    if (!enabled_.load(std::memory_order_relaxed))
        return;
    kvLog::logRecord_t r;
    r.time = msg.time;
    r.severity = fromSpdLevel(msg.level);
    r.threadId = msg.thread_id;
    r.object = kvLog::currentRecordObject();
    r.line = msg.source.line > 0 ? static_cast<uint32_t>(msg.source.line) : 0;
    if (msg.source.funcname)
        r.function = msg.source.funcname;
    if (msg.source.filename)
        r.file = msg.source.filename;
    r.message.assign(msg.payload.data(), msg.payload.size());
    write(r);
}

bool ramLogger::getNewRecords(std::vector<kvLog::logRecord_t>& out, uint64_t& counter) {
    std::lock_guard lock(mutex_);
    if (records_.empty())
        return false;
    uint64_t fresh = totalWritten_ - counter; // a counter from elsewhere wraps and yields everything
    size_t take;
    if (fresh > records_.size())
        take = records_.size();
    else if (fresh == 0)
        return false;
    else
        take = static_cast<size_t>(fresh);
    out.clear();
    out.insert(out.end(), records_.end() - static_cast<std::ptrdiff_t>(take), records_.end());
    counter = totalWritten_;
    return true;
}

uint64_t ramLogger::totalWritten() const {
    std::lock_guard lock(mutex_);
    return totalWritten_;
}
