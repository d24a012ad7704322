#pragma once
// The reception status of a digital decoder: the worker marks frame starts and
// delivered packets and evaluates the status once per loop; the delivering
// thread and the session read it at any time.
#include <atomic>
#include <cstdint>
#include <functional>

namespace zmDecoders {

class decoderStatusTracker {
public:
    // Millisecond tick source; platform::tickCountMs unless a test drives time.
    using tickSource_t = std::function<uint64_t()>;

    enum markKind_t : int32_t { markPacket = 0, markFrameStart = 1, markEvaluate = 2 };

    // An empty source: platform::tickCountMs.
    explicit decoderStatusTracker(tickSource_t ticks);

    // Both ticks 0, status 0, the two time-outs (ms) kept.
    void init(int32_t packetTimeout, int32_t syncTimeout);
    // At the source's present tick; any other kind does nothing.
    void mark(int32_t kind);
    void mark(int32_t kind, uint64_t now);
    // decoderNoSignal, decoderFrameStarts or decoderPackets.
    int32_t state() const { return state_.load(); }

private:
    tickSource_t ticks_;
    // Sequentially consistent: every store is a full barrier.
    std::atomic<uint64_t> lastSyncTick_{0};
    std::atomic<uint64_t> lastPacketTick_{0};
    std::atomic<int32_t> state_{0};
    int32_t packetTimeout_ = 0;
    int32_t syncTimeout_ = 0;
};

} // namespace zmDecoders
