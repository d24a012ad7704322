#include "hwLocatorTesseline/hwLocatorTesseline.h"

// What the locator sends (telemetry, data windows, spectra, its log lines and
// parameter values), each written to the set's hardware log while recording,
// and the replay that feeds the same records back in their place.

#include "logControl/processLogger.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwComponents/hwComponentTelemetryView.h"
#include "hwLocatorTesseline/locatorLogGroup.h"
#include "hwLocatorTesseline/locatorSimulatedClient.h"
#include "hwLocatorTesseline/tesseLineTunerChannel.h"
#include "hardware/simulating/hwLogFormat.h"
#include "hardware/simulating/streamWriter.h"
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"

namespace hardware {

void hwLocatorTesseline::telemetrySamples(const std::vector<int16_t>& samples, int32_t sampleRate) {
    if (getSimulationMode())
        return;
    std::vector<int8_t> bytes(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        bytes[i] = int8_t(samples[i] / 256);
    if (auto set = hwLocatorBase::getHardware())
        if (simulator::streamWriter* writer = set->getStreamWriter(); writer && writer->isEnabled()) {
            const auto payload = locatorRecords::telemetry(sampleRate, bytes.data(), bytes.size());
            writer->writeRecord(this, simulator::locatorKindTelemetry, {{payload.data(), payload.size()}});
        }
    kvBaseTypes::telemetryAttributes_t attributes;
    attributes.sampleRate = sampleRate;
    distributeTelemetry(bytes.data(), uint32_t(bytes.size()), attributes);
    if (telemetryView)
        telemetryView->putSamples(bytes.data(), bytes.size());
}

void hwLocatorTesseline::dataWindow(const std::vector<uint8_t>& firstBlock,
                                    const std::vector<uint8_t>& secondBlock,
                                    const lcp::dataWindowHeader_t& header) {
    if (getSimulationMode())
        return;
    if (auto set = hwLocatorBase::getHardware())
        if (simulator::streamWriter* writer = set->getStreamWriter(); writer && writer->isEnabled()) {
            const auto payload = locatorRecords::window(header, firstBlock, secondBlock);
            writer->writeRecord(this, simulator::locatorKindWindow, {{payload.data(), payload.size()}});
        }
    setOscilloscopeData(secondBlock, firstBlock, header);
}

void hwLocatorTesseline::spectrumData(double startFrequency, double stopFrequency, double minLevel,
                                      double maxLevel, const uint8_t* levels, uint16_t count) {
    if (getSimulationMode())
        return;
    if (tunerChannel)
        tunerChannel->storeSpectrum(startFrequency, stopFrequency, minLevel, maxLevel, levels, count);
    if (auto set = hwLocatorBase::getHardware())
        if (simulator::streamWriter* writer = set->getStreamWriter(); writer && writer->isEnabled()) {
            const auto payload =
                locatorRecords::spectrum(startFrequency, stopFrequency, minLevel, maxLevel, levels, count);
            writer->writeRecord(this, simulator::locatorKindSpectrum, {{payload.data(), payload.size()}});
        }
}

void hwLocatorTesseline::remoteLog(unsigned char severity, const std::string& text) const {
    // The locator's own level decides, not this module's group: only the
    // logger's level is checked, and an unknown level is always written.
    const int32_t level = severity >= 1 && severity <= 6 ? int32_t(severity) : int32_t(kvLog::none);
    if (level != kvLog::none && kvLog::processLoggerMaxSeverity() < level)
        return;
    kvLog::recordBuilder(level, __PRETTY_FUNCTION__, __LINE__, __FILE__,
                         static_cast<const hwLocatorBase*>(this))
            .stream()
        << "Remote log (" << componentName << "): " << text;
}

// ---- Recording and replay ------------------------------------------------------

// What the replay of the device's records rebuilds: the simulated client's
// parameters, the telemetry, the window and the channel's spectrum.
class hwLocatorTesseline::replayTarget : public locatorReplayTarget {
public:
    explicit replayTarget(hwLocatorTesseline& device) : device(device) {}

    void replayTelemetry(int32_t sampleRate, const int8_t* samples, uint32_t count) override {
        kvBaseTypes::telemetryAttributes_t attributes;
        attributes.sampleRate = sampleRate;
        attributes.replayed = 1;
        device.distributeTelemetry(samples, count, attributes);
        if (device.telemetryView)
            device.telemetryView->putSamples(samples, size_t(count));
    }
    void replayWindow(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
                      const lcp::dataWindowHeader_t& header) override {
        device.setOscilloscopeData(second, first, header);
    }
    void replayParameterValue(lcp::cfgType_t tree, uint16_t id, const std::vector<uint8_t>& data) override {
        if (!device.simulatedClient ||
            !device.simulatedClient->getConnParameters()->injectValue(id, tree, data))
            KVLOG_LOCATOR(::kvLog::warning, &device)
                << "Parameter value not accepted: "
                << "  cfgt = " << uint16_t(tree) << "  idx = " << id << "  dlen = " << data.size();
    }
    void replayParameterDescription(lcp::cfgType_t tree,
                                    std::shared_ptr<lcp::parameterDescription> description) override {
        if (!device.simulatedClient)
            return;
        KVLOG_LOCATOR(::kvLog::verbose, &device)
            << "putting: type = " << description->getValueType() << "  cfgt = " << uint16_t(tree)
            << "  listIdx = " << description->getListId() << "  size = " << int(description->getValueSize())
            << "  parentindex = " << description->getParentId()
            << "  maxbuf = " << hwLocatorBase::hexPairsText(description->getMin().data(), ':')
            << "  minbuf = " << hwLocatorBase::hexPairsText(description->getMax().data(), ':')
            << "  mnemo = " << description->getName() << "  name = " << description->getDescription();
        device.simulatedClient->getConnParameters()->storeDescription(description, tree);
    }
    void replayListItem(lcp::cfgType_t tree, uint16_t listId, uint16_t index, lcp::listItem_t item) override {
        if (device.simulatedClient)
            device.simulatedClient->getConnParameters()->addListItem(tree, listId, index, std::move(item));
    }
    void replaySpectrum(double startFrequency, double stopFrequency, double minLevel, double maxLevel,
                        const uint8_t* levels, uint16_t count) override {
        if (device.tunerChannel)
            device.tunerChannel->storeSpectrum(startFrequency, stopFrequency, minLevel, maxLevel, levels,
                                               count);
    }

private:
    hwLocatorTesseline& device;
};

std::unique_ptr<locatorReplayTarget> hwLocatorTesseline::makeReplayTarget(hwLocatorTesseline& device) {
    return std::make_unique<replayTarget>(device);
}

void hwLocatorTesseline::setSimulationMode(bool on) {
    if (on && simulatedClient)
        simulatedClient->resetParameters();
    simulator::componentInterface::setSimulationMode(on);
}

void hwLocatorTesseline::recordParameter(const lcp::transValue& value,
                                         const lcp::parameterDescription& description, lcp::cfgType_t tree) {
    if (getSimulationMode())
        return;
    auto set = hwLocatorBase::getHardware();
    if (simulator::streamWriter* writer = set ? set->getStreamWriter() : nullptr)
        recorder.recordParameter(*writer, activeParameters(), value, description, tree);
}

void hwLocatorTesseline::simulateMessage(uint32_t kind, const void* data, size_t size) {
    replayLocatorRecord(kind, data, size, *replay);
}

} // namespace hardware