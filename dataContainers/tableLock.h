#pragma once
// A held lock of a telemetry table, as a value: having a token proves that its
// owner holds the table's reader or writer lock. Operations that may run
// inside a caller's locked section take `const tableLock* held`: a token means
// "run under my lock", noLockHeld means "take the lock yourself".
//
// Whatever changes under a writer token is announced (change counter, data
// changed flag, worker wake-up) once, when the token gives the lock back, so no
// reader is told of a change before it is complete. The table's mutex is not
// recursive: a thread that asks for a second lock of a table it already holds
// for writing gets std::logic_error instead of a deadlock.
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace meteoSession {

class telemetryDataClass;

class tableLock {
public:
    enum class access_t { read, write };

    tableLock(tableLock&& other) noexcept;
    tableLock(const tableLock&) = delete;
    tableLock& operator=(const tableLock&) = delete;
    tableLock& operator=(tableLock&&) = delete;
    // Gives the lock back, then announces what changed under it.
    ~tableLock();

    bool writes() const { return access_ == access_t::write; }
    // True while this token holds table's lock for at least the given access.
    bool grants(const telemetryDataClass& table, access_t access) const;
    // Ends the section before the token goes out of scope.
    void release();

private:
    friend class telemetryDataClass;
    tableLock(telemetryDataClass& table, access_t access);

    telemetryDataClass* table_ = nullptr;
    access_t access_ = access_t::read;
    std::shared_lock<std::shared_mutex> shared_;
    std::unique_lock<std::shared_mutex> exclusive_;
};

// The held argument of a caller that holds no lock of the table.
inline constexpr const tableLock* noLockHeld = nullptr;

// The caller's token when it gave one, else a lock taken here for the span of
// one operation. A token of another table, or a reader token where writing is
// needed, is a programming error: std::logic_error.
class tableSection {
public:
    tableSection(telemetryDataClass& table, const tableLock* held, tableLock::access_t access);
    // Reading only.
    tableSection(const telemetryDataClass& table, const tableLock* held);
    tableSection(const tableSection&) = delete;
    tableSection& operator=(const tableSection&) = delete;

    const tableLock& lock() const { return held_ ? *held_ : *own_; }

private:
    const tableLock* held_ = nullptr;
    std::optional<tableLock> own_;
};

} // namespace meteoSession
