// One small profile whose special points are worked out by hand from the selection rules: every
// point the rules must give, with its kind, rule code and criterion, and no other. The records are
// 100 m apart and all under the 500 hPa level, so no tropopause and no maximum-wind region comes
// into play.
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/specialPointFlags.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "dataContainers/windSpecPoints.h"
#include "specialPointsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

using namespace meteoSession;
using specialPointsTest::expectedPoint;
using specialPointsTest::expectPoints;

namespace {

// Record r lies at 100 r m.
constexpr double temperature[] = {20.0, 19.0, 18.0, 17.0, 16.0, 15.6, 15.2, 14.8, 14.4,
                                  14.0, 15.5, 17.0, 16.0, 15.0, 14.0, 14.3, 14.6, 13.6,
                                  12.6, 11.6, 12.8, 12.4, 13.8, 15.2, 14.2, 13.2};
constexpr double humidity[] = {50.0, 51.0,  52.0,  53.0, 54.0, 55.0, 68.0, 81.0, 94.0,
                               99.6, 100.0, 100.0, 99.0, 80.0, 60.0, 40.0, 30.0, 34.0,
                               2.0,  20.0,  40.0,  60.0, 80.0, 90.0, 90.0, 90.0};
constexpr double direction[] = {100.0, 110.0, 120.0, 130.0, 140.0, 150.0, 160.0, 150.0, 140.0,
                                130.0, 120.0, 125.0, 130.0, 135.0, 140.0, 155.0, 170.0, 185.0,
                                200.0, 215.0, 230.0, 245.0, 260.0, 275.0, 290.0, 330.0};
constexpr double speed[] = {2.0, 5.0, 8.0, 11.0, 14.0, 14.4, 14.8, 15.2, 15.6, 16.0, 16.4, 12.4, 8.4,
                            4.4, 6.4, 8.4, 10.4, 12.4, 14.4, 16.4, 18.4, 20.4, 22.4, 24.4, 26.4, 28.4};
constexpr size_t recordCount = std::size(temperature);
static_assert(std::size(humidity) == recordCount && std::size(direction) == recordCount &&
              std::size(speed) == recordCount);

vectorSpecPointRecords profile() {
    vectorSpecPointRecords v;
    for (size_t r = 0; r < recordCount; ++r) {
        kvBaseTypes::zmTelemetryRecordStruct rec{};
        const double h = 100.0 * static_cast<double>(r);
        rec.coordFilt.geopotentialHeight = h;
        rec.coordFilt.geopotentialHeightValid = true;
        rec.humiTempFilt.temperature = rec.humiTempFilt.temperatureNoRadCorr = temperature[r];
        rec.humiTempFilt.temperatureValid = rec.humiTempFilt.temperatureNoRadCorrValid = true;
        rec.humiTempFilt.humidity = rec.humiTemp.humidity = humidity[r];
        rec.humiTempFilt.humidityValid = rec.humiTemp.humidityValid = true;
        rec.windFilt.dirGradPlain = direction[r];
        rec.windFilt.dirGradPlainValid = true;
        rec.windFilt.speed = speed[r];
        rec.windFilt.speedValid = true;
        rec.pressureCalc = 1013.25 * std::pow(1.0 - h / 44330.0, 5.255);
        rec.pressureCalcValid = true;
        v.records.push_back(rec);
    }
    return v;
}

constexpr int32_t A = spAutomatic;
constexpr double tCrit = spCriterionTemperatureLow;
constexpr double uCrit = spCriterionHumidity;
constexpr double dCrit = spCriterionWindDirection;
constexpr double sCrit = spCriterionWindSpeed;

// Runs the rule once over the whole profile, as at the end of a sounding.
template <typename C> void expectGolden(const std::vector<expectedPoint>& expected) {
    auto v = profile();
    C sp(&v);
    sp.processDataToIdx(recordCount - 1, true);
    expectPoints(sp, expected);
}

} // namespace

