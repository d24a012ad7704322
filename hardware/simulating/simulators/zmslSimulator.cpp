/*
 * Plays an indexed session log into one tuner channel at the recorded pace. The replay thread
 * loads the file and then calls playDueRecords again and again, which hands over what is due and
 * returns the pause before the next call. Pace is measured from an anchor, a pair of clock tick
 * and recorded time, which a seek or a played record moves. One lock guards the file, the position
 * and the anchor against seeks from other threads.
 */
#include "hardware/simulating/simulators/zmslSimulator.h"

#include "platform/platformInfo.h"
#include "utilities/translationMarks.h"

#include <mutex>

namespace simulator {

zmslSimulator::zmslSimulator(std::weak_ptr<hardware::zmBaseStationHardware> hardware,
                             kvApp::taskControl* tasks, std::string path)
    : simulatorBase(std::move(hardware), tasks), file_(std::move(path)) {
    // Started last, because the thread calls this class's overrides and uses its members.
    startThread(KV_TRANSLATE_NOOP("simulator::zmslSimulator", "ZMSL simulator"), "simulator::zmslSimulator");
}

// The thread must end before the members it uses are destroyed.
zmslSimulator::~zmslSimulator() {
    joinThread();
}

void zmslSimulator::loadFile() {
    std::unique_lock lock(indexLock_);
    anchorTick_ = 0;
    nextIndex_ = 0;
    startLoad();
    const uint32_t error = file_.load([this] { return stopping(); }, [this](float p) { setProgress(p); });
    if (error == simulatorErrorAbandoned) {
        errorCode_.store(error); // the state stays: the simulator is going
        return;
    }
    if (error)
        return fail(error, error == simulatorErrorChain ? file_.chainEnd() : noErrorByte);
    duration_.store(file_.index().back().header.time);
    // Playing starts at the first channel status, so the channel is tuned before telemetry comes.
    nextIndex_ = file_.startIndex();
    anchorTime_ = file_.index()[nextIndex_].header.time;
    finishLoad({{"channel-0", "tunerChannel", {}}}, lock);
}

uint32_t zmslSimulator::playDueRecords() {
    std::unique_lock lock(indexLock_);
    const auto& index = file_.index();
    const uint64_t now = platform::tickCountMs();
    if (anchorTick_ == 0)
        anchorTick_ = now;
    // Due times in this pass are measured from the anchor as it stood at the start.
    const uint64_t passTick = anchorTick_;
    const uint64_t passTime = anchorTime_;
    bool dispatched = false;
    uint64_t lastTime = 0;
    while (nextIndex_ < index.size()) {
        const zmslFile::entry_t entry = index[nextIndex_];
        const auto due = static_cast<uint64_t>(speed_.load() * double(now >= passTick ? now - passTick : 0));
        // At speed 2 and 50 ms after the anchor, due is 100: a record 80 ms ahead plays, one 120
        // ms ahead waits. A record timed before the anchor plays at once.
        const uint64_t ahead = entry.header.time >= passTime ? entry.header.time - passTime : 0;
        if (due < ahead) {
            if (dispatched) {
                // Anchoring at the last played record makes a later speed change scale only the
                // time since then.
                anchorTick_ = now;
                anchorTime_ = lastTime;
            }
            return waitPauseMs;
        }
        ++nextIndex_;
        // Marked before the body is read, so a skipped record still moves the replay's clock.
        markPlayed(entry.header.time);
        dispatched = true;
        lastTime = entry.header.time;
        uint32_t size = 0;
        uint32_t kind = 0;
        // Records that cannot be read or inflated are skipped.
        if (const uint8_t* body = file_.body(entry, size))
            if (zmslChannelMessage(entry.header.kind, body, size, channelFrequency_, kind, message_)) {
                if (kind == channelKindTelemetry)
                    dispatch(0, kind, message_.data(), message_.size());
                else
                    dispatchSnapshot(0, kind, message_.data(), message_.size());
            }
    }
    return endPauseMs;
}

void zmslSimulator::time(uint32_t ms) {
    std::unique_lock lock(indexLock_);
    const size_t i = file_.firstAtOrAfter(ms);
    // Past the last record, or with an empty index, the replay stays where it is.
    if (i >= file_.index().size())
        return;
    nextIndex_ = i;
    // The next pass sets the tick, so the time until then does not count as played.
    anchorTick_ = 0;
    anchorTime_ = file_.index()[i].header.time;
}

} // namespace simulator
