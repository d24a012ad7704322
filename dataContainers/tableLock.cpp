#include "dataContainers/tableLock.h"

#include "dataContainers/telemetryDataClass.h"

#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace meteoSession {

tableLock::tableLock(telemetryDataClass& table, access_t access) : table_(&table), access_(access) {
    if (table.writerThread_.load() == std::this_thread::get_id())
        throw std::logic_error("telemetry table locked again by the thread that holds it for writing");
    if (access == access_t::write) {
        exclusive_ = std::unique_lock(table.dataMutex_);
        table.writerThread_.store(std::this_thread::get_id());
        table.ownRowsForWriting();
        return;
    }
    // std::shared_mutex reports busy and deadlock through system_error; a busy
    // mutex is retried, a deadlock goes to the caller.
    for (;;) {
        try {
            shared_ = std::shared_lock(table.dataMutex_);
            return;
        } catch (const std::system_error& e) {
            if (e.code() != std::errc::resource_unavailable_try_again &&
                e.code() != std::errc::device_or_resource_busy)
                throw;
        }
    }
}

tableLock::tableLock(tableLock&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)), access_(other.access_), shared_(std::move(other.shared_)),
      exclusive_(std::move(other.exclusive_)) {}

tableLock::~tableLock() {
    release();
}

bool tableLock::grants(const telemetryDataClass& table, access_t access) const {
    if (table_ != &table)
        return false;
    if (exclusive_.owns_lock())
        return true;
    return access == access_t::read && shared_.owns_lock();
}

void tableLock::release() {
    if (!table_)
        return;
    telemetryDataClass* table = std::exchange(table_, nullptr);
    if (shared_.owns_lock()) {
        shared_.unlock();
        return;
    }
    if (!exclusive_.owns_lock())
        return;
    const bool changed = std::exchange(table->changedInSection_, false);
    table->writerThread_.store(std::thread::id());
    exclusive_.unlock();
    if (changed)
        table->announceChange();
}

tableSection::tableSection(telemetryDataClass& table, const tableLock* held, tableLock::access_t access)
    : held_(held) {
    if (held) {
        if (!held->grants(table, access))
            throw std::logic_error("telemetry table token of another table or without the access needed");
        return;
    }
    own_.emplace(access == tableLock::access_t::write ? table.lockWrite() : table.lockRead());
}

tableSection::tableSection(const telemetryDataClass& table, const tableLock* held) : held_(held) {
    if (held) {
        if (!held->grants(table, tableLock::access_t::read))
            throw std::logic_error("telemetry table token of another table");
        return;
    }
    own_.emplace(table.lockRead());
}

} // namespace meteoSession
