#pragma once
// The storm telegram: one line naming the first level above the launch at
// which the wind reaches the session's storm threshold ("storm.speed"),
// provided it lies at or below the search ceiling ("storm.height"):
// first word, synoptic index, term, 11111, 6HHHH (geopotential decametres)
// and 6ddff (direction in tens of degrees, speed; 500 added to the direction
// and 100 taken from the speed from 100 m/s on). No telegram without a storm.
#include "formats/nationalTelegram.h"

#include <memory>
#include <string>

namespace formats {

class stormFileFormat : public nationalTelegram {
public:
    static constexpr const char* className = "formats::stormFileFormat";
    stormFileFormat() : nationalTelegram(className, "3|Storm file format") {}

    static const fmtBasicInfo_t& staticBasicInfo();
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

    // Holds the telemetry's reader lock throughout; false, with an error and
    // nothing written, when the sounding is too short or has no storm level.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    // "storm.hdrtext", "storm.height" and "storm.speed" of the session.
    void
    registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) override;

    // The 6ddff group of a wind; solidi for a direction that is not valid.
    static std::string windGroup(double speed, double direction, bool directionValid);
};

} // namespace formats
