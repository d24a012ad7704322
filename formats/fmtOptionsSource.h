#pragma once
// Where the writers of a save read the station, surface and per-session
// values: the attributes stored with the telemetry, else the options of the
// context's sounding source.
#include <memory>

namespace kvOptions {
class optionsInterface;
}

namespace formats {

class fmtIOContext_t;

// Empty when the telemetry has no attributes and the context no source.
std::shared_ptr<kvOptions::optionsInterface> sessionOptionsOf(const fmtIOContext_t& context);

} // namespace formats