TEST(SpecialPointsGolden, Temperature) {
    expectGolden<idxSpecPointsTemp>({
        {0, A, spAttrProfileStart, tCrit, "first record of the profile"},
        {4, A, spAttrLineDeparture, tCrit, "at record 7 the line from 0 misses record 4 by 1.03 K"},
        {9, A, spAttrSignChange, tCrit, "inversion base: cooling turns to warming"},
        {11, A, spAttrSignChange, tCrit, "inversion top: warming turns to cooling"},
        {14, A, spAttrThinLayerStart, tCrit, "sign change 0.6 K from the next one at 16: opens a thin layer"},
        {16, A, spAttrThinLayerEnd, tCrit, "record 19, 2.4 K off, closes the group, 200 m thick, here"},
        {19, A, spAttrSignChange, tCrit, "the sign change that closed the group"},
        // 20 (0.4 K from 21) opened a second thin layer; 23 closed it only 100 m thick, so it
        // collapsed into 20 (21 and 23 dropped), and the final thinning dropped 20 as well.
        {21, A, spAttrLineDeparture, tCrit, "after the collapse the line 20 to 23 misses record 21 by 1.2 K"},
        {23, A, spAttrLineDeparture, tCrit, "at record 24 the line from 21 misses record 23 by 1.6 K"},
        {25, A, spAttrSignChange, tCrit, "final record"},
    });
}

TEST(SpecialPointsGolden, Humidity) {
    expectGolden<idxSpecPointsHumi>({
        {0, A, spAttrSignChange, uCrit,
         "first record, walked again: no gradient below it counts as a change"},
        {5, A, spAttrLineDeparture, uCrit, "at record 7 the line from 0 misses record 5 by 17 %"},
        {9, A, spAttrSaturation, 0.0, "reaches 99.6 %"},
        {12, A, spAttrSaturationLeft, 0.0, "first record at or below 99.5 % two records after saturation"},
        {16, A, spAttrThinLayerStart, uCrit, "sign change 4 % from the next one at 17: opens a thin layer"},
        {17, A, spAttrThinLayerEnd, uCrit, "record 18, 28 % off, closes the group, 200 m to the new point"},
        {18, A, spAttrSignChange, uCrit, "the sign change that closed the group"},
        {23, A, spAttrSignChange, uCrit, "moistening stops: constant humidity above"},
        {25, A, spAttrSignChange, uCrit, "final record"},
    });
}

TEST(SpecialPointsGolden, WindDirection) {
    expectGolden<idxSpecPointsDir>({
        {0, A, spAttrProfileStart, dCrit, "first record of the profile"},
        {6, A, spAttrMaximum, dCrit, "veering turns to backing"},
        {10, A, spAttrMinimum, dCrit, "backing turns to veering"},
        {14, A, spAttrLineDeparture, dCrit, "at record 16 the line from 11 misses record 14 by 12 degrees"},
        // The final record turns 40 degrees; the lines ending there are checked again.
        {19, A, spAttrLineDeparture, dCrit, "the line 14 to 25 misses record 19 by 11.4 degrees"},
        {22, A, spAttrLineDeparture, dCrit, "the line 19 to 25 misses record 22 by 12.5 degrees"},
        {24, A, spAttrLineDeparture, dCrit, "the line 22 to 25 misses record 24 by 16.7 degrees"},
        {25, A, spAttrNone, dCrit, "final record"},
    });
}

TEST(SpecialPointsGolden, WindSpeed) {
    expectGolden<idxSpecPointsSpd>({
        {0, A, spAttrProfileStart, sCrit, "first record of the profile"},
        {4, A, spAttrLineDeparture, sCrit, "at record 8 the line from 0 misses record 4 by 5.2 m/s"},
        {10, A, spAttrMaximum, sCrit, "speed turns from rising to falling"},
        {13, A, spAttrMinimum, sCrit, "speed turns from falling to rising"},
        {25, A, spAttrNone, sCrit, "final record"},
    });
}
