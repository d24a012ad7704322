#include "hardware/simulating/simulators/hwblSimulator.h"

#include "debugging/logControl/processLogger.h"
#include "hardware/simulating/hwLogRecord.h"
#include "platform/platformInfo.h"

#include <cstring>
#include <mutex>

KV_LOG_GROUP("hwblSim", "HWBL simulator", 6);

namespace simulator {

namespace {

// A silence longer than this near the start of a file is skipped.
constexpr uint64_t skippedSilenceMs = 1000;
constexpr uint64_t skipWithinRecords = 9;
constexpr uint32_t endPauseMs = 20;
constexpr uint32_t waitPauseMs = 10;

} // namespace

hwblSimulator::hwblSimulator(std::weak_ptr<hardware::zmBaseStationHardware> hardware,
                             kvApp::taskControl* tasks, std::string path)
    : simulatorBase(std::move(hardware), tasks, std::move(path)) {
    startThread("HWBL simulator", "simulator::hwblSimulator");
}

hwblSimulator::~hwblSimulator() {
    joinThread();
}

void hwblSimulator::loadFile() {
    std::vector<componentEntry_t> table;
    std::unique_lock lock(headerLock_);
    anchorTick_ = 0;
    nextIndex_ = 0;
    headers_.clear();
    const uint64_t size = beginLoad();
    if (size == 0)
        return;

    uint64_t at = 0;
    uint64_t firstTime = 0;
    while (at < size && !stopping()) {
        setProgress(static_cast<float>(double(at) / double(size)));
        hwLogRecordHeader header;
        reader_.seek(at);
        if (reader_.read(&header, sizeof header) != sizeof header ||
            !hwLogRecord::isChainHeader(header, at, size))
            break;
        if (headers_.empty())
            firstTime = header.time;
        header.time = header.time >= firstTime ? header.time - firstTime : 0;
        headers_.push_back(header);
        at += hwLogHeaderSize + uint64_t(header.storedLength);
    }
    if (at < size || headers_.empty()) {
        headers_.clear();
        return fail(simulatorErrorChain);
    }
    duration_.store(static_cast<uint32_t>(headers_.back().time));
    anchorTime_ = headers_.front().time;
    for (const hwLogRecordHeader& header : headers_) {
        if (header.type != hwLogComponentRecord)
            continue;
        uint32_t bodySize = 0;
        const uint8_t* body = readRecordBody(header, bodySize);
        if (!body)
            return;
        hwLogRecord record;
        if (record.parseComponentRecord(body, bodySize, header))
            table.push_back({record.getComponentId(), record.getComponentType(), record.getDescription()});
    }
    setComponentTable(std::move(table));
    setProgress(1.0f);
    setState(simulatorNotLinked);
    lock.unlock();
    if (getState() == simulatorNotLinked)
        linkComponents();
}

const uint8_t* hwblSimulator::readRecordBody(const hwLogRecordHeader& header, uint32_t& size) {
    // The load checked the chain; a header is checked again before it is used to allocate.
    if (header.headerSize != hwLogHeaderSize || header.rawLength > hwLogMaxRawLength ||
        header.storedLength > hwLogMaxRawLength) {
        fail(simulatorErrorInflate);
        return nullptr;
    }
    if (readBuffer_.size() < header.storedLength)
        readBuffer_.resize(header.storedLength);
    reader_.seek(header.fileOffset + header.headerSize);
    if (reader_.read(readBuffer_.data(), header.storedLength) != header.storedLength || !reader_.isReady()) {
        fail(simulatorErrorRead);
        return nullptr;
    }
    if (!(header.flags & hwLogFlagCompressed)) {
        size = header.storedLength;
        return readBuffer_.data();
    }
    if (inflateBuffer_.size() < header.rawLength)
        inflateBuffer_.resize(header.rawLength);
    if (const uint32_t error =
            inflateExact(readBuffer_.data(), header.storedLength, inflateBuffer_.data(), header.rawLength)) {
        fail(error);
        return nullptr;
    }
    size = header.rawLength;
    return inflateBuffer_.data();
}

void hwblSimulator::dispatchRecord(const uint8_t* body, uint32_t size) {
    if (size < 8)
        return;
    uint32_t index = 0;
    uint32_t kind = 0;
    std::memcpy(&index, body, 4);
    std::memcpy(&kind, body + 4, 4);
    // The run id record has no table entry, nor do unlinked components.
    dispatch(index, kind, body + 8, size - 8);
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
    while (nextIndex_ < headers_.size()) {
        const hwLogRecordHeader header = headers_[nextIndex_];
        const uint64_t ahead = header.time >= anchorTime_ ? header.time - anchorTime_ : 0;
        if (due < ahead) {
            if (nextIndex_ <= skipWithinRecords && due + skippedSilenceMs < ahead) {
                anchorTick_ = now;
                anchorTime_ = header.time;
            }
            return waitPauseMs;
        }
        ++nextIndex_;
        currentTime_.store(static_cast<uint32_t>(header.time));
        if (header.type == hwLogComponentRecord)
            continue;
        uint32_t size = 0;
        if (const uint8_t* body = readRecordBody(header, size))
            dispatchRecord(body, size);
    }
    return endPauseMs;
}

void hwblSimulator::time(uint32_t ms) {
    KVLOGO_I << " hwbl simulator set time offset to " << ms;
    std::unique_lock lock(headerLock_);
    for (size_t i = 0; i < headers_.size(); ++i)
        if (headers_[i].time >= ms) {
            anchorTick_ = platform::tickCountMs();
            nextIndex_ = i;
            anchorTime_ = headers_[i].time;
            return;
        }
}

void hwblSimulator::setSpeed(double factor) {
    simulatorBase::setSpeed(factor);
    std::unique_lock lock(headerLock_);
    if (nextIndex_ < headers_.size()) {
        anchorTick_ = platform::tickCountMs();
        anchorTime_ = headers_[nextIndex_].time;
    }
}

} // namespace simulator
