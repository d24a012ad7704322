/*
 * Moves bytes through a fixed circular buffer and lets threads sleep until another wakes them.
 * write advances writePos_, read and skip advance readPos_, each under the buffer's mutex; the
 * unread bytes run from readPos_ up to writePos_, past the end and on from the front when needed.
 * Equal positions mean empty, and totalWritten_ minus totalRead_ is the unread count. signalWaiter
 * is independent of the buffer: write wakes nobody, so notify is a separate call.
 */
#include "utilities/ringBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kvUtils {

// A buffer that cannot be allocated throws std::bad_alloc: there is no object.
ringBuffer::ringBuffer(uint32_t size) : buffer_(new char[size]), size_(size) {}

// size_ is read before the lock because no method changes it. The whole buffer is copied along
// with the positions, so unread bytes that wrap over the end stay in order.
ringBuffer::ringBuffer(const ringBuffer& other) : buffer_(new char[other.size_]), size_(other.size_) {
    std::lock_guard<std::mutex> guard(other.mutex_);
    if (size_ > 0)
        std::memcpy(buffer_.get(), other.buffer_.get(), size_);
    readPos_.store(other.readPos_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    writePos_.store(other.writePos_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    totalWritten_ = other.totalWritten_;
    totalRead_ = other.totalRead_;
}

ringBuffer::~ringBuffer() = default;

// Methods that already hold mutex_ call this instead of dataSize(true), since a std::mutex must
// not be locked twice by one thread. With size_ 10, readPos_ 8 and writePos_ 3 the count is 3 + 10
// - 8 = 5.
uint32_t ringBuffer::usedUnlocked() const {
    uint32_t r = readPos_.load(std::memory_order_relaxed);
    uint32_t w = writePos_.load(std::memory_order_relaxed);
    uint64_t used = w >= r ? uint64_t(w) - r : uint64_t(w) + size_ - r;
    // An unlocked reader may see the two positions from different moments.
    return static_cast<uint32_t>(std::min<uint64_t>(used, size_));
}

// With size_ 10 and 5 bytes used, 3 are free. The reserve keeps writePos_ from catching up with
// readPos_, which would make a full buffer look empty.
uint32_t ringBuffer::freeUnlocked() const {
    uint32_t left = size_ - usedUnlocked();
    return left >= 2 ? left - 2 : 0;
}

uint32_t ringBuffer::dataSize(bool lock) const {
    if (!lock)
        return usedUnlocked();
    std::lock_guard<std::mutex> guard(mutex_);
    return usedUnlocked();
}

uint32_t ringBuffer::freeSpace(bool lock) const {
    if (!lock)
        return freeUnlocked();
    std::lock_guard<std::mutex> guard(mutex_);
    return freeUnlocked();
}

uint32_t ringBuffer::write(const char* src, uint32_t n) {
    std::lock_guard<std::mutex> guard(mutex_);
    uint32_t taken = std::min(n, freeUnlocked());
    if (taken == 0)
        return 0;
    uint32_t w = writePos_.load(std::memory_order_relaxed);
    // The 64-bit sum cannot wrap for very large buffers. A block ending exactly at size_ takes the
    // else branch, where the second copy is 0 bytes and w becomes 0. With size_ 10, w 7 and taken
    // 5, three bytes go to the end, two to the front, and w becomes 2.
    if (uint64_t(w) + taken < size_) {
        std::memcpy(buffer_.get() + w, src, taken);
        w += taken;
    } else {
        uint32_t first = size_ - w;
        std::memcpy(buffer_.get() + w, src, first);
        std::memcpy(buffer_.get(), src + first, taken - first);
        w = taken - first;
    }
    writePos_.store(w, std::memory_order_relaxed);
    totalWritten_ += taken;
    return taken;
}

uint32_t ringBuffer::read(void* dst, uint32_t n, bool consume) {
    std::lock_guard<std::mutex> guard(mutex_);
    uint32_t copied = std::min(n, usedUnlocked());
    if (copied == 0)
        return 0;
    char* out = static_cast<char*>(dst);
    uint32_t r = readPos_.load(std::memory_order_relaxed);
    if (uint64_t(r) + copied < size_) {
        std::memcpy(out, buffer_.get() + r, copied);
        r += copied;
    } else {
        uint32_t first = size_ - r;
        std::memcpy(out, buffer_.get() + r, first);
        std::memcpy(out + first, buffer_.get(), copied - first);
        r = copied - first;
    }
    // A peek leaves the position and the total alone, so the next read returns the same bytes
    // again.
    if (consume) {
        readPos_.store(r, std::memory_order_relaxed);
        totalRead_ += copied;
    }
    return copied;
}

uint32_t ringBuffer::skip(uint32_t n) {
    std::lock_guard<std::mutex> guard(mutex_);
    uint32_t dropped = std::min(n, usedUnlocked());
    // Nothing to drop also covers the empty zero-size buffer (no modulo by 0).
    if (dropped == 0)
        return 0;
    totalRead_ += dropped;
    readPos_.store(
        static_cast<uint32_t>((uint64_t(readPos_.load(std::memory_order_relaxed)) + dropped) % size_),
        std::memory_order_relaxed);
    return dropped;
}

uint64_t ringBuffer::totalRead() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return totalRead_;
}

uint64_t ringBuffer::totalWritten() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return totalWritten_;
}

void ringBuffer::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    readPos_.store(0, std::memory_order_relaxed);
    writePos_.store(0, std::memory_order_relaxed);
    totalWritten_ = 0;
    totalRead_ = 0;
}

// No condition is checked, so a spurious wake-up also ends the sleep. A negative ms counts as 0.
void signalWaiter::waitFor(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Measured on the steady clock: a wall-clock step must not stretch the sleep.
    cv_.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)));
}

bool signalWaiter::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Cleared first so that an earlier notify does not count; the predicate below sends a spurious
    // wake-up back to sleep.
    signal_ = false;
    cv_.wait(lock, [this] { return signal_; });
    return true;
}

void signalWaiter::notify() {
    {
        // Setting the flag under the mutex keeps it from falling between a waiter's check and its
        // sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> guard(mutex_);
        signal_ = true;
    }
    // All waiters: a timed waiter must not swallow the wake-up of one in wait().
    cv_.notify_all();
}

} // namespace kvUtils
