#pragma once
// I/O adapters decouple a protocol object from its byte transport. The
// protocol side writes bytes to send and reads received bytes; the transport
// side pushes received bytes in and reads the bytes to send. Two hooks tell
// each side that the other has put something in. Nothing here blocks: a side
// that finds less room than it needs is told by the returned count.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lcp {

// The interface, usable as it stands: it keeps no bytes.
//
// Conventions of all adapters: write / pushInput with null data queue nothing
// and return the free room of that direction. read / readOutput with a
// destination copy up to length bytes (removing them when consume is true);
// with a null destination and consume they drop up to length bytes; with a
// null destination without consume they return the bytes waiting.
class ioAdapter {
public:
    ioAdapter() = default;
    virtual ~ioAdapter() = default;
    ioAdapter(const ioAdapter&) = delete;
    ioAdapter& operator=(const ioAdapter&) = delete;

    virtual size_t write(const uint8_t* data, size_t length);
    virtual size_t read(uint8_t* destination, size_t length, bool consume);
    virtual size_t pushInput(const uint8_t* data, size_t length);
    virtual size_t readOutput(uint8_t* destination, size_t length, bool consume);
    virtual void reset() {}

    // Installed before the threads that fire them start.
    void setInputReadyHook(std::function<void()> hook) { inputReady_ = std::move(hook); }
    void setOutputReadyHook(std::function<void()> hook) { outputReady_ = std::move(hook); }
    void notifyInputReady() {
        if (inputReady_)
            inputReady_();
    }
    void notifyOutputReady() {
        if (outputReady_)
            outputReady_();
    }

private:
    std::function<void()> inputReady_;
    std::function<void()> outputReady_;
};

// A ring buffer that holds at most capacity - 2 bytes. One producer moves the
// write position and one consumer the read position, each after its copy with
// release ordering, so the other side never sees a position before the bytes
// it covers. Writers (or copying readers) may be serialised by a mutex.
//
// The storage is allocated without being written: pages that no byte ever
// reaches cost no memory. The writer hands the pages that the reader has
// passed back to the system (64 KB or more at a time, before it writes), so
// that a ring which carries a long stream keeps only about what waits in it
// resident, not every page it has ever gone through.
class byteFifo {
public:
    static constexpr size_t releaseStep = 64 * 1024;

    byteFifo(size_t capacity, bool lockWriters, bool lockReaders);
    byteFifo(const byteFifo&) = delete;
    byteFifo& operator=(const byteFifo&) = delete;

    size_t capacity() const { return capacity_; }
    size_t used() const;
    size_t freeSpace() const;
    size_t push(const uint8_t* data, size_t length);
    size_t pop(uint8_t* destination, size_t length, bool consume);
    // Moves the read position only; takes no lock.
    size_t drop(size_t count);

private:
    size_t usedBetween(size_t readPos, size_t writePos) const;
    // The writer's part: the passed pages behind readPos, at most the free
    // region (which only the writer touches).
    void releasePassed(size_t readPos, size_t writePos);

    std::unique_ptr<uint8_t[]> storage_;
    size_t capacity_;
    std::atomic<size_t> readPos_{0};
    std::atomic<size_t> writePos_{0};
    size_t resident_ = 0; // the writer's: from here to readPos the pages may still be resident
    bool lockWriters_;
    bool lockReaders_;
    std::mutex writerMutex_;
    std::mutex readerMutex_;
};

// The adapter of every real connection: bytes to send and bytes received in
// two FIFOs. The send FIFO admits several writing threads (whole packets stay
// contiguous), the receive FIFO several copying readers.
class fifoBasedIoAdapter : public ioAdapter {
public:
    using messageHandler_t = std::function<void(unsigned char severity, const std::string& text)>;

    explicit fifoBasedIoAdapter(size_t capacity);

    size_t write(const uint8_t* data, size_t length) override;
    size_t read(uint8_t* destination, size_t length, bool consume) override;
    size_t pushInput(const uint8_t* data, size_t length) override;
    size_t readOutput(uint8_t* destination, size_t length, bool consume) override;
    void reset() override;

    void setLogHook(messageHandler_t handler);
    // Traces bytes through the message handler at severity 5: line + " >> "
    // + "(n bytes):" and " XX" per byte. Nothing without a handler.
    void logBytes(std::string line, const uint8_t* data, size_t length);

private:
    static size_t serve(byteFifo& fifo, uint8_t* destination, size_t length, bool consume);

    byteFifo send_;
    byteFifo receive_;
    std::mutex handlerMutex_;
    messageHandler_t handler_;
};

// Keeps no bytes and only fires the hooks: nothing written to it is ever
// delivered.
class dummyIoAdapter : public ioAdapter {
public:
    size_t write(const uint8_t*, size_t) override {
        notifyOutputReady();
        return 0;
    }
    size_t pushInput(const uint8_t*, size_t) override {
        notifyInputReady();
        return 0;
    }
};

} // namespace lcp
