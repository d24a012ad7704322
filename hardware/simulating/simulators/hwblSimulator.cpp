#include "hardware/simulating/simulators/hwblSimulator.h"

#include "logControl/processLogger.h"
#include "platform/platformInfo.h"
#include "utilities/translationMarks.h"

#include <cstring>
#include <mutex>

KV_LOG_GROUP("hwblSim", "HWBL simulator", 6);

namespace simulator {

namespace {

// A silence longer than this near the start of a file is skipped.
constexpr uint64_t skippedSilenceMs = 1000;
constexpr uint64_t skipWithinRecords = 9;

} // namespace

hwblSimulator::hwblSimulator(std::weak_ptr<hardware::zmBaseStationHardware> hardware,
                             kvApp::taskControl* tasks, std::string path)
    : simulatorBase(std::move(hardware), tasks), file_(std::move(path)) {
    startThread(KV_TRANSLATE_NOOP("simulator::hwblSimulator", "HWBL simulator"), "simulator::hwblSimulator");
}

hwblSimulator::~hwblSimulator() {
    joinThread();
}

void hwblSimulator::loadFile() {
    std::unique_lock lock(headerLock_);
    anchorTick_ = 0;
    nextIndex_ = 0;
    startLoad();
    uint32_t error = file_.load([this] { return stopping(); }, [this](float p) { setProgress(p); });
    if (error)
        return refuse(error);
    std::vector<componentEntry_t> table;
    if ((error = file_.components(table)))
        return refuse(error);
    duration_.store(file_.time(file_.count() - 1));
    anchorTime_ = file_.time(0);
    finishLoad(std::move(table), lock);
}

void hwblSimulator::refuse(uint32_t error) {
    const uint64_t byte = file_.errorByte();
    KVLOGO_W << "Hardware log \"" << file_.path() << "\" does not play: " << errorText(error, byte);
    fail(error, byte);
}

void hwblSimulator::dispatchRecord(const uint8_t* body, uint32_t size) {
    if (size < 8)
        return;
    uint32_t index = 0;
    uint32_t kind = 0;
    std::memcpy(&index, body, 4);
    std::memcpy(&kind, body + 4, 4);
    const uint32_t payload = size - 8;
    // A channel's telemetry bit records are pieces of one sample stream, cut
    // at fixed lengths: the ones due together go as one message, which costs
    // the channel and its receivers one hand-over instead of one per record
    // (a fast replay plays several records per pass). Anything else ends the
    // gathering first, so that every component sees its messages in the
    // recorded order.
    const bool bits = kind == channelKindTelemetryBits;
    if (!gathered_.empty() &&
        (!bits || index != gatheredIndex_ || gathered_.size() + payload > gatherLimitBytes))
        dispatchGathered();
    if (bits && payload < gatherLimitBytes) {
        gatheredIndex_ = index;
        gathered_.insert(gathered_.end(), body + 8, body + size);
        return;
    }
    // The run id record has no table entry, nor do unlinked components.
    dispatch(index, kind, body + 8, payload);
}

void hwblSimulator::dispatchGathered() {
    if (gathered_.empty())
        return;
    dispatch(gatheredIndex_, channelKindTelemetryBits, gathered_.data(), gathered_.size());
    gathered_.clear();
}

uint32_t hwblSimulator::playDueRecords() {
    std::unique_lock lock(headerLock_);
    const uint64_t now = platform::tickCountMs();
    uint64_t elapsed = 0;
    if (anchorTick_ == 0 || anchorTick_ > now)
        anchorTick_ = now;
    else
        elapsed = now - anchorTick_;
    const auto due = static_cast<uint64_t>(speed_.load() * double(elapsed));
    while (nextIndex_ < file_.count()) {
        const uint64_t time = file_.time(nextIndex_);
        const uint64_t ahead = time >= anchorTime_ ? time - anchorTime_ : 0;
        if (due < ahead) {
            dispatchGathered();
            if (nextIndex_ <= skipWithinRecords && due + skippedSilenceMs < ahead) {
                anchorTick_ = now;
                anchorTime_ = time;
            }
            return waitPauseMs;
        }
        hwLogRecordHeader header;
        uint32_t error = file_.header(nextIndex_++, header);
        markPlayed(static_cast<uint32_t>(time));
        uint32_t size = 0;
        const uint8_t* body = nullptr;
        if (!error && header.type != hwLogComponentRecord)
            body = file_.body(header, size, error);
        if (body) {
            dispatchRecord(body, size);
        } else if (error) {
            dispatchGathered();
            refuse(error); // the records due with it still go
        }
    }
    dispatchGathered();
    return endPauseMs;
}

void hwblSimulator::time(uint32_t ms) {
    KVLOGO_I << " hwbl simulator set time offset to " << ms;
    std::unique_lock lock(headerLock_);
    const size_t i = file_.firstAtOrAfter(ms);
    if (i >= file_.count())
        return;
    anchorTick_ = platform::tickCountMs();
    nextIndex_ = i;
    anchorTime_ = file_.time(i);
}

void hwblSimulator::setSpeed(double factor) {
    simulatorBase::setSpeed(factor);
    std::unique_lock lock(headerLock_);
    if (nextIndex_ < file_.count()) {
        anchorTick_ = platform::tickCountMs();
        anchorTime_ = file_.time(nextIndex_);
    }
}

} // namespace simulator
