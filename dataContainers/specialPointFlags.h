#pragma once
// The flag words of a special point and the criteria its rules select levels by: the kinds
// (`type` bits), the code of the rule that found a point (`attr`) and the tolerances.
#include <cstdint>

namespace meteoSession {

// Kinds of a special point (bits of `type`).
enum specPointType : int32_t {
    spManual = 1,     // set by the operator
    spAutomatic = 2,  // set by the detection
    spTropopause = 4, // a tropopause found by the temperature rules
    spFirstPoint = 8,
    spMaximumWind = 16,
    spHigherWind = 32, // a wind maximum without the fall on both sides that maximum wind needs
};

// Automatic levels and tropopauses: the points the temperature rules continue from.
constexpr int32_t spAutomaticOrTropopause = spAutomatic | spTropopause;
// The wind maxima, of either kind.
constexpr int32_t spWindMaximum = spMaximumWind | spHigherWind;
// Points the wind rules continue from: automatic levels and the wind maxima.
constexpr int32_t spAutomaticOrWindMaximum = spAutomatic | spWindMaximum;

static_assert((spManual | spAutomatic | spTropopause | spFirstPoint | spMaximumWind | spHigherWind) == 0x3F,
              "one bit per kind");
static_assert(spAutomaticOrTropopause == 0x06);
static_assert(spWindMaximum == 0x30);
static_assert(spAutomaticOrWindMaximum == 0x32);

// Rule that produced a point (`attr`). One code per point; the thin-layer rules test the two codes
// of an open group together.
enum specPointAttr : int32_t {
    spAttrNone = 0,           // wind: split points, the final record's point, maximum-wind points
    spAttrProfileStart = 1,   // first point of the profile, at the table's start index
    spAttrSignChange = 2,     // the gradient changes sign; also the final record and released group members
    spAttrThinLayer = 4,      // closes a thin layer or belongs to an open thin-layer group
    spAttrThinLayerStart = 8, // start of a thin-layer group
    spAttrThinLayerEnd = 16,  // end of a closed thin-layer group
    spAttrLineSplit = 32,     // added by splitting a stretch at its furthest record
    spAttrLineDeparture = 64, // the profile leaves the straight line from the last point here
    spAttrMaximum = 128,      // wind: local maximum
    spAttrMinimum = 256,      // wind: local minimum
    spAttrSaturation = 512,   // humidity reached saturation
    spAttrSaturationLeft = 1024, // humidity fell back from saturation
    spAttrTropopause = 2048,     // with kind spTropopause
};

// A point of an open thin-layer group: its start or one of its members.
constexpr int32_t spAttrOpenThinLayer = spAttrThinLayer | spAttrThinLayerStart;

static_assert((spAttrProfileStart | spAttrSignChange | spAttrThinLayer | spAttrThinLayerStart |
               spAttrThinLayerEnd | spAttrLineSplit | spAttrLineDeparture | spAttrMaximum | spAttrMinimum |
               spAttrSaturation | spAttrSaturationLeft | spAttrTropopause) == 0xFFF,
              "one bit per code, so the codes of a group can be tested together");
static_assert(spAttrOpenThinLayer == 0x0C);

// Tolerances a special point is selected by (its `findCriteria`).
constexpr double spCriterionTemperatureLow = 1.0;  // K, up to the level above the first tropopause
constexpr double spCriterionTemperatureHigh = 2.0; // K, above it
constexpr double spCriterionHumidity = 15.0;       // % relative humidity
constexpr double spCriterionWindDirection = 10.0;  // degrees
constexpr double spCriterionWindSpeed = 5.0;       // m/s

// Thin layers: two successive gradient changes whose values differ by less than the difference
// open a group; a closed group at least this thick keeps its end point.
constexpr double spThinLayerTemperatureDiff = 1.0; // K
constexpr double spThinLayerHumidityDiff = 5.0;    // % relative humidity
constexpr double spThinLayerMinThickness = 150.0;  // m

} // namespace meteoSession
