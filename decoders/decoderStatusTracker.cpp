#include "decoders/decoderStatusTracker.h"

#include "platform/platformInfo.h"
#include "utilities/decoderInterfaces.h"

namespace zmDecoders {

decoderStatusTracker::decoderStatusTracker(tickSource_t ticks)
    : ticks_(ticks ? std::move(ticks) : tickSource_t(platform::tickCountMs)) {}

void decoderStatusTracker::init(int32_t packetTimeout, int32_t syncTimeout) {
    lastSyncTick_.store(0);
    lastPacketTick_.store(0);
    state_.store(decoderNoSignal);
    packetTimeout_ = packetTimeout;
    syncTimeout_ = syncTimeout;
}

void decoderStatusTracker::mark(int32_t kind) {
    mark(kind, ticks_());
}

void decoderStatusTracker::mark(int32_t kind, uint64_t now) {
    switch (kind) {
    case markPacket:
        lastPacketTick_.store(now);
        break;
    case markFrameStart:
        lastSyncTick_.store(now);
        break;
    case markEvaluate: {
        // Signed differences: a tick source that steps back counts as "just now".
        const auto since = [now](uint64_t tick) { return static_cast<int64_t>(now - tick); };
        if (since(lastPacketTick_.load()) > packetTimeout_)
            state_.store(since(lastSyncTick_.load()) <= syncTimeout_ ? decoderFrameStarts : decoderNoSignal);
        else
            state_.store(decoderPackets);
        break;
    }
    default:
        break;
    }
}

} // namespace zmDecoders
