#include "formats/sondeCodes.h"

#include "appCore/decodersRegistryInterface.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"

namespace formats {

int64_t readSondeCode(meteoSession::telemetryDataClass& telemetry, const kvApp::decodersRegistryInterface* registry,
                      const std::string& name) {
    meteoSession::sondeCodeLookup_t lookup;
    if (registry) {
        const auto options = telemetry.options();
        const std::string type = options ? options->getString("decoder", std::string()) : std::string();
        // The registry answers 0 for a type it does not know: that code is unknown, not 0.
        if (!registry->typeInfo(type).typeId.empty())
            lookup = [registry, type](const std::string& code) { return registry->getCode(type, code); };
    }
    return meteoSession::sessionAttributes(telemetry).readSondeCode(name, lookup);
}

} // namespace formats
