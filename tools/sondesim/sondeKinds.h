#pragma once
// The sonde models the synthesiser can send, their names on the command line
// and their packet encoders.
#include "tools/sondesim/additionalParameters.h"
#include "tools/sondesim/packetEncoder.h"

#include <memory>
#include <optional>
#include <string>

namespace sondeSim {

enum class sondeKind { s7, s7Nmea, s8, qt5, analog };

namespace sondeKindNames {
constexpr const char* s7 = "s7";
constexpr const char* s7Nmea = "s7nmea";
constexpr const char* s8 = "s8";
constexpr const char* qt5 = "5qt";
constexpr const char* analog = "analog";
} // namespace sondeKindNames

const char* sondeKindName(sondeKind kind);
std::optional<sondeKind> sondeKindFromName(const std::string& name);
std::unique_ptr<packetEncoder> makePacketEncoder(sondeKind kind, const sondeIdentity_t& identity);

} // namespace sondeSim
