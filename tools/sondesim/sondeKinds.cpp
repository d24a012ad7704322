#include "tools/sondesim/sondeKinds.h"

#include "tools/sondesim/analogPulseEncoder.h"
#include "tools/sondesim/qt5PacketEncoder.h"
#include "tools/sondesim/s7NmeaPacketEncoder.h"
#include "tools/sondesim/s7PacketEncoder.h"
#include "tools/sondesim/s8PacketEncoder.h"

namespace sondeSim {

const char* sondeKindName(sondeKind kind) {
    switch (kind) {
    case sondeKind::s7:
        return sondeKindNames::s7;
    case sondeKind::s7Nmea:
        return sondeKindNames::s7Nmea;
    case sondeKind::s8:
        return sondeKindNames::s8;
    case sondeKind::qt5:
        return sondeKindNames::qt5;
    case sondeKind::analog:
        return sondeKindNames::analog;
    }
    return "";
}

std::optional<sondeKind> sondeKindFromName(const std::string& name) {
    for (sondeKind kind : {sondeKind::s7, sondeKind::s7Nmea, sondeKind::s8, sondeKind::qt5, sondeKind::analog})
        if (name == sondeKindName(kind))
            return kind;
    return std::nullopt;
}

std::unique_ptr<packetEncoder> makePacketEncoder(sondeKind kind, const sondeIdentity_t& identity) {
    switch (kind) {
    case sondeKind::s7Nmea:
        return std::make_unique<s7NmeaPacketEncoder>(identity);
    case sondeKind::s8:
        return std::make_unique<s8PacketEncoder>(identity);
    case sondeKind::qt5:
        return std::make_unique<qt5PacketEncoder>();
    case sondeKind::analog:
        return std::make_unique<analogPulseEncoder>();
    case sondeKind::s7:
        break;
    }
    return std::make_unique<s7PacketEncoder>(identity);
}

} // namespace sondeSim
