#pragma once
// The meteo-average message (meteo-11): layer means up to 19 heights from
// 200 m to 30 km. A sounding that stopped below 30 km is continued with the
// increments of an earlier flight of the station, taken from the archive
// through the data cache, and from 14 km up filled with its highest record.
#include "formats/meteo/meteoMessages.h"

#include <cstdint>
#include <string>

namespace formats {

class meteoAverage : public meteo::meteoMessageFormat {
public:
    static constexpr const char* className = "formats::meteoAverage";
    // The data cache's tag of the earlier flights' calculators, in the
    // highest bits of the element parameter.
    static constexpr uint64_t cacheTagBase = 4350;
    // Result code of an interactive write whose earlier flights still load (ms).
    static constexpr int32_t retryDelayMs = 300;

    meteoAverage();
    static const fmtBasicInfo_t& staticBasicInfo();
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }
    // "meteo.statnum" and the opening word.
    void
    registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) override;

    // The cache parameter of an earlier flight's calculator: one per session,
    // configuration and reference level, so no station's message is continued
    // with a calculator built for another.
    static uint64_t cacheParameter(const std::string& sessionUid, const std::string& configId,
                                   int64_t referenceKind);

protected:
    void declareOwnOptions(kvOptions::kvOptDescriptors& set) override;
    void completeCalculator(meteo::meteoCalculator& calculator) override;
    void writeBody(const meteo::meteoCalculator& calculator) override;

private:
    void extrapolate(meteo::meteoCalculator& calculator);
};

} // namespace formats
