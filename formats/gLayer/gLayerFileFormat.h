#pragma once
// The ground-layer telegram: a head line (first word, synoptic index, term)
// and one fixed-column line per ground-layer level (100 m to 1000 m every
// 100 m, 2000 m and 4000 m above the station): height in decametres,
// pressure, wind speed and direction, temperature, humidity and dew-point
// deficit. Missing values are solidi of their column's width.
#include "formats/nationalTelegram.h"

#include <memory>
#include <string>

namespace formats {

class gLayerFileFormat : public nationalTelegram {
public:
    static constexpr const char* className = "formats::gLayerFileFormat";
    gLayerFileFormat() : nationalTelegram(className, "3|FM-35 file format") {}

    static const fmtBasicInfo_t& staticBasicInfo();
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

    // Holds the telemetry's reader lock throughout; false, with an error and
    // nothing written, when the table has no ground-layer level.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    // "glayer.hdrtext" of the session.
    void
    registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) override;
};

} // namespace formats
