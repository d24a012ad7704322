#include "formats/stationHeight.h"

#include "formats/fmtIOContext.h"
#include "geoMath/egmCorrectorInterpolator.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

namespace formats {

double stationSeaLevelHeight(kvOptions::optionsInterface& options,
                             const egm2008::correctorInterpolator* geoid) {
    const double wgs84 = options.getDouble("station.pos.alt", 0.0);
    if (!geoid)
        return wgs84;
    return geoid->seaLevelHeight(wgs84, options.getDouble("station.pos.lat", 0.0),
                                 options.getDouble("station.pos.lon", 0.0));
}

double stationSeaLevelHeight(kvOptions::optionsInterface& options, const fmtIOContext_t& context) {
    const auto geoid = context.getGeoid();
    return stationSeaLevelHeight(options, geoid.get());
}

std::string stationHeightDigits(long long metres) {
    constexpr long long belowSeaLevel = 5000;
    return kvUtils::padLeft(kvUtils::integerText(metres < 0 ? belowSeaLevel - metres : metres), 4, '0');
}

} // namespace formats
