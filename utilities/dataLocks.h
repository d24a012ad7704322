#pragma once
// A data lock protects a range of a session's telemetry records (by index)
// from later processing. Locks are kept by the telemetry table and stored in
// the native sounding data file.
#include "utilities/trString.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kvBaseTypes {

class dataLock_t {
public:
    enum : int32_t {
        lockToPoint = 0,         // every index up to and including the last index
        lockFromPointToPoint = 1 // first index to last index, both included
    };
    // Targets used by the program; locks merge only within one target.
    enum : int32_t { targetOperator = 0, targetReport = 1 };

    static constexpr uint32_t maxStringBytes = 0x80000;
    static constexpr size_t reservedSize = 16;
    using reservedBytes_t = std::array<uint8_t, reservedSize>;

    int32_t lockType() const { return lockType_; }
    void setLockType(int32_t type) { lockType_ = type; }
    int32_t lockTarget() const { return lockTarget_; }
    void setLockTarget(int32_t target) { lockTarget_ = target; }
    int32_t fromIndex() const { return fromIndex_; }
    void setFromIndex(int32_t index) { fromIndex_ = index; }
    int32_t toIndex() const { return toIndex_; }
    void setToIndex(int32_t index) { toIndex_ = index; }
    const dt::trString& description() const { return description_; }
    void setDescription(const dt::trString& description) { description_ = description; }
    const std::string& comment() const { return comment_; }
    void setComment(const std::string& comment) { comment_ = comment; }
    bool removeExtra() const { return removeExtra_; }
    void setRemoveExtra(bool removeExtra) { removeExtra_ = removeExtra; }
    // No meaning here; carried unchanged through copies and the binary form.
    const reservedBytes_t& reserved() const { return reserved_; }
    void setReserved(const reservedBytes_t& reserved) { reserved_ = reserved; }

    // True when this lock covers the record index. Types other than the two
    // known ones cover nothing.
    bool covers(int64_t index) const;

    // Writes the binary form; returns the bytes written. Strings longer than
    // maxStringBytes are cut.
    uint32_t writeTo(std::ostream& out) const;
    // Reads one binary form; returns the bytes accepted. A wrong marker or a
    // short stream shows as a count that does not match what the caller
    // expected; nothing is thrown.
    uint32_t readFrom(std::istream& in);
    // Reads one binary form of at most available bytes. False on a wrong
    // marker, a short stream or a length reaching past available, which is
    // checked before anything is allocated. consumed receives the bytes read.
    bool readFrom(std::istream& in, uint32_t available, uint32_t& consumed);

    bool operator==(const dataLock_t&) const = default;

private:
    dt::trString description_;
    std::string comment_;
    int32_t fromIndex_ = 0;
    int32_t toIndex_ = 0;
    int32_t lockType_ = lockToPoint;
    int32_t lockTarget_ = targetOperator;
    reservedBytes_t reserved_{};
    bool removeExtra_ = false;
};

// True when any lock of the list covers the index.
bool isIndexLocked(const std::vector<dataLock_t>& locks, int64_t index);

// Adds a lock to a list, merging it into the existing locks of the same type
// and target:
// - "to point": the existing lock takes the new one's content when the new last
//   index is higher; the new lock is never added on its own;
// - "from point to point": an existing range that the new one overlaps or
//   touches grows to the new bound on the side where the new range reaches
//   further; a new range inside an existing one adds nothing. A range that
//   touches no existing one, or that reaches past both ends of each one it
//   touches, is appended.
// Returns true when the lock was merged, false when it was appended.
bool mergeDataLock(std::vector<dataLock_t>& locks, const dataLock_t& lock);

} // namespace kvBaseTypes
