#pragma once
// The access rights of the locator control protocol: a 16-bit mask granted at
// login (cmdAuthLevelAck) and required per command (command registry).
#include <cstdint>

namespace lcp::access {

inline constexpr uint16_t data = 0x01;               // data messages may flow to the station
inline constexpr uint16_t telemetryConfig = 0x02;    // telemetry configuration
inline constexpr uint16_t writeOperational = 0x04;   // write parameters of tree 0
inline constexpr uint16_t writeConfiguration = 0x08; // write parameters of any other tree
inline constexpr uint16_t readConfiguration = 0x10;  // read parameters of any other tree
inline constexpr uint16_t readOperational = 0x20;    // read parameters of tree 0
inline constexpr uint16_t debug = 0x40;              // debug configuration and messages

inline constexpr uint16_t readAny = readOperational | readConfiguration;
inline constexpr uint16_t writeAny = writeOperational | writeConfiguration;

} // namespace lcp::access
