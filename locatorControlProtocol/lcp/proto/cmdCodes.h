#pragma once
// The command codes of the locator control protocol: the 16-bit code in every
// packet header. Each code has one command class derived from lcp::packet.
#include <cstdint>

namespace lcp {

enum cmdCodes_t : uint16_t {
    // Login
    cmdAuthInitiateCode = 0x1001,
    cmdAuthBeginCode = 0x1002,
    cmdAuthenticateCode = 0x1003,
    cmdAuthLevelAckCode = 0x1004,
    // Telemetry configuration
    cmdConfigureTelemetryCode = 0x2001,
    cmdConfiguredTelemetryCode = 0x2002,
    // Data sent by the locator unasked
    cmdDataTelemetryCode = 0x3001,
    cmdDataWindowCode = 0x3002,
    cmdSpectrumDataCode = 0x3003,
    // Debug messages
    cmdConfigureDebugCode = 0x4001,
    cmdConfigureDebugAckCode = 0x4002,
    cmdDebugMessageCode = 0x4003,
    // Parameter trees
    cmdConfigGetDescriptionCode = 0x5001,
    cmdConfigGetDescriptionAckCode = 0x5002,
    cmdConfigGetParamCode = 0x5010,
    cmdConfigGetParamAckCode = 0x5011,
    cmdConfigGetValueCode = 0x5021,
    cmdConfigGetValueAckCode = 0x5022,
    cmdConfigSetValueCode = 0x5031,
    cmdConfigSetValueAckCode = 0x5032,
    cmdConfigGetListCode = 0x5041,
    cmdConfigGetListAckCode = 0x5042,
    cmdConfigSubscribeCode = 0x5051,
    cmdConfigSubscribeAckCode = 0x5052,
};

} // namespace lcp
