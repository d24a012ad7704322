#include "hardware/simulating/simulators/zmslSimulator.h"

#include "hardware/hwTunerBase.h"
#include "hardware/simulating/channelSnapshots.h"
#include "platform/platformInfo.h"

#include <cstring>
#include <mutex>

namespace simulator {

namespace {

constexpr uint32_t endPauseMs = 100;
constexpr uint32_t waitPauseMs = 10;
constexpr size_t statusMinSize = 29;
constexpr size_t spectrumHeaderSize = 44;
// The recorded AFC value's zero and scale.
constexpr int32_t afcZero = 2096;
constexpr float afcScale = 100.0f;
// Replayed telemetry bits: a set bit and a clear bit as samples.
constexpr uint8_t bitSetSample = 100;
constexpr uint8_t bitClearSample = 156;

template <typename T> T at(const uint8_t* body, size_t offset) {
    T value;
    std::memcpy(&value, body + offset, sizeof(T));
    return value;
}

} // namespace

zmslSimulator::zmslSimulator(std::weak_ptr<hardware::zmBaseStationHardware> hardware,
                             kvApp::taskControl* tasks, std::string path)
    : simulatorBase(std::move(hardware), tasks, std::move(path)) {
    startThread("ZMSL simulator", "simulator::zmslSimulator");
}

zmslSimulator::~zmslSimulator() {
    joinThread();
}

void zmslSimulator::loadFile() {
    std::unique_lock lock(indexLock_);
    anchorTick_ = 0;
    nextIndex_ = 0;
    index_.clear();
    const uint64_t size = beginLoad();
    if (size == 0)
        return;

    uint64_t offset = 0;
    while (offset < size) {
        if (stopping()) {
            errorCode_.store(simulatorErrorAbandoned);
            return;
        }
        setProgress(static_cast<float>(double(offset) / double(size)));
        indexEntry_t entry;
        reader_.seek(offset);
        if (reader_.read(&entry.header, sizeof entry.header) != sizeof entry.header ||
            entry.header.magic != zmslMagic ||
            size - offset < zmslHeaderSize + uint64_t(entry.header.storedLength))
            break;
        entry.offset = offset;
        index_.push_back(entry);
        offset += zmslHeaderSize + uint64_t(entry.header.storedLength);
    }
    if (offset < size || index_.empty()) {
        index_.clear();
        return fail(simulatorErrorChain);
    }
    duration_.store(index_.back().header.time);
    // Playing starts at the first channel status, so the channel is tuned before telemetry comes.
    size_t start = 0;
    for (size_t i = 0; i < index_.size(); ++i)
        if (index_[i].header.kind == zmslKindChannelStatus) {
            start = i;
            break;
        }
    nextIndex_ = start;
    anchorTick_ = 0;
    anchorTime_ = index_[start].header.time;
    setComponentTable({{"channel-0", "tunerChannel", {}}});
    setProgress(1.0f);
    setState(simulatorNotLinked);
    lock.unlock();
    if (getState() == simulatorNotLinked)
        linkComponents();
}

uint32_t zmslSimulator::playDueRecords() {
    std::unique_lock lock(indexLock_);
    const uint64_t now = platform::tickCountMs();
    if (anchorTick_ == 0)
        anchorTick_ = now;
    const uint64_t passTick = anchorTick_;
    const uint64_t passTime = anchorTime_;
    bool dispatched = false;
    uint64_t lastTime = 0;
    while (nextIndex_ < index_.size()) {
        const indexEntry_t entry = index_[nextIndex_];
        const auto due = static_cast<uint64_t>(speed_.load() * double(now >= passTick ? now - passTick : 0));
        const uint64_t ahead = entry.header.time >= passTime ? entry.header.time - passTime : 0;
        if (due < ahead) {
            if (dispatched) {
                anchorTick_ = now;
                anchorTime_ = lastTime;
            }
            return waitPauseMs;
        }
        ++nextIndex_;
        currentTime_.store(entry.header.time);
        dispatched = true;
        lastTime = entry.header.time;
        const zmslRecordHeader& h = entry.header;
        // Records that cannot be read or inflated are skipped.
        if (h.rawLength > zmslMaxRawLength)
            continue;
        if (readBuffer_.size() < h.storedLength)
            readBuffer_.resize(h.storedLength);
        reader_.seek(entry.offset + zmslHeaderSize);
        if (reader_.read(readBuffer_.data(), h.storedLength) != h.storedLength)
            continue;
        if (inflateBuffer_.size() < h.rawLength)
            inflateBuffer_.resize(h.rawLength);
        if (inflateExact(readBuffer_.data(), h.storedLength, inflateBuffer_.data(), h.rawLength) !=
            simulatorErrorNone)
            continue;
        dispatchRecord(h.kind, inflateBuffer_.data(), h.rawLength);
    }
    return endPauseMs;
}

void zmslSimulator::dispatchRecord(uint8_t kind, const uint8_t* body, uint32_t size) {
    switch (kind) {
    case zmslKindTelemetry:
    case zmslKindTelemetryAlt:
        dispatch(0, channelKindTelemetry, body, size);
        break;
    case zmslKindChannelStatus: {
        if (size < statusMinSize)
            break;
        channelFrequency_ = static_cast<double>(at<int64_t>(body, 0));
        channelStateSnapshot_t snapshot;
        snapshot.frequency = {at<int64_t>(body, 0), true};
        snapshot.value = {0, false};
        snapshot.signalLevel = {static_cast<float>(at<double>(body, 12)), true};
        snapshot.afcLevel = {static_cast<float>(at<int32_t>(body, 20) - afcZero) / afcScale, true};
        snapshot.bytes[0] = body[24];
        snapshot.bytes[1] = 1;
        const int32_t switchMode = body[26] == 0 ? 3 : 2;
        snapshot.attMode = {switchMode, true};
        snapshot.afcOn = {body[27] != 0, true};
        snapshot.lnaMode = {switchMode, true};
        const auto bytes = encodeStateSnapshot(snapshot);
        dispatch(0, channelKindStateSnapshot, bytes.data(), bytes.size());
        break;
    }
    case zmslKindSpectrum: {
        if (size < spectrumHeaderSize)
            break;
        const int32_t n = at<int32_t>(body, 40);
        if (n < 0 || size - spectrumHeaderSize < static_cast<uint32_t>(n))
            break;
        hardware::tunerChannelInfo_t spectrum;
        spectrum.firstFrequency = at<double>(body, 8);
        spectrum.lastFrequency = at<double>(body, 16);
        spectrum.offsetFrequency = channelFrequency_ - at<double>(body, 0);
        const double high = at<double>(body, 24);
        const double low = at<double>(body, 32);
        spectrum.values.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            spectrum.values.push_back((body[spectrumHeaderSize + i] * (high - low) / 255.0 + low) / 30000.0);
        const auto bytes = encodeSpectrumSnapshot(spectrum);
        dispatch(0, channelKindSpectrumSnapshot, bytes.data(), bytes.size());
        break;
    }
    case zmslKindTelemetryBits: {
        expanded_.resize(size_t(size) * 8);
        for (size_t i = 0; i < expanded_.size(); ++i)
            expanded_[i] = (body[i / 8] >> (7 - i % 8)) & 1 ? bitSetSample : bitClearSample;
        dispatch(0, channelKindTelemetry, expanded_.data(), expanded_.size());
        break;
    }
    default:
        break;
    }
}

void zmslSimulator::time(uint32_t ms) {
    std::unique_lock lock(indexLock_);
    for (size_t i = 0; i < index_.size(); ++i)
        if (index_[i].header.time >= ms) {
            nextIndex_ = i;
            anchorTick_ = 0;
            anchorTime_ = index_[i].header.time;
            return;
        }
}

} // namespace simulator
