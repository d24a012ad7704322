/*
 * Moves bytes between a protocol object and its transport through two rings, one for each
 * direction. write() and pushInput() append to a ring and then fire the hook that tells the other
 * side; read() and readOutput() copy, peek at or drop what waits there. Within a ring the writer
 * stores only writePos_ and the reader only readPos_, and each loads the other's position with
 * acquire ordering before it touches the bytes. The writer also gives passed pages back to the
 * system, before its own copy.
 */
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"

#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include "platform/memoryPages.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace lcp {

// ---- ioAdapter ----------------------------------------------------------------

size_t ioAdapter::write(const uint8_t*, size_t) {
    // The hook fires although nothing was kept, and the 0 also answers a query for free room.
    notifyOutputReady();
    return 0;
}

size_t ioAdapter::read(uint8_t*, size_t, bool) {
    return 0;
}

size_t ioAdapter::pushInput(const uint8_t*, size_t) {
    notifyInputReady();
    return 0;
}

size_t ioAdapter::readOutput(uint8_t*, size_t, bool) {
    return 0;
}

// ---- byteFifo -----------------------------------------------------------------

byteFifo::byteFifo(size_t capacity, bool lockWriters, bool lockReaders)
    // new[] without an initialiser leaves the bytes unwritten.
    : storage_(capacity ? new uint8_t[capacity] : nullptr), capacity_(capacity), lockWriters_(lockWriters),
      lockReaders_(lockReaders) {}

size_t byteFifo::usedBetween(size_t readPos, size_t writePos) const {
    // Past the wrap the capacity is added: with capacity 10, readPos 8 and writePos 3, 3 + 10 - 8
    // = 5 bytes wait. Equal positions mean an empty ring.
    return writePos >= readPos ? writePos - readPos : writePos + capacity_ - readPos;
}

size_t byteFifo::used() const {
    return usedBetween(readPos_.load(std::memory_order_acquire), writePos_.load(std::memory_order_acquire));
}

size_t byteFifo::freeSpace() const {
    const size_t waiting = used();
    // Two bytes stay unused, so a full ring cannot end up with equal positions and look empty. The
    // comparison comes first because the unsigned subtraction would wrap for a capacity below 2.
    return capacity_ >= waiting + 2 ? capacity_ - waiting - 2 : 0;
}

void byteFifo::releasePassed(size_t readPos, size_t writePos) {
    const size_t passed = usedBetween(resident_, readPos);
    if (passed < releaseStep)
        return;
    // Never into what waits to be read: when the ring is nearly full the
    // passed bytes lie partly where the writer has written them again.
    const size_t free = capacity_ - usedBetween(readPos, writePos);
    const size_t length = std::min(passed, free);
    const size_t from = (readPos + capacity_ - length) % capacity_;
    // The passed stretch may wrap: with capacity 100000, readPos 30000 and length 70000, from is
    // 60000, so 60000 to the end and 0 to 30000 are released separately.
    if (from < readPos) {
        platform::releasePages(storage_.get() + from, length);
    } else {
        platform::releasePages(storage_.get() + from, capacity_ - from);
        platform::releasePages(storage_.get(), readPos);
    }
    // The page that readPos lies in was kept: the next release starts there.
    const auto page = uintptr_t(platform::pageSize());
    const uintptr_t at = uintptr_t(storage_.get() + readPos);
    const uintptr_t pageStart = at - at % page;
    // The storage need not start on a page boundary, so the page start can lie before it; the
    // index is then 0.
    resident_ = pageStart > uintptr_t(storage_.get()) ? size_t(pageStart - uintptr_t(storage_.get())) : 0;
}

