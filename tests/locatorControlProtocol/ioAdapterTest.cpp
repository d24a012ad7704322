// I/O adapters: the ring buffer's limits and wrap-around, the pages it hands
// back, the adapter conventions, the trace line, and one writer with one
// reader thread.
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"
#include "platform/memoryPages.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> sequence(uint8_t first, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(first + i);
    return v;
}

using platform::residentBytes;

} // namespace

TEST(LcpByteFifo, HoldsCapacityMinusTwo) {
    lcp::byteFifo fifo(10, false, false);
    EXPECT_EQ(fifo.freeSpace(), 8u);
    const auto data = sequence(1, 10);
    EXPECT_EQ(fifo.push(data.data(), 10), 8u);
    EXPECT_EQ(fifo.used(), 8u);
    EXPECT_EQ(fifo.freeSpace(), 0u);
    EXPECT_EQ(fifo.push(data.data(), 1), 0u);
}

TEST(LcpByteFifo, WrapsAroundInOrder) {
    lcp::byteFifo fifo(10, true, true);
    const auto first = sequence(1, 6);
    const auto second = sequence(7, 6);
    ASSERT_EQ(fifo.push(first.data(), 6), 6u);
    uint8_t out[8] = {};
    ASSERT_EQ(fifo.pop(out, 4, true), 4u);
    ASSERT_EQ(fifo.push(second.data(), 6), 6u); // crosses the end of the storage
    ASSERT_EQ(fifo.pop(out, 8, true), 8u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), sequence(5, 8));
    EXPECT_EQ(fifo.used(), 0u);
}

TEST(LcpByteFifo, PeekDropAndEmpty) {
    lcp::byteFifo fifo(16, false, false);
    uint8_t out[4] = {};
    EXPECT_EQ(fifo.pop(out, 4, true), 0u);
    const auto data = sequence(10, 5);
    fifo.push(data.data(), 5);
    EXPECT_EQ(fifo.pop(out, 2, false), 2u);
    EXPECT_EQ(fifo.used(), 5u);
    EXPECT_EQ(fifo.drop(3), 3u);
    EXPECT_EQ(fifo.pop(out, 4, true), 2u);
    EXPECT_EQ(out[0], 13);
    EXPECT_EQ(fifo.drop(10), 0u);
}

TEST(LcpFifoAdapter, Conventions) {
    lcp::fifoBasedIoAdapter adapter(32);
    int inputReady = 0, outputReady = 0;
    adapter.setInputReadyHook([&] { ++inputReady; });
    adapter.setOutputReadyHook([&] { ++outputReady; });

    EXPECT_EQ(adapter.write(nullptr, 0), 30u);
    EXPECT_EQ(adapter.pushInput(nullptr, 0), 30u);
    EXPECT_EQ(outputReady + inputReady, 0);

    const auto data = sequence(1, 5);
    EXPECT_EQ(adapter.write(data.data(), 5), 5u);
    EXPECT_EQ(outputReady, 1);
    EXPECT_EQ(adapter.pushInput(data.data(), 3), 3u);
    EXPECT_EQ(inputReady, 1);

    // Each side reads its own direction.
    EXPECT_EQ(adapter.read(nullptr, 0, false), 3u);
    EXPECT_EQ(adapter.readOutput(nullptr, 0, false), 5u);
    uint8_t out[8] = {};
    EXPECT_EQ(adapter.readOutput(out, 8, false), 5u);
    EXPECT_EQ(adapter.readOutput(nullptr, 0, false), 5u);
    EXPECT_EQ(adapter.readOutput(nullptr, 2, true), 2u);
    EXPECT_EQ(adapter.readOutput(out, 8, true), 3u);
    EXPECT_EQ(out[0], 3);

    adapter.write(data.data(), 5);
    adapter.reset();
    EXPECT_EQ(adapter.read(nullptr, 0, false), 0u);
    EXPECT_EQ(adapter.readOutput(nullptr, 0, false), 0u);
}

TEST(LcpFifoAdapter, LogBytesTracesThroughTheHandler) {
    lcp::fifoBasedIoAdapter adapter(32);
    const uint8_t bytes[] = {0x0A, 0xFF};
    adapter.logBytes("", bytes, 2); // no handler: nothing happens

    std::vector<std::pair<unsigned char, std::string>> lines;
    adapter.setLogHook(
        [&](unsigned char severity, const std::string& text) { lines.emplace_back(severity, text); });
    adapter.logBytes("", bytes, 2);
    adapter.logBytes("rx", nullptr, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, 5);
    EXPECT_EQ(lines[0].second, " >> (2 bytes): 0A FF");
    EXPECT_EQ(lines[1].second, "rx >> ");
}

TEST(LcpDummyAdapter, KeepsNothingButFiresTheHooks) {
    lcp::dummyIoAdapter adapter;
    int outputReady = 0, inputReady = 0;
    adapter.setOutputReadyHook([&] { ++outputReady; });
    adapter.setInputReadyHook([&] { ++inputReady; });
    const uint8_t byte = 1;
    EXPECT_EQ(adapter.write(&byte, 1), 0u);
    EXPECT_EQ(adapter.pushInput(&byte, 1), 0u);
    EXPECT_EQ(outputReady, 1);
    EXPECT_EQ(inputReady, 1);
    uint8_t out = 0;
    EXPECT_EQ(adapter.read(&out, 1, true), 0u);
    EXPECT_EQ(adapter.readOutput(&out, 1, true), 0u);
}

