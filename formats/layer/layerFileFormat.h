#pragma once
// The layer telegram: the wind at seven standard heights (1.5, 3, 6, 12,
// 18, 24 and 30 km), each interpolated between the two records around it,
// as groups "n dd ff" after the first word, the synoptic index and the term;
// written twice, with speeds in m/s and then in km/h (from 100 km/h on the
// speed less 100 and 50 added to the direction).
#include "formats/nationalTelegram.h"

#include <memory>
#include <string>

namespace formats {

class layerFileFormat : public nationalTelegram {
public:
    static constexpr const char* className = "formats::layerFileFormat";
    layerFileFormat() : nationalTelegram(className, "3|FM-35 file format") {}

    static const fmtBasicInfo_t& staticBasicInfo();
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

    // Holds the telemetry's reader lock throughout; false, with an error,
    // when no standard height was crossed (the head text is written already).
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    // "layer.hdrtext" of the session.
    void
    registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) override;
};

} // namespace formats
