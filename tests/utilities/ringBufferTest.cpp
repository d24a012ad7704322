#include "utilities/ringBuffer.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using kvUtils::ringBuffer;
using kvUtils::signalWaiter;

namespace {

// Notifies, every 10 ms, until the waiter shows it has woken; false when it never did.
bool notifyUntil(signalWaiter& w, const std::function<bool()>& woken) {
    return kvTest::waitUntil(
        [&] {
            w.notify();
            return woken();
        },
        60, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

// Whether the thread sleeps in the kernel (state "S" in its stat line), as one
// blocked on a condition variable does.
bool asleep(pid_t threadId) {
    std::ifstream in("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

std::vector<char> pattern(size_t n, int start = 0) {
    std::vector<char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<char>((start + i) & 0xff);
    return v;
}

// Moves both positions of an empty buffer to pos.
void parkAt(ringBuffer& rb, uint32_t pos) {
    std::vector<char> fill(pos);
    ASSERT_EQ(rb.write(fill.data(), pos), pos);
    ASSERT_EQ(rb.skip(pos), pos);
}

} // namespace

TEST(RingBuffer, KeepsTwoSlotsFree) {
    ringBuffer rb(1024);
    EXPECT_EQ(rb.capacity(), 1024u);
    EXPECT_EQ(rb.available(), 0u);
    EXPECT_EQ(rb.freeSpace(), 1022u);
    std::vector<char> src = pattern(2000);
    EXPECT_EQ(rb.write(src.data(), 2000), 1022u);
    EXPECT_EQ(rb.write(src.data(), 1), 0u);
    EXPECT_EQ(rb.available(), 1022u);
    EXPECT_EQ(rb.freeSpace(false), 0u);
    EXPECT_EQ(rb.totalWritten(), 1022u);
}

TEST(RingBuffer, TinyBuffersNeverAcceptAByte) {
    for (uint32_t size : {0u, 1u, 2u}) {
        ringBuffer rb(size);
        char c = 'x';
        EXPECT_EQ(rb.write(&c, 1), 0u) << size;
        EXPECT_EQ(rb.read(&c, 1), 0u) << size;
        EXPECT_EQ(rb.skip(5), 0u) << size;
        EXPECT_EQ(rb.freeSpace(), 0u) << size;
    }
}

TEST(RingBuffer, WriteAcrossTheEndWrapsToTheStart) {
    ringBuffer rb(16);
    parkAt(rb, 12);
    std::vector<char> src = pattern(10, 100);
    EXPECT_EQ(rb.write(src.data(), 10), 10u);
    EXPECT_EQ(rb.available(), 10u);
    // writePos is 6 now: 4 more bytes fit (16 - 10 - 2) and no more.
    std::vector<char> more = pattern(20);
    EXPECT_EQ(rb.write(more.data(), 20), 4u);
    std::vector<char> out(14);
    EXPECT_EQ(rb.read(out.data(), 14), 14u);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), out.begin()));
    EXPECT_TRUE(std::equal(more.begin(), more.begin() + 4, out.begin() + 10));
}

TEST(RingBuffer, ReadEndingExactlyAtTheEndRestartsAtZero) {
    ringBuffer rb(16);
    parkAt(rb, 10);
    std::vector<char> src = pattern(6, 1);
    ASSERT_EQ(rb.write(src.data(), 6), 6u);
    std::vector<char> out(6);
    EXPECT_EQ(rb.read(out.data(), 6), 6u);
    EXPECT_EQ(out, src);
    EXPECT_EQ(rb.available(), 0u);
    // Both positions stand at 0: a full-size write lands without a wrap.
    std::vector<char> next = pattern(14, 50);
    EXPECT_EQ(rb.write(next.data(), 14), 14u);
    std::vector<char> back(14);
    EXPECT_EQ(rb.read(back.data(), 14), 14u);
    EXPECT_EQ(back, next);
}

TEST(RingBuffer, PeekLeavesBytesAndTotalsAlone) {
    ringBuffer rb(32);
    parkAt(rb, 28); // the peeked bytes wrap
    std::vector<char> src = pattern(8, 7);
    ASSERT_EQ(rb.write(src.data(), 8), 8u);
    uint64_t readBefore = rb.totalRead();
    std::vector<char> a(8), b(8);
    EXPECT_EQ(rb.read(a.data(), 8, false), 8u);
    EXPECT_EQ(rb.read(b.data(), 8, false), 8u);
    EXPECT_EQ(a, src);
    EXPECT_EQ(b, src);
    EXPECT_EQ(rb.totalRead(), readBefore);
    EXPECT_EQ(rb.available(), 8u);
}

TEST(RingBuffer, SkipDropsOnlyUnreadBytes) {
    ringBuffer rb(16);
    parkAt(rb, 9);
    std::vector<char> src = pattern(10);
    ASSERT_EQ(rb.write(src.data(), 10), 10u);
    EXPECT_EQ(rb.skip(4), 4u);
    char c = 0;
    ASSERT_EQ(rb.read(&c, 1, false), 1u);
    EXPECT_EQ(c, src[4]);
    EXPECT_EQ(rb.skip(100), 6u);
    EXPECT_EQ(rb.available(), 0u);
    EXPECT_EQ(rb.totalRead(), 9u + 10u);
    EXPECT_EQ(rb.skip(1), 0u);
}

TEST(RingBuffer, ResetForgetsBytesAndTotals) {
    ringBuffer rb(64);
    std::vector<char> src = pattern(40);
    rb.write(src.data(), 40);
    rb.skip(10);
    rb.reset();
    EXPECT_EQ(rb.available(), 0u);
    EXPECT_EQ(rb.totalRead(), 0u);
    EXPECT_EQ(rb.totalWritten(), 0u);
    EXPECT_EQ(rb.freeSpace(), 62u);
}

TEST(RingBuffer, CopyHoldsTheSameUnreadBytesIndependently) {
    ringBuffer rb(16);
    parkAt(rb, 13);
    std::vector<char> src = pattern(9, 30);
    ASSERT_EQ(rb.write(src.data(), 9), 9u);
    ringBuffer copy(rb);
    EXPECT_EQ(copy.capacity(), 16u);
    EXPECT_EQ(copy.totalWritten(), rb.totalWritten());
    EXPECT_EQ(copy.totalRead(), rb.totalRead());
    std::vector<char> out(9);
    EXPECT_EQ(copy.read(out.data(), 9), 9u);
    EXPECT_EQ(out, src);
    EXPECT_EQ(rb.available(), 9u);
}

// One producer, one consumer, a buffer much smaller than the stream: every
// byte arrives once and in order, and the totals agree.
TEST(RingBuffer, ConcurrentProducerAndConsumerKeepTheStream) {
    constexpr size_t total = 2'000'000;
    ringBuffer rb(1024);
    signalWaiter dataReady;
    std::atomic<bool> producerDone{false};

    std::thread producer([&] {
        std::vector<char> src = pattern(total);
        size_t sent = 0;
        uint32_t n = 0;
        // A full buffer: the consumer gets its turn.
        kvTest::waitUntil(
            [&] {
                uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(total - sent, 1 + sent % 700));
                n = rb.write(src.data() + sent, chunk);
                sent += n;
                dataReady.notify();
                return sent >= total;
            },
            60,
            [&] {
                if (n == 0)
                    std::this_thread::yield();
            });
        producerDone.store(true);
        dataReady.notify();
    });