size_t byteFifo::push(const uint8_t* data, size_t length) {
    std::unique_lock<std::mutex> lock(writerMutex_, std::defer_lock);
    if (lockWriters_)
        lock.lock();
    const size_t writePos = writePos_.load(std::memory_order_relaxed);
    const size_t readPos = readPos_.load(std::memory_order_acquire);
    if (length)
        releasePassed(readPos, writePos);
    const size_t waiting = usedBetween(readPos, writePos);
    const size_t n = std::min(length, capacity_ >= waiting + 2 ? capacity_ - waiting - 2 : 0);
    // Leaving here also keeps a ring of capacity 0 away from the modulo below.
    if (n == 0)
        return 0;
    // With capacity 10, writePos 8 and n 5, two bytes go to the end and three to the front, and
    // writePos_ becomes 3.
    const size_t first = std::min(n, capacity_ - writePos);
    std::memcpy(storage_.get() + writePos, data, first);
    if (n > first)
        std::memcpy(storage_.get(), data + first, n - first);
    writePos_.store((writePos + n) % capacity_, std::memory_order_seq_cst);
    return n;
}

size_t byteFifo::pop(uint8_t* destination, size_t length, bool consume) {
    std::unique_lock<std::mutex> lock(readerMutex_, std::defer_lock);
    if (lockReaders_)
        lock.lock();
    const size_t readPos = readPos_.load(std::memory_order_relaxed);
    const size_t n = std::min(length, usedBetween(readPos, writePos_.load(std::memory_order_acquire)));
    if (n == 0)
        return 0;
    const size_t first = std::min(n, capacity_ - readPos);
    std::memcpy(destination, storage_.get() + readPos, first);
    if (n > first)
        std::memcpy(destination + first, storage_.get(), n - first);
    // Without consume the position stays, so the next call returns the same bytes again.
    if (consume)
        readPos_.store((readPos + n) % capacity_, std::memory_order_seq_cst);
    return n;
}

size_t byteFifo::drop(size_t count) {
    const size_t readPos = readPos_.load(std::memory_order_relaxed);
    const size_t k = std::min(count, usedBetween(readPos, writePos_.load(std::memory_order_acquire)));
    if (k)
        readPos_.store((readPos + k) % capacity_, std::memory_order_seq_cst);
    return k;
}

// ---- fifoBasedIoAdapter -------------------------------------------------------

fifoBasedIoAdapter::fifoBasedIoAdapter(size_t capacity)
    : send_(capacity, true, false), receive_(capacity, false, true) {}

size_t fifoBasedIoAdapter::serve(byteFifo& fifo, uint8_t* destination, size_t length, bool consume) {
    if (destination)
        return fifo.pop(destination, length, consume);
    return consume ? fifo.drop(length) : fifo.used();
}

size_t fifoBasedIoAdapter::write(const uint8_t* data, size_t length) {
    if (!data)
        return send_.freeSpace();
    const size_t n = send_.push(data, length);
    // Fires even when the ring took only part of the bytes or none; the caller learns that from
    // the returned count.
    notifyOutputReady();
    return n;
}

size_t fifoBasedIoAdapter::read(uint8_t* destination, size_t length, bool consume) {
    return serve(receive_, destination, length, consume);
}

size_t fifoBasedIoAdapter::pushInput(const uint8_t* data, size_t length) {
    if (!data)
        return receive_.freeSpace();
    const size_t n = receive_.push(data, length);
    notifyInputReady();
    return n;
}

size_t fifoBasedIoAdapter::readOutput(uint8_t* destination, size_t length, bool consume) {
    return serve(send_, destination, length, consume);
}

void fifoBasedIoAdapter::reset() {
    // drop() cuts the count to what waits. Only the read positions move, and no hook fires.
    send_.drop(INT_MAX);
    receive_.drop(INT_MAX);
}

void fifoBasedIoAdapter::setLogHook(messageHandler_t handler) {
    std::lock_guard<std::mutex> lock(handlerMutex_);
    handler_ = std::move(handler);
}

void fifoBasedIoAdapter::logBytes(std::string line, const uint8_t* data, size_t length) {
    messageHandler_t handler;
    {
        std::lock_guard<std::mutex> lock(handlerMutex_);
        // Called through a copy after the lock is released, so a handler may itself call
        // setLogHook() without a deadlock.
        handler = handler_;
    }
    if (!handler)
        return;
    line += " >> ";
    if (data && length) {
        line += "(" + kvUtils::integerText(length) + " bytes):";
        for (size_t i = 0; i < length; ++i)
            line += " " + kvUtils::hexDump(data + i, 1);
    }
    handler(5, line);
}

} // namespace lcp
