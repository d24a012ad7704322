#include "formats/fmtOptionsSource.h"

#include "formats/fmtIOContext.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsLinkedCollection.h"

namespace formats {

std::shared_ptr<kvOptions::optionsInterface> sessionOptionsOf(const fmtIOContext_t& context) {
    if (const auto& telemetry = context.getTelemetryData())
        if (auto attributes = telemetry->options())
            return attributes;
    if (const auto& source = context.getSource())
        return source->options();
    return {};
}

} // namespace formats
