/*
 * Turns a session log on disk into messages for the tuner channel. Loading walks the chain of
 * record headers once and keeps only headers and offsets; a body is read and inflated when the
 * player asks for it, and zmslChannelMessage then rewrites it as telemetry or as a state or
 * spectrum snapshot. The index and the list of latest times grow in step, so a position found in
 * one is valid in the other. Loading comes first, since it opens the reader that the bodies are
 * read from.
 */
#include "hardware/simulating/simulators/zmslFile.h"

#include "hardware/hwTunerBase.h"
#include "hardware/simulating/channelSnapshots.h"
#include "hardware/simulating/hwLogRecord.h"
#include "hardware/simulating/simulators/simulatorBase.h"

#include <algorithm>
#include <cstring>

namespace simulator {

namespace {

constexpr size_t statusMinSize = 29;
constexpr size_t zmslSpectrumHeaderSize = 44;
// The recorded AFC value's zero and scale.
constexpr int32_t afcZero = 2096;
constexpr float afcScale = 100.0f;
// A spectrum level code's scale to the channel's level units.
constexpr double levelCodes = 255.0;
constexpr double levelScale = 30000.0;
// Replayed telemetry bits: a set bit and a clear bit as samples.
constexpr uint8_t bitSetSample = 100;
constexpr uint8_t bitClearSample = 156;
// A status's switch byte: 0 both switches off, else the first on and the second off.
constexpr int32_t switchesOff = 3;
constexpr int32_t firstSwitchOn = 2;

// Copies the value out because the offsets need not be aligned, such as 12 for a double. It checks
// no bounds, so the caller compares the body size first.
template <typename T> T at(const uint8_t* body, size_t offset) {
    T value;
    std::memcpy(&value, body + offset, sizeof(T));
    return value;
}

} // namespace

zmslFile::zmslFile(std::string path) : path_(std::move(path)) {}

uint32_t zmslFile::load(const std::function<bool()>& stop, const std::function<void(float)>& progress) {
    index_.clear();
    latest_.clear();
    if (const uint32_t error = simulatorBase::openRecording(reader_, path_))
        return error;
    const uint64_t size = reader_.fileSize();
    uint64_t offset = 0;
    while (offset < size) {
        if (stop && stop())
            return simulatorErrorAbandoned;
        if (progress)
            progress(static_cast<float>(double(offset) / double(size)));
        entry_t entry;
        reader_.seek(offset);
        // The order of the tests matters: a short read leaves no header to judge. As offset is
        // below size here, the subtraction cannot wrap.
        if (reader_.read(&entry.header, sizeof entry.header) != sizeof entry.header ||
            entry.header.magic != zmslMagic ||
            size - offset < zmslHeaderSize + uint64_t(entry.header.storedLength))
            break;
        entry.offset = offset;
        // Recorded times may step back, but a binary search needs them sorted, so the highest time
        // so far is kept: 10, 30, 20, 40 becomes 10, 30, 30, 40, and a search for 25 finds the
        // second record.
        latest_.push_back(latest_.empty() ? entry.header.time : std::max(latest_.back(), entry.header.time));
        index_.push_back(entry);
        offset += zmslHeaderSize + uint64_t(entry.header.storedLength);
    }
    // One broken link refuses the whole log, even when good records came before it.
    if (offset < size || index_.empty()) {
        index_.clear();
        latest_.clear();
        chainEnd_ = offset;
        return simulatorErrorChain;
    }
    return simulatorErrorNone;
}

size_t zmslFile::firstAtOrAfter(uint32_t ms) const {
    return static_cast<size_t>(std::lower_bound(latest_.begin(), latest_.end(), ms) - latest_.begin());
}

size_t zmslFile::startIndex() const {
    for (size_t i = 0; i < index_.size(); ++i)
        if (index_[i].header.kind == zmslKindChannelStatus)
            return i;
    return 0;
}

const uint8_t* zmslFile::body(const entry_t& entry, uint32_t& size) {
    const zmslRecordHeader& h = entry.header;
    // Checked before the buffer grows, so a header cannot demand memory beyond the limit.
    if (h.rawLength > zmslMaxRawLength)
        return nullptr;
    // Both buffers only grow and are reused for the next record, so the lengths passed on come
    // from the header and not from the buffer sizes.
    if (readBuffer_.size() < h.storedLength)
        readBuffer_.resize(h.storedLength);
    reader_.seek(entry.offset + zmslHeaderSize);
    if (reader_.read(readBuffer_.data(), h.storedLength) != h.storedLength)
        return nullptr;
    if (inflateBuffer_.size() < h.rawLength)
        inflateBuffer_.resize(h.rawLength);
    if (hwLogRecord::inflateExact(readBuffer_.data(), h.storedLength, inflateBuffer_.data(), h.rawLength) !=
        hwLogRecord::inflateOk)
        return nullptr;
    size = h.rawLength;
    return inflateBuffer_.data();
}

bool zmslChannelMessage(uint8_t recordKind, const uint8_t* body, uint32_t size, double& channelFrequency,
                        uint32_t& kind, std::vector<uint8_t>& bytes) {
    switch (recordKind) {
    case zmslKindTelemetry:
    case zmslKindTelemetryAlt:
        kind = channelKindTelemetry;
        bytes.assign(body, body + size);
        return true;
    case zmslKindChannelStatus: {
        if (size < statusMinSize)
            return false;
        channelFrequency = static_cast<double>(at<int64_t>(body, 0));
        channelStateSnapshot_t snapshot;
        snapshot.frequency = {at<int64_t>(body, 0), true};
        snapshot.signalLevel = {static_cast<float>(at<double>(body, 12)), true};
        // A recorded 2296 gives (2296 - 2096) / 100 = 2.0.
        snapshot.afcLevel = {static_cast<float>(at<int32_t>(body, 20) - afcZero) / afcScale, true};
        snapshot.bytes[0] = body[24];
        snapshot.bytes[1] = 1;
        const int32_t switchMode = body[26] == 0 ? switchesOff : firstSwitchOn;
        snapshot.attMode = {switchMode, true};
        snapshot.afcOn = {body[27] != 0, true};
        snapshot.lnaMode = {switchMode, true};
        const auto encoded = encodeStateSnapshot(snapshot);
        kind = channelKindStateSnapshot;
        bytes.assign(encoded.begin(), encoded.end());
        return true;
    }
    case zmslKindSpectrum: {
        if (size < zmslSpectrumHeaderSize)
            return false;
        const int32_t n = at<int32_t>(body, 40);
        // The sign is tested before the cast, which would turn a negative count into a huge one;
        // the size test above keeps the subtraction from wrapping.
        if (n < 0 || size - zmslSpectrumHeaderSize < static_cast<uint32_t>(n))
            return false;
        hardware::tunerChannelInfo_t spectrum;
        spectrum.firstFrequency = at<double>(body, 8);
        spectrum.lastFrequency = at<double>(body, 16);
        spectrum.offsetFrequency = channelFrequency - at<double>(body, 0);
        const double high = at<double>(body, 24);
        const double low = at<double>(body, 32);
        spectrum.values.reserve(static_cast<size_t>(n));
        // Codes 0 to 255 span low to high: with low 0 and high 30000, code 51 is 6000, which is
        // stored as 0.2.
        for (int32_t i = 0; i < n; ++i)
            spectrum.values.push_back((body[zmslSpectrumHeaderSize + i] * (high - low) / levelCodes + low) /
                                      levelScale);
        kind = channelKindSpectrumSnapshot;
        bytes = encodeSpectrumSnapshot(spectrum);
        return true;
    }
    case zmslKindTelemetryBits:
        kind = channelKindTelemetry;
        // Each bit becomes one sample, highest bit first: a byte 0x80 gives one sample of 100 and
        // then seven of 156.
        bytes.resize(size_t(size) * 8);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = (body[i / 8] >> (7 - i % 8)) & 1 ? bitSetSample : bitClearSample;
        return true;
    default:
        return false;
    }
}

} // namespace simulator
