#include "formats/sondeCodes.h"

#include "meteoSessions/dataContainers/sessionAttributes.h"

namespace formats {

int64_t readSondeCode(meteoSession::telemetryDataClass& telemetry, const kvApp::kvApplication*,
                      const std::string& name) {
    // No decoder type answers yet: a code not stored with the sounding is unknown.
    return meteoSession::sessionAttributes(telemetry).readSondeCode(name, {});
}

} // namespace formats
