#include "hardware/ostra-eth-sb/tunerChannelOstraEthSb.h"

#include "logControl/processLogger.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwComponents/hwComponentTypes.h"
#include "hardware/ostra-eth-sb/common/tunerUdpConnector.h"
#include "hardware/ostra-eth-sb/spectrumTransform.h"
#include "hardware/ostra-eth-sb/telemetryBits.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "hardware/simulating/channelSnapshots.h"
#include "hardware/simulating/hwLogFormat.h"
#include "hardware/simulating/streamWriter.h"
#include "options/msClock.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

KV_LOG_GROUP("tunChOstEt", "Ostra BS ethernet tuner channel", 6);

namespace bsOstraEth {

namespace {

constexpr const char* channelId = "channel-0";

int64_t nowMs() {
    return kvOptions::intervalTimer::nowMs();
}

} // namespace

hwTunerChannelClassOstraEthSb::hwTunerChannelClassOstraEthSb(std::weak_ptr<hardware::zmBaseStationHardware> hardware,
                                                             hwTunerClassOstraEthSb* tuner, const std::string& name)
    : hardware::hwTunerChannelBase(tuner),
      hardware::hwComponentBase(std::move(hardware), name.empty() ? channelId : name,
                                hardware::componentTypeTunerChannel),
      simulator::componentInterface(name.empty() ? channelId : name, hardware::componentTypeTunerChannel),
      parent_(tuner) {
    KVLOGO_I << "Created tuner channel eth-sb  " << static_cast<const void*>(this);
}

hwTunerChannelClassOstraEthSb::~hwTunerChannelClassOstraEthSb() {
    KVLOGO_I << "Destroyed tuner channel eth-sb " << static_cast<const void*>(this);
}

dt::trString hwTunerChannelClassOstraEthSb::getSimulatorInterfaceName() const {
    return KV_TR("bsOstraEth::hwTunerClassOstraEthSb", "Ostra ethernet single-board tuner");
}

bool hwTunerChannelClassOstraEthSb::liveMode() const {
    return !getSimulationMode() || replayFromPackets_.load();
}

bool hwTunerChannelClassOstraEthSb::held(const std::atomic<int64_t>& at) const {
    const int64_t t = at.load();
    return t != noRequest && nowMs() - t < holdTimeMs;
}

// ---- Requests and getters -----------------------------------------------

void hwTunerChannelClassOstraEthSb::setFrequency(double hz) {
    if (getSimulationMode() || !parent_)
        return;
    requestedFrequency_.store(hz);
    frequencyAt_.store(nowMs());
    if (OstraUdpConnector* c = parent_->getConnector())
        c->setFrequency(0, hz);
    std::lock_guard lock(statusMutex_);
    status_.frequency = static_cast<uint32_t>(static_cast<int64_t>(hz));
    statusFrequency_.store(status_.frequency);
}

void hwTunerChannelClassOstraEthSb::setLnaMode(int mode) {
    if (getSimulationMode() || !parent_)
        return;
    if (OstraUdpConnector* c = parent_->getConnector())
        c->setLnaMode(0, mode);
    requestedLna_.store(mode);
    lnaAt_.store(nowMs());
}

void hwTunerChannelClassOstraEthSb::setAfc(bool on) {
    if (getSimulationMode() || !parent_)
        return;
    if (OstraUdpConnector* c = parent_->getConnector())
        c->setAfc(0, on ? 1 : 0);
    requestedAfc_.store(on);
    afcAt_.store(nowMs());
}

void hwTunerChannelClassOstraEthSb::setAttMode(int mode) {
    if (getSimulationMode() || !parent_)
        return;
    if (OstraUdpConnector* c = parent_->getConnector())
        c->setAttMode(0, mode);
    requestedAtt_.store(mode);
    attAt_.store(nowMs());
}

kvBaseTypes::validatableValue<int> hwTunerChannelClassOstraEthSb::switchMode(bool lna, const std::atomic<int64_t>& at,
                                                                            int requested) const {
    if (held(at))
        return {requested, true};
    std::lock_guard lock(statusMutex_);
    if (!statusReceived_)
        return {0, false};
    return lna ? hardware::modeFromSwitches(status_.lna1, status_.lna2)
               : hardware::modeFromSwitches(status_.att1, status_.att2);
}

kvBaseTypes::validatableValue<int> hwTunerChannelClassOstraEthSb::getLnaMode() const {
    if (!liveMode()) {
        std::lock_guard lock(replayMutex_);
        return {replayLna_.value, replayLna_.valid};
    }
    return switchMode(true, lnaAt_, requestedLna_.load());
}

kvBaseTypes::validatableValue<int> hwTunerChannelClassOstraEthSb::getAttMode() const {
    if (!liveMode()) {
        std::lock_guard lock(replayMutex_);
        return {replayAtt_.value, replayAtt_.valid};
    }
    return switchMode(false, attAt_, requestedAtt_.load());
}

kvBaseTypes::validatableValue<bool> hwTunerChannelClassOstraEthSb::getAfc() const {
    if (!liveMode()) {
        std::lock_guard lock(replayMutex_);
        return replayAfc_;
    }
    if (held(afcAt_))
        return {requestedAfc_.load(), true};
    std::lock_guard lock(statusMutex_);
    return statusReceived_ ? kvBaseTypes::validatableValue<bool>{status_.afc != 0, true}
                           : kvBaseTypes::validatableValue<bool>{false, false};
}

kvBaseTypes::validatableValue<double> hwTunerChannelClassOstraEthSb::getFrequency() const {
    if (!liveMode()) {
        std::lock_guard lock(replayMutex_);
        return {double(replayFrequency_.value), replayFrequency_.valid};
    }
    if (held(frequencyAt_))
        return {requestedFrequency_.load(), true};
    return {double(statusFrequency_.load()), statusReceived_.load()};
}

kvBaseTypes::validatableValue<float> hwTunerChannelClassOstraEthSb::getAfcLevel() const {
    if (!liveMode()) {
        std::lock_guard lock(replayMutex_);
        return replayAfcLevel_;
    }
    std::lock_guard lock(statusMutex_);
    return {float(status_.afcValue / 600.0), statusReceived_};
}

kvBaseTypes::validatableValue<float> hwTunerChannelClassOstraEthSb::getRssi() const {
    if (!liveMode()) {
        std::lock_guard lock(replayMutex_);
        return replayRssi_;
    }
    std::lock_guard lock(statusMutex_);
    return {status_.rssi, statusReceived_};
}

hardware::rssiScale_t hwTunerChannelClassOstraEthSb::getRssiScale() const {
    return {true, -120.0, -110.0, -40.0, -10.0, -80.0, -60.0};
}

// ---- Packets ------------------------------------------------------------

void hwTunerChannelClassOstraEthSb::writeLog(uint32_t kind, const void* bytes, size_t size) {
    if (auto hw = getHardware())
        if (simulator::streamWriter* writer = hw->getStreamWriter())
            writer->writeData(this, kind, bytes, size);
}

void hwTunerChannelClassOstraEthSb::processPacket(const osvcProtocol::osvcPacket* packet) {
    if (getSimulationMode())
        return;
    const uint8_t* payload = packet->payload();
    const uint16_t length = packet->payloadLength();
    switch (packet->type()) {
    case osvcProtocol::ptTelemetry:
        if (lowQuality_.load()) {
            if (bitBuffer_.size() != lowQualityBits / 8)
                bitBuffer_.assign(lowQualityBits / 8, 0);
            for (uint16_t i = 0; i < length; ++i) {
                if (!(payload[i] & 0x80))
                    bitBuffer_[bitCount_ / 8] |= uint8_t(1u << (7 - bitCount_ % 8));
                if (++bitCount_ == lowQualityBits) {
                    writeLog(simulator::channelKindTelemetryBits, bitBuffer_.data(), bitBuffer_.size());
                    std::fill(bitBuffer_.begin(), bitBuffer_.end(), 0);
                    bitCount_ = 0;
                }
            }
        } else {
            writeLog(simulator::channelKindTelemetry, payload, length);
        }
        deliverTelemetry(reinterpret_cast<const int8_t*>(payload), length);
        break;
    case osvcProtocol::ptSpectrumBlock:
        if (length != osvcProtocol::spectrumBlockSize)
            break;
        if (!lowQuality_.load() || spectrumsSinceLog_ == 0)
            writeLog(simulator::channelKindSpectrumBlock, payload, length);
        addSpectrumBlock(liveAssembly_, payload, packet->holder);
        break;
    case osvcProtocol::ptTunerStatus:
        writeLog(simulator::channelKindStatus, payload, length);
        if (length >= sizeof(osvcProtocol::osvcTunerInfoRecord))
            setTunerBasicRec(reinterpret_cast<const osvcProtocol::osvcTunerInfoRecord*>(payload));
        break;
    default:
        break;
    }
}

void hwTunerChannelClassOstraEthSb::setTunerBasicRec(const osvcProtocol::osvcTunerInfoRecord* record) {
    osvcProtocol::osvcTunerInfoRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    std::lock_guard lock(statusMutex_);
    if (!statusReceived_) {
        KVLOGO_I << "Initial tuner status received, Freq: " << copy.frequency << " Hz";
        KVLOGO_I << "Initial tuner status received, rssi: " << copy.rssi << "dbm";
        KVLOGO_I << "Initial tuner status received, afc: " << copy.afcValue;
        KVLOGO_I << "Initial tuner status received, sync: " << (copy.sync ? "YES" : "NO");
    }
    status_ = copy;
    statusFrequency_.store(copy.frequency);
    statusReceived_ = true;
}

void hwTunerChannelClassOstraEthSb::clearStatusReceived() {
    std::lock_guard lock(statusMutex_);
    statusReceived_ = false;
}

void hwTunerChannelClassOstraEthSb::keepBlock(spectrumBlocks_t& spectrum, const uint8_t* block,
                                              osvcProtocol::datagram_t* holder) {
    if (spectrum.used == spectrum.blocks.size())
        spectrum.blocks.emplace_back();
    osvcProtocol::datagram_t& slot = spectrum.blocks[spectrum.used++];
    // The datagram's own buffer is kept, and a spare left in its place.
    if (holder && *holder && (*holder)->data() + osvcProtocol::frameHeaderSize == block) {
        std::swap(slot, *holder);
        return;
    }
    if (!slot)
        slot = std::make_unique<osvcProtocol::datagramBytes_t>();
    std::memcpy(slot->data() + osvcProtocol::frameHeaderSize, block, osvcProtocol::spectrumBlockSize);
}

void hwTunerChannelClassOstraEthSb::addSpectrumBlock(spectrumAssembly_t& assembly, const uint8_t* block,
                                                     osvcProtocol::datagram_t* holder) {
    osvcProtocol::osvcSpectrumBlockHeader h;
    std::memcpy(&h, block, sizeof h);
    spectrumBlocks_t& filling = spectra_[assembly.filling];
    if (h.firstIndex == 0) {
        assembly.fillPosition = 0;
        filling.used = 0;
        // A length the transform cannot take (or an absurd one from a faulty
        // board) is not taken: the spectrum is dropped.
        filling.sampleCount = isSpectrumLength(h.sampleCount) ? h.sampleCount : 0;
        filling.sampleRate = h.sampleRate;
        filling.windowCentre = h.windowCentre;
        filling.windowWidth = h.windowWidth;
        filling.tunedFrequency = static_cast<int32_t>(static_cast<int64_t>(getFrequency().value));
    }
    if (filling.sampleCount == 0 || h.firstIndex != assembly.fillPosition ||
        uint64_t(h.firstIndex) + h.blockLength > filling.sampleCount ||
        h.blockLength > osvcProtocol::spectrumBlockMaxSamples || h.sampleRate != filling.sampleRate ||
        filling.used == maxSpectrumBlocks) {
        assembly.fillPosition = 0;
        filling.used = 0;
        return;
    }
    keepBlock(filling, block, holder);
    if (h.firstIndex + h.blockLength < filling.sampleCount) {
        assembly.fillPosition = h.firstIndex + h.blockLength;
        return;
    }
    assembly.fillPosition = 0;
    filling.counter = spectrumCount_.fetch_add(1) + 1;
    // The slot's spectrum comes back to be filled next: either one never
    // taken, or one the reader has let go of.
    assembly.filling = uint8_t(slot_.exchange(uint8_t(assembly.filling | freshSlot)) & ~freshSlot);
    spectra_[assembly.filling].used = 0;
    if (&assembly == &liveAssembly_)
        spectrumsSinceLog_ = (spectrumsSinceLog_ + 1) % 5;
}

bool hwTunerChannelClassOstraEthSb::getSpectrum(hardware::tunerChannelInfo_t& info) {
    if (!liveMode()) {
        std::lock_guard lock(replayMutex_);
        if (!replaySpectrumPresent_ || info.counter == replaySpectrum_.counter)
            return false;
        info = replaySpectrum_;
        return true;
    }
    const int32_t count = spectrumCount_.load();
    if (count == 0 || count == info.counter)
        return false;
    std::lock_guard view(transformMutex_);
    // Only this side clears the fresh mark, so a fresh slot stays fresh
    // until taken here, whatever the receiving thread puts in it meanwhile.
    if (slot_.load() & freshSlot)
        shown_ = uint8_t(slot_.exchange(shown_) & ~freshSlot);
    const spectrumBlocks_t& shown = spectra_[shown_];
    if (shown.counter == 0 || shown.counter == info.counter || shown.sampleRate < minSpectrumRate ||
        shown.sampleCount < minTransformLength)
        return false;
    if (spectrumCache_.counter != shown.counter) {
        if (transformed_ != shown.counter) {
            // The blocks were checked to cover the N samples in order.
            transformInput_.resize(shown.sampleCount);
            for (size_t b = 0; b < shown.used; ++b) {
                const uint8_t* block = shown.blocks[b]->data() + osvcProtocol::frameHeaderSize;
                osvcProtocol::osvcSpectrumBlockHeader h;
                std::memcpy(&h, block, sizeof h);
                std::copy(block + sizeof h, block + sizeof h + h.blockLength,
                          transformInput_.begin() + h.firstIndex);
            }
            magnitudeSpectrum(transformInput_, transform_);
            transformed_ = shown.counter;
        }
        const auto n = uint32_t(transform_.size());
        const uint32_t rate = shown.sampleRate;
        const double d = double(uint32_t(2u * rate) / n);
        const double f = double(rate / 2) - d;
        const double e = double(n / 2);
        const double offset = double(uint32_t(shown.tunedFrequency) - shown.windowCentre);
        const double low = double(uint32_t(shown.windowCentre - shown.windowWidth / 2));
        const double high = double(uint32_t(shown.windowCentre + shown.windowWidth / 2));
        // A window reaching outside the sampled band (0 to half the rate,
        // indexes 0 to N/2) is cut to it.
        const auto index = [&](double hz) {
            const double i = std::round((hz - d) * e / f);
            return int64_t(std::clamp(i, 0.0, e));
        };
        const int64_t lo = index(low);
        const int64_t hi = index(high);
        if (hi - lo + 1 <= 7)
            return false;
        spectrumCache_.counter = shown.counter;
        spectrumCache_.firstFrequency = double(lo) * f / e + d;
        spectrumCache_.lastFrequency = double(hi) * f / e + d;
        spectrumCache_.offsetFrequency = offset;
        spectrumCache_.values.assign(transform_.begin() + lo, transform_.begin() + hi + 1);
    }
    info = spectrumCache_;
    return true;
}

// ---- Replay -------------------------------------------------------------

void hwTunerChannelClassOstraEthSb::simulateMessage(uint32_t kind, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    switch (kind) {
    case simulator::channelKindTelemetry:
        deliverTelemetry(static_cast<const int8_t*>(data), uint32_t(size));
        break;
    case simulator::channelKindSpectrumBlock:
        if (size == osvcProtocol::spectrumBlockSize) {
            addSpectrumBlock(replayAssembly_, bytes, nullptr);
            replayFromPackets_.store(true);
        }
        break;
    case simulator::channelKindStatus:
        // The whole record is copied: a shorter one would be read past its end.
        if (size >= sizeof(osvcProtocol::osvcTunerInfoRecord)) {
            setTunerBasicRec(reinterpret_cast<const osvcProtocol::osvcTunerInfoRecord*>(bytes));
            replayFromPackets_.store(true);
        }
        break;
    case simulator::channelKindTelemetryBits: {
        std::lock_guard lock(replaySamplesMutex_);
        if (replaySamples_.size() < size * 8)
            replaySamples_.resize(size * 8);
        expandTelemetryBits(bytes, size, replaySamples_.data());
        deliverTelemetry(replaySamples_.data(), uint32_t(size * 8));
        break;
    }
    default:
        // Snapshots come only through simulateSnapshot, never from a hardware log.
        break;
    }
}

void hwTunerChannelClassOstraEthSb::simulateSnapshot(uint32_t kind, const void* data, size_t size) {
    if (kind == simulator::channelKindSpectrumSnapshot) {
        hardware::tunerChannelInfo_t spectrum;
        if (!simulator::decodeSpectrumSnapshot(data, size, spectrum))
            return;
        const int32_t counter = spectrumCount_.fetch_add(1) + 1;
        std::lock_guard lock(replayMutex_);
        replaySpectrum_ = std::move(spectrum);
        replaySpectrumPresent_ = true;
        replayFromPackets_.store(false);
        replaySpectrum_.counter = counter;
    } else if (kind == simulator::channelKindStateSnapshot) {
        simulator::channelStateSnapshot_t s;
        if (!simulator::decodeStateSnapshot(data, size, s))
            return;
        std::lock_guard lock(replayMutex_);
        replayFrequency_ = {s.frequency.value, s.frequency.valid};
        replayRssi_ = s.signalLevel;
        replayAfcLevel_ = s.afcLevel;
        replayAtt_ = s.attMode;
        replayAfc_ = s.afcOn;
        replayLna_ = s.lnaMode;
        replayFromPackets_.store(false);
    } else {
        simulateMessage(kind, data, size);
    }
}

} // namespace bsOstraEth
