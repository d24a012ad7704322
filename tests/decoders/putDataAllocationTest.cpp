// putData runs on the thread that delivers a channel's samples: it must not
// allocate. This test binary's operator new counts the allocations of a
// thread while that thread has counting switched on.
#include "decoderTestSupport.h"
#include "decoders/decQuilmS7-NMEA/decDecoderTelemetryS7Nmea.h"
#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"
#include "decoders/decQuilmS8/decDecoderTelemetryS8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace {

// Kept per thread, so allocations made by other threads while a test is counting do not enter its
// figure.
thread_local bool countingOn = false;
thread_local uint64_t allocations = 0;

void* allocate(std::size_t size) {
    if (countingOn)
        ++allocations;
    // malloc(0) may return null, which the throwing operators would take for exhausted memory, so
    // a size of 0 asks for one byte.
    return std::malloc(size ? size : 1);
}

// Switches counting on for the calling thread while it lives.
class allocationCount {
public:
    // Zeroes the count before switching on. Scopes must not nest on one thread: an inner one would
    // restart the outer's count and end its counting.
    allocationCount() {
        allocations = 0;
        countingOn = true;
    }
    ~allocationCount() { countingOn = false; }
    uint64_t count() const { return allocations; }
};

// Session, receiver, decoder and samples are all built before counting starts, so their own
// allocations stay out. Every decoder type gets the same S7 samples, as only allocations are
// checked here, not records.
template <typename D> void expectNoAllocation() {
    kvTest::fakeDecoderSession session;
    kvTest::recordCollector receiver;
    auto decoder = std::make_unique<D>(&session);
    const auto samples = kvTest::framed({kvTest::sonde::buildS7({})});
    zmDecoders::signalRecord_t signal;
    uint64_t counted = 0;
    {
        allocationCount count;
        // Rate changes, replay flag changes, a missing attribute block and full blocks.
        for (const int32_t rate : {48000, 24000, 48000}) {
            for (size_t at = 0; at + 4800 <= samples.size(); at += 4800) {
                // The replay flag alternates 0, 1, 0 from block to block, starting at 0 for each
                // rate.
                kvBaseTypes::telemetryAttributes_t attributes{rate, static_cast<int32_t>(at / 4800 % 2), 0};
                decoder->putData(samples.data() + at, 4800, &receiver, signal, &attributes);
            }
            decoder->putData(samples.data(), 100, &receiver, signal, nullptr);
        }
        // Taken while the scope still lives; the assertion waits until counting is off.
        counted = count.count();
    }
    EXPECT_EQ(counted, 0u);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
// Memory comes from malloc in every replaced form of new, so each matching delete must hand it to
// free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

TEST(decoderPutData, AllocatesNothing) {
    {
        // One make_unique must count as exactly 1. Without this proof a replacement that was never
        // linked in would let the zero checks below pass.
        allocationCount count;
        auto probe = std::make_unique<int>(1);
        EXPECT_EQ(count.count(), 1u) << "the counting operator new is not in use";
    }
    expectNoAllocation<zmDecoders::TelemetryDecoderS7>();
    expectNoAllocation<zmDecoders::TelemetryDecoderS7Nmea>();
    expectNoAllocation<zmDecoders::TelemetryDecoderS8>();
}
