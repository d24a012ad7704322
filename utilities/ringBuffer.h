#pragma once
// Byte queue between a receive callback and the worker that parses the bytes,
// and the wake-up that lets such a worker sleep between batches.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kvUtils {

// Fixed-size circular byte buffer guarded by its own mutex. It never grows and
// never overwrites unread bytes: a write takes only what fits and says how much.
// Two slots are always kept free, so a buffer of `size` bytes stores at most
// size - 2 of them.
class ringBuffer {
public:
    explicit ringBuffer(uint32_t size);
    // The copy holds the same unread bytes and the same totals as the source.
    ringBuffer(const ringBuffer& other);
    ringBuffer& operator=(const ringBuffer&) = delete;
    ~ringBuffer();

    // Unread bytes. Without the lock the count may be stale, never out of range.
    uint32_t dataSize(bool lock) const;
    uint32_t available() const { return dataSize(true); }
    uint32_t freeSpace(bool lock) const;
    uint32_t freeSpace() const { return freeSpace(true); }

    // Appends up to n bytes; returns how many were taken (0 when full).
    uint32_t write(const char* src, uint32_t n);
    // Copies up to n unread bytes to dst; consume false leaves them unread (peek).
    uint32_t read(void* dst, uint32_t n, bool consume = true);
    // Drops up to n unread bytes; returns how many were dropped.
    uint32_t skip(uint32_t n);

    // Bytes ever taken by write / ever consumed by read or skip, since
    // construction or the last reset.
    uint64_t totalRead() const;
    uint64_t totalWritten() const;
    uint32_t capacity() const { return size_; }
    // Forgets every unread byte and both totals.
    void reset();

private:
    uint32_t usedUnlocked() const;
    uint32_t freeUnlocked() const;

    std::unique_ptr<char[]> buffer_;
    mutable std::mutex mutex_;
    // Atomic only so that the unlocked counts are well defined; every change
    // happens under the mutex.
    std::atomic<uint32_t> readPos_{0};
    std::atomic<uint32_t> writePos_{0};
    uint32_t size_;
    uint64_t totalWritten_ = 0;
    uint64_t totalRead_ = 0;
};

// Lets a worker sleep for a bounded time and be woken early by another thread.
class signalWaiter {
public:
    signalWaiter() = default;
    signalWaiter(const signalWaiter&) = delete;
    signalWaiter& operator=(const signalWaiter&) = delete;

    // Sleeps until notified or ms milliseconds have passed, whichever is first;
    // the caller cannot tell which. A notify sent while nobody waits here is
    // lost, so callers re-check their own state after every call.
    void waitFor(int ms);
    // Sleeps until a notify that comes after this call began. Always true.
    bool wait();
    void notify();

private:
    bool signal_ = false;
    std::condition_variable cv_;
    std::mutex mutex_;
};

} // namespace kvUtils