// One producer and one consumer thread: every byte arrives once and in order
// (and the run is clean under the thread sanitizer), over a small ring and
// over one large enough for the writer to hand passed pages back while the
// reader works right behind them.
TEST(LcpByteFifo, OneWriterOneReaderThread) {
    struct case_t {
        size_t capacity;
        size_t writeChunk;
        size_t readChunk;
        size_t total;
    };
    for (const case_t c : {case_t{257, 61, 97, size_t(1) << 20},
                           case_t{3 * lcp::byteFifo::releaseStep + 1234, 4001, 3001, size_t(16) << 20}}) {
        SCOPED_TRACE(c.capacity);
        lcp::byteFifo fifo(c.capacity, true, true);
        std::atomic<bool> readerDone{false};
        size_t mismatches = 0, received = 0;
        std::thread reader([&] {
            std::vector<uint8_t> buffer(c.readChunk);
            // Bounded: ends with all bytes, or gives up after many empty polls.
            for (size_t idle = 0; received < c.total && idle < 50'000'000; ++idle) {
                const size_t n = fifo.pop(buffer.data(), buffer.size(), true);
                for (size_t i = 0; i < n; ++i)
                    if (buffer[i] != uint8_t((received + i) * 7 + (received + i) / 65521))
                        ++mismatches;
                received += n;
                if (n)
                    idle = 0;
                else
                    std::this_thread::yield();
            }
            readerDone = true;
        });
        std::vector<uint8_t> chunk(c.writeChunk);
        size_t sent = 0;
        for (size_t idle = 0; sent < c.total && idle < 50'000'000 && !readerDone; ++idle) {
            const size_t n = std::min(chunk.size(), c.total - sent);
            for (size_t i = 0; i < n; ++i)
                chunk[i] = uint8_t((sent + i) * 7 + (sent + i) / 65521);
            const size_t pushed = fifo.push(chunk.data(), n);
            sent += pushed;
            if (pushed)
                idle = 0;
            else
                std::this_thread::yield();
        }
        reader.join();
        EXPECT_EQ(sent, c.total);
        EXPECT_EQ(received, c.total);
        EXPECT_EQ(mismatches, 0u);
    }
}

// A connection's FIFO that has carried a long stream (three times its
// capacity) keeps about what waits in it resident, not every page the stream
// went through: otherwise each idle connection would end up holding its
// whole 20 MB ring. Bytes still waiting when the ring is nearly full survive.
TEST(LcpByteFifo, PassedPagesGoBackToTheSystem) {
    lcp::byteFifo fifo(lcp::locatorConnection::fifoCapacity, false, false);
    const long before = residentBytes();
    ASSERT_GT(before, 0);
    std::vector<uint8_t> in(4096), out(4096);
    const size_t rounds = 3 * fifo.capacity() / in.size();
    size_t mismatches = 0;
    for (size_t r = 0; r < rounds; ++r) {
        std::fill(in.begin(), in.end(), uint8_t(r));
        ASSERT_EQ(fifo.push(in.data(), in.size()), in.size());
        ASSERT_EQ(fifo.pop(out.data(), out.size(), true), out.size());
        mismatches += size_t(std::count(out.begin(), out.end(), uint8_t(r)) != ptrdiff_t(out.size()));
    }
    EXPECT_EQ(mismatches, 0u);
    const long grown = residentBytes() - before;
    EXPECT_LT(grown, 4L * 1024 * 1024) << "resident memory grew by " << grown << " bytes";

    // Nearly full: the passed bytes behind the reader are mostly written
    // again, and what waits must come out as it went in.
    std::vector<uint8_t> big(fifo.freeSpace());
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 13 + i / 251);
    ASSERT_EQ(fifo.push(big.data(), big.size()), big.size());
    std::vector<uint8_t> back(big.size());
    ASSERT_EQ(fifo.pop(back.data(), 3 * lcp::byteFifo::releaseStep, true), 3 * lcp::byteFifo::releaseStep);
    const uint8_t more[2] = {1, 2};
    ASSERT_EQ(fifo.push(more, 2), 2u); // the writer may release here
    const size_t rest = big.size() - 3 * lcp::byteFifo::releaseStep;
    ASSERT_EQ(fifo.pop(back.data() + 3 * lcp::byteFifo::releaseStep, rest, true), rest);
    EXPECT_TRUE(back == big);
}

// Each connection keeps two FIFOs of 20,482,048 bytes; pages that no byte
// reaches must cost no memory. Ten connections would otherwise hold 400 MB.
TEST(LcpFifoAdapter, UntouchedCapacityCostsNoMemory) {
    const long before = residentBytes();
    ASSERT_GT(before, 0);
    std::vector<std::unique_ptr<lcp::fifoBasedIoAdapter>> adapters;
    for (int i = 0; i < 10; ++i)
        adapters.push_back(std::make_unique<lcp::fifoBasedIoAdapter>(lcp::locatorConnection::fifoCapacity));
    const long after = residentBytes();
    EXPECT_LT(after - before, 40L * 1024 * 1024)
        << "resident memory grew by " << (after - before) << " bytes";
}
