#include "hardware/simulating/simulators/hwblFile.h"

#include "hardware/simulating/hwLogRecord.h"

#include <algorithm>
#include <climits>

namespace simulator {

namespace {

constexpr uint64_t smallestRecord = hwLogHeaderSize + 8;
constexpr uint64_t reservedRecordsAtMost = 1u << 22;
constexpr size_t callbackEvery = 1024;

} // namespace

hwblFile::hwblFile(std::string path) : path_(std::move(path)) {}

uint32_t hwblFile::load(const std::function<bool()>& stop, const std::function<void(float)>& progress) {
    offsets_.clear();
    times_.clear();
    componentRecords_.clear();
    errorByte_ = noErrorByte;
    if (const uint32_t error = simulatorBase::openRecording(reader_, path_))
        return error;
    fileSize_ = reader_.fileSize();
    // As many as the smallest data records could make, within reason: untouched room costs nothing.
    const auto room =
        static_cast<size_t>(std::min<uint64_t>(fileSize_ / smallestRecord, reservedRecordsAtMost));
    offsets_.reserve(room);
    times_.reserve(room);
    uint64_t at = 0;
    uint64_t firstTime = 0;
    uint32_t latest = 0;
    while (at < fileSize_) {
        if (offsets_.size() % callbackEvery == 0) {
            if (stop && stop())
                break;
            if (progress)
                progress(static_cast<float>(double(at) / double(fileSize_)));
        }
        hwLogRecordHeader header;
        reader_.seek(at);
        if (reader_.read(&header, sizeof header) != sizeof header ||
            !hwLogRecord::isChainHeader(header, at, fileSize_))
            break;
        if (offsets_.empty())
            firstTime = header.time;
        const uint64_t since = header.time >= firstTime ? header.time - firstTime : 0;
        latest = std::max(latest, static_cast<uint32_t>(std::min<uint64_t>(since, UINT32_MAX)));
        if (header.type == hwLogComponentRecord)
            componentRecords_.push_back(offsets_.size());
        offsets_.push_back(at);
        times_.push_back(latest);
        at += hwLogHeaderSize + uint64_t(header.storedLength);
    }
    if (at < fileSize_ || offsets_.empty()) {
        offsets_.clear();
        times_.clear();
        componentRecords_.clear();
        errorByte_ = at;
        return simulatorErrorChain;
    }
    return simulatorErrorNone;
}

size_t hwblFile::firstAtOrAfter(uint64_t ms) const {
    return static_cast<size_t>(std::lower_bound(times_.begin(), times_.end(), ms) - times_.begin());
}

uint32_t hwblFile::header(size_t index, hwLogRecordHeader& out) {
    reader_.seek(offsets_[index]);
    if (reader_.read(&out, sizeof out) != sizeof out ||
        !hwLogRecord::isChainHeader(out, offsets_[index], fileSize_)) {
        errorByte_ = offsets_[index];
        return simulatorErrorRead;
    }
    out.time = times_[index];
    return simulatorErrorNone;
}

uint32_t hwblFile::components(std::vector<simulatorBase::componentEntry_t>& out) {
    for (const size_t index : componentRecords_) {
        hwLogRecordHeader h;
        uint32_t error = header(index, h);
        uint32_t size = 0;
        const uint8_t* bytes = error ? nullptr : body(h, size, error);
        if (!bytes)
            return error;
        hwLogRecord record;
        if (record.parseComponentRecord(bytes, size, h))
            out.push_back({record.getComponentId(), record.getComponentType(), record.getDescription()});
    }
    return simulatorErrorNone;
}

const uint8_t* hwblFile::body(const hwLogRecordHeader& header, uint32_t& size, uint32_t& error) {
    errorByte_ = header.fileOffset;
    // The load checked the chain; a header is checked again before it is used to allocate.
    if (header.headerSize != hwLogHeaderSize || header.rawLength > hwLogMaxRawLength ||
        header.storedLength > hwLogMaxRawLength) {
        error = simulatorErrorInflate;
        return nullptr;
    }
    if (readBuffer_.size() < header.storedLength)
        readBuffer_.resize(header.storedLength);
    reader_.seek(header.fileOffset + header.headerSize);
    if (reader_.read(readBuffer_.data(), header.storedLength) != header.storedLength || !reader_.isReady()) {
        error = simulatorErrorRead;
        return nullptr;
    }
    if (!(header.flags & hwLogFlagCompressed)) {
        size = header.storedLength;
        return readBuffer_.data();
    }
    if (inflateBuffer_.size() < header.rawLength)
        inflateBuffer_.resize(header.rawLength);
    switch (hwLogRecord::inflateExact(readBuffer_.data(), header.storedLength, inflateBuffer_.data(),
                                      header.rawLength)) {
    case hwLogRecord::inflateOk:
        size = header.rawLength;
        return inflateBuffer_.data();
    case hwLogRecord::inflateInitFailed:
        error = simulatorErrorInflateInit;
        return nullptr;
    default:
        error = simulatorErrorInflate;
        return nullptr;
    }
}

} // namespace simulator
