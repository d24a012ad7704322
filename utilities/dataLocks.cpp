#include "utilities/dataLocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

namespace kvBaseTypes {

namespace {

constexpr char lockMarker = 'q';
constexpr size_t fixedBlockSize = 32; // four int32 and the reserved bytes

void putUint32(std::ostream& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.write(b, 4);
}

uint32_t getUint32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint32_t putString(std::ostream& out, const std::string& s) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(s.size(), dataLock_t::maxStringBytes));
    putUint32(out, n);
    out.write(s.data(), n);
    return 4 + n;
}

// Reads one length-prefixed string into s; count (never above available)
// grows by the bytes read.
bool getString(std::istream& in, std::string& s, uint32_t& count, uint32_t available) {
    const uint32_t left = available - count;
    if (left < 4)
        return false;
    uint8_t lengthBytes[4];
    in.read(reinterpret_cast<char*>(lengthBytes), 4);
    if (!in)
        return false;
    const uint32_t n = getUint32(lengthBytes);
    // Never trust a length beyond what the writer can produce or the bytes
    // left can hold; the stream is out of step from here on, so nothing more
    // is read.
    if (n > dataLock_t::maxStringBytes || n > left - 4)
        return false;
    std::string value(n, '\0');
    in.read(value.data(), n);
    if (static_cast<uint32_t>(in.gcount()) != n) {
        // Only what really was there counts, so the caller sees the shortfall.
        count += 4 + static_cast<uint32_t>(in.gcount());
        return false;
    }
    s = std::move(value);
    count += 4 + n;
    return true;
}

} // namespace

bool dataLock_t::covers(int64_t index) const {
    switch (lockType_) {
    case lockToPoint:
        return index <= toIndex_;
    case lockFromPointToPoint:
        return fromIndex_ <= index && index <= toIndex_;
    default:
        return false;
    }
}

uint32_t dataLock_t::writeTo(std::ostream& out) const {
    uint8_t block[1 + fixedBlockSize];
    block[0] = static_cast<uint8_t>(lockMarker);
    const int32_t ints[4] = {fromIndex_, toIndex_, lockType_, lockTarget_};
    for (int i = 0; i < 4; ++i) {
        const auto v = static_cast<uint32_t>(ints[i]);
        for (int b = 0; b < 4; ++b)
            block[1 + 4 * i + b] = static_cast<uint8_t>((v >> (8 * b)) & 0xFF);
    }
    std::memcpy(block + 17, reserved_.data(), reservedSize);
    out.write(reinterpret_cast<const char*>(block), sizeof(block));
    uint32_t count = sizeof(block);
    count += putString(out, comment_);
    count += putString(out, description_.context);
    count += putString(out, description_.text);
    return count;
}

uint32_t dataLock_t::readFrom(std::istream& in) {
    uint32_t consumed = 0;
    readFrom(in, UINT32_MAX, consumed);
    return consumed;
}

bool dataLock_t::readFrom(std::istream& in, uint32_t available, uint32_t& consumed) {
    consumed = 0;
    if (available < 1 + fixedBlockSize)
        return false;
    char marker = 0;
    consumed = 1;
    if (!in.get(marker) || marker != lockMarker)
        return false;
    uint8_t block[fixedBlockSize];
    in.read(reinterpret_cast<char*>(block), fixedBlockSize);
    consumed += static_cast<uint32_t>(in.gcount());
    // A cut block leaves the lock as it was.
    if (consumed != 1 + fixedBlockSize)
        return false;
    fromIndex_ = static_cast<int32_t>(getUint32(block));
    toIndex_ = static_cast<int32_t>(getUint32(block + 4));
    lockType_ = static_cast<int32_t>(getUint32(block + 8));
    lockTarget_ = static_cast<int32_t>(getUint32(block + 12));
    std::memcpy(reserved_.data(), block + 16, reservedSize);
    return getString(in, comment_, consumed, available) &&
           getString(in, description_.context, consumed, available) &&
           getString(in, description_.text, consumed, available);
}

bool isIndexLocked(const std::vector<dataLock_t>& locks, int64_t index) {
    return std::any_of(locks.begin(), locks.end(), [index](const dataLock_t& l) { return l.covers(index); });
}

bool mergeDataLock(std::vector<dataLock_t>& locks, const dataLock_t& lock) {
    bool merged = false;
    const int64_t first = lock.fromIndex();
    const int64_t last = lock.toIndex();
    for (dataLock_t& existing : locks) {
        if (existing.lockType() != lock.lockType() || existing.lockTarget() != lock.lockTarget())
            continue;
        if (lock.lockType() == dataLock_t::lockToPoint) {
            if (last > existing.toIndex())
                existing = lock;
            merged = true;
        } else if (lock.lockType() == dataLock_t::lockFromPointToPoint) {
            const int64_t eFirst = existing.fromIndex();
            const int64_t eLast = existing.toIndex();
            // Joining ranges across a gap would lock records nobody chose.
            const bool touches = first <= eLast + 1 && last + 1 >= eFirst;
            if (!touches)
                continue;
            if (first >= eFirst && last <= eLast) {
                merged = true;
            } else if (first >= eFirst) {
                existing.setToIndex(lock.toIndex());
                merged = true;
            } else if (last <= eLast) {
                existing.setFromIndex(lock.fromIndex());
                merged = true;
            }
            // Reaching past both ends: this one stays as it is.
        }
    }
    if (!merged)
        locks.push_back(lock);
    return merged;
}

} // namespace kvBaseTypes
