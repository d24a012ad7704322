#pragma once
// The sonde codes the message writers ask for by the names of their WMO
// elements ("0-02-011fm", "0-02-011b", "0-02-015", "0-02-095" ...): the code
// stored with the sounding, else the one its decoder type ("decoder") gives
// in the decoders registry.
#include <cstdint>
#include <string>

namespace kvApp {
class decodersRegistryInterface;
}
namespace meteoSession {
class telemetryDataClass;
}

namespace formats {

// -1 when the sounding has no attributes or the code is known nowhere.
int64_t readSondeCode(meteoSession::telemetryDataClass& telemetry, const kvApp::decodersRegistryInterface* registry,
                      const std::string& name);

} // namespace formats
