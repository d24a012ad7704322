#include "locatorControlProtocol/lcp/proto/telemetryCommands.h"

#include "locatorControlProtocol/lcp/proto/accessMask.h"
#include "locatorControlProtocol/lcp/proto/cmdCodes.h"
#include "locatorControlProtocol/lcp/proto/commandRegistry.h"
#include "locatorControlProtocol/lcp/proto/telemetryReceiver.h"

#include <algorithm>

namespace lcp {

// ---- Telemetry configuration --------------------------------------------------

telemetryConfigPacket::telemetryConfigPacket(uint16_t code, uint16_t wsendfr, uint8_t wcomp, uint32_t tsamplr,
                                             uint8_t tcomp, uint16_t requestId)
    : packet(code, requestId) {
    put(wsendfr);
    put(wcomp);
    put(tsamplr);
    put(tcomp);
    sealWhenAddressed(requestId);
}

telemetryConfigPacket::telemetryConfigPacket(const packet& received) : packet(received) {
    get(wsendfr) && get(wcomp) && get(tsamplr) && get(tcomp);
}

cmdConfigureTelemetry::cmdConfigureTelemetry(uint16_t wsendfr, uint8_t wcomp, uint32_t tsamplr, uint8_t tcomp,
                                             uint16_t requestId)
    : telemetryConfigPacket(cmdConfigureTelemetryCode, wsendfr, wcomp, tsamplr, tcomp, requestId) {}

cmdConfiguredTelemetry::cmdConfiguredTelemetry(uint16_t wsendfr, uint8_t wcomp, uint32_t tsamplr,
                                               uint8_t tcomp, uint16_t requestId)
    : telemetryConfigPacket(cmdConfiguredTelemetryCode, wsendfr, wcomp, tsamplr, tcomp, requestId) {}

// ---- Data ---------------------------------------------------------------------

cmdDataTelemetry::cmdDataTelemetry(uint8_t format, uint32_t sampleRate, const void* samples, uint16_t count,
                                   uint16_t requestId)
    : packet(cmdDataTelemetryCode, requestId) {
    put(format);
    put(sampleRate);
    if (format == sampleFormat::linear16)
        putBlock(static_cast<const int16_t*>(samples), count);
    else
        putBlock(static_cast<const uint8_t*>(samples), count);
    sealWhenAddressed(requestId);
}

cmdDataTelemetry::cmdDataTelemetry(const packet& received) : packet(received) {
    if (!(get(format) && get(sampleRate)))
        return;
    if (format == sampleFormat::linear16)
        getBlock(samples16);
    else
        getBlock(samples8);
    count = static_cast<uint16_t>(samples16.size() + samples8.size());
}

cmdDataWindow::cmdDataWindow(const dataWindowHeader_t& header, const uint8_t* firstBlock,
                             const uint8_t* secondBlock, uint16_t requestId)
    : packet(cmdDataWindowCode, requestId) {
    put(header.points);
    put(header.marker);
    put(header.start);
    put(header.stop);
    put(header.highlightBegin);
    put(header.highlightEnd);
    if (header.points && putRaw(firstBlock, header.points) == header.points)
        putRaw(secondBlock, header.points);
    sealWhenAddressed(requestId);
}

cmdDataWindow::cmdDataWindow(const packet& received) : packet(received) {
    if (!(get(header.points) && get(header.marker) && get(header.start) && get(header.stop) &&
          get(header.highlightBegin) && get(header.highlightEnd)))
        return;
    firstBlock.assign(header.points, 0);
    secondBlock.assign(header.points, 0);
    getRaw(firstBlock.data(), header.points) && getRaw(secondBlock.data(), header.points);
}

cmdSpectrumData::cmdSpectrumData(double startFrequency, double stopFrequency, double minLevel,
                                 double maxLevel, const uint8_t* levels, uint16_t count, uint16_t requestId)
    : packet(cmdSpectrumDataCode, requestId) {
    put(startFrequency);
    put(stopFrequency);
    put(minLevel);
    put(maxLevel);
    putBlock(levels, count);
    sealWhenAddressed(requestId);
}

cmdSpectrumData::cmdSpectrumData(const packet& received) : packet(received) {
    get(startFrequency) && get(stopFrequency) && get(minLevel) && get(maxLevel) && getBlock(levels);
    count = static_cast<uint16_t>(levels.size());
}

// ---- Debug messages -----------------------------------------------------------

debugLevelPacket::debugLevelPacket(uint16_t code, uint8_t level, uint16_t requestId)
    : packet(code, requestId) {
    put(level);
    sealWhenAddressed(requestId);
}

debugLevelPacket::debugLevelPacket(const packet& received) : packet(received) {
    get(level);
}

cmdConfigureDebug::cmdConfigureDebug(uint8_t level, uint16_t requestId)
    : debugLevelPacket(cmdConfigureDebugCode, level, requestId) {}

cmdConfigureDebugAck::cmdConfigureDebugAck(uint8_t level, uint16_t requestId)
    : debugLevelPacket(cmdConfigureDebugAckCode, level, requestId) {}

cmdDebugMessage::cmdDebugMessage(const debugRecord_t* records, uint16_t count, uint16_t requestId)
    : packet(cmdDebugMessageCode, requestId) {
    for (uint16_t i = 0; i < count; ++i) {
        // Only records that fit whole go out.
        const debugRecord_t& r = records[i];
        const size_t textLength = std::min<size_t>(r.text.size(), 255);
        if (getCursor() + 2 + textLength > maxPayload)
            break;
        put(r.level);
        putString(r.text);
    }
    sealWhenAddressed(requestId);
}

cmdDebugMessage::cmdDebugMessage(const packet& received) : packet(received) {
    while (remaining() > 0) {
        debugRecord_t record;
        get(record.level);
        const bool complete = getString(record.text);
        records.push_back(std::move(record));
        if (!complete)
            break;
    }
    if (records.empty())
        markInvalid();
}

void registerTelemetryCommands() {
    commandRegistrator<cmdConfigureTelemetry>(cmdConfigureTelemetryCode, access::telemetryConfig, false);
    commandRegistrator<cmdConfiguredTelemetry>(cmdConfiguredTelemetryCode, access::telemetryConfig, true);
    commandRegistrator<cmdDataTelemetry>(cmdDataTelemetryCode, access::data, true);
    commandRegistrator<cmdDataWindow>(cmdDataWindowCode, access::data, true);
    commandRegistrator<cmdSpectrumData>(cmdSpectrumDataCode, access::data, true);
    commandRegistrator<cmdConfigureDebug>(cmdConfigureDebugCode, access::debug, false);
    commandRegistrator<cmdConfigureDebugAck>(cmdConfigureDebugAckCode, access::debug, true);
    commandRegistrator<cmdDebugMessage>(cmdDebugMessageCode, access::debug, true);
}

} // namespace lcp