    std::vector<char> received;
    received.reserve(total);
    std::vector<char> buf(333);
    uint32_t n = 0;
    const bool complete = kvTest::waitUntil(
        [&] {
            n = rb.read(buf.data(), static_cast<uint32_t>(buf.size()));
            received.insert(received.end(), buf.begin(), buf.begin() + n);
            return received.size() >= total || (n == 0 && producerDone.load() && rb.available() == 0);
        },
        60,
        [&] {
            if (n == 0 && !producerDone.load())
                dataReady.waitFor(5);
        });
    producer.join();

    EXPECT_TRUE(complete);
    ASSERT_EQ(received.size(), total);
    EXPECT_TRUE(received == pattern(total));
    EXPECT_EQ(rb.totalWritten(), total);
    EXPECT_EQ(rb.totalRead(), total);
}

TEST(SignalWaiter, WaitForEndsByItselfWithoutNotify) {
    signalWaiter w;
    std::atomic<int> ended{0};
    std::thread waiter([&] {
        for (int ms : {20, 0, -5}) { // a negative time-out is no wait at all
            w.waitFor(ms);
            ended.fetch_add(1);
        }
    });
    // Nobody notifies: each wait ends by its own time-out.
    EXPECT_TRUE(kvTest::waitUntil([&] { return ended.load() == 3; }));
    // A wait that did not end by itself: free it so the thread can be joined.
    notifyUntil(w, [&] { return ended.load() == 3; });
    waiter.join();
}

TEST(SignalWaiter, NotifyEndsAWaitForEarly) {
    signalWaiter w;
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        w.waitFor(60'000);
        woken.store(true);
    });
    // The notify may come before the waiter sleeps and be lost: repeat it.
    EXPECT_TRUE(notifyUntil(w, [&] { return woken.load(); }));
    waiter.join();
}

TEST(SignalWaiter, WaitIgnoresANotifyFromBeforeItBegan) {
    signalWaiter w;
    w.notify(); // no waiter yet: must not pre-arm the next wait
    std::atomic<int> stage{0};
    std::atomic<pid_t> waiterId{0};
    std::thread waiter([&] {
        waiterId.store(::gettid());
        stage.store(1);
        w.wait();
        stage.store(2);
    });
    // A pre-armed wait returns without sleeping; a right one sleeps until the
    // next notify. Either comes, whatever the machine's pace.
    EXPECT_TRUE(kvTest::waitUntil(
        [&] { return stage.load() == 2 || (stage.load() == 1 && asleep(waiterId.load())); }));
    EXPECT_EQ(stage.load(), 1);
    // It sleeps with the flag cleared: the next notify wakes it.
    EXPECT_TRUE(notifyUntil(w, [&] { return stage.load() == 2; }));
    waiter.join();
}
