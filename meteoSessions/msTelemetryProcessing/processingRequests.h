#pragma once
// The processing request word of a telemetry record ("$recf"). Bit 0 marks a
// record the chain has not yet run over; every other bit asks one stage of the
// processing chain for one output. A stage clears the bits it served and sets
// the bits of the later stages that its output feeds, so a change ripples
// through the chain. Bits 1 to 8 are not used; bit 24 is set on every stored
// record and served by no stage.
#include <cstdint>

namespace meteoSession::telemetryProcessing {

// ---- single requests

inline constexpr uint32_t reqNewRecord = 0x00000001;       // not yet processed; only the manager clears it
inline constexpr uint32_t reqLocatorGeometry = 0x00000200; // range, azimuth, elevation from the position
inline constexpr uint32_t reqFlightTime = 0x00000400;      // time since the launch record
inline constexpr uint32_t reqPressure = 0x00000800;        // pressure from the geopotential height
inline constexpr uint32_t reqHumidityFilter = 0x00001000;  // smoothed humidity
inline constexpr uint32_t reqDewPointFilt = 0x00002000;    // dew point from the smoothed values
inline constexpr uint32_t reqDewPointRaw = 0x00004000;     // dew point from the raw values
inline constexpr uint32_t reqRadCorrFilt = 0x00008000;     // radiation correction of the smoothed temperature
inline constexpr uint32_t reqRadCorrRaw = 0x00010000;      // radiation correction of the raw temperature
inline constexpr uint32_t reqTemperatureFilter = 0x00020000;    // smoothed temperature
inline constexpr uint32_t reqVerticalVelocityFilt = 0x00040000; // vertical velocity from the filtered track
inline constexpr uint32_t reqPlainAngleFilt = 0x00080000;       // plain wind angle from the filtered wind
inline constexpr uint32_t reqWindFilt = 0x00100000;             // wind from the filtered track
inline constexpr uint32_t reqVerticalVelocityRaw = 0x00200000;  // vertical velocity from the raw track
inline constexpr uint32_t reqPlainAngleRaw = 0x00400000;        // plain wind angle from the raw wind
inline constexpr uint32_t reqWindRaw = 0x00800000;              // wind from the raw track
inline constexpr uint32_t reqStoredMark = 0x01000000;       // set on every stored record, served by no stage
inline constexpr uint32_t reqGeopotentialFilt = 0x02000000; // geopotential height of the filtered position
inline constexpr uint32_t reqCorrectedHeightFilt = 0x04000000; // height above the geoid, filtered position
inline constexpr uint32_t reqGeodeticFilt = 0x08000000; // latitude, longitude, height of the filtered track
inline constexpr uint32_t reqGeopotentialRaw = 0x10000000;    // geopotential height of the raw position
inline constexpr uint32_t reqCorrectedHeightRaw = 0x20000000; // height above the geoid, raw position
inline constexpr uint32_t reqGeodeticRaw = 0x40000000;        // latitude, longitude, height of the raw track
inline constexpr uint32_t reqCoordsFilter = 0x80000000;       // smoothed track

// ---- the bits each stage of the chain serves, in chain order

inline constexpr uint32_t stageFlightTime = reqFlightTime;
inline constexpr uint32_t stageCoordsFilter = reqCoordsFilter;
inline constexpr uint32_t stageWgsCalculator = reqGeodeticRaw | reqGeodeticFilt;
inline constexpr uint32_t stageEgmCorrector =
    reqCorrectedHeightRaw | reqCorrectedHeightFilt | reqGeopotentialRaw | reqGeopotentialFilt;
inline constexpr uint32_t stageWindSpeed = reqWindRaw | reqWindFilt | reqVerticalVelocityRaw |
                                           reqVerticalVelocityFilt | reqPlainAngleRaw | reqPlainAngleFilt |
                                           reqLocatorGeometry;
inline constexpr uint32_t stageHumidityFilter = reqHumidityFilter;
inline constexpr uint32_t stageTemperatureFilter = reqTemperatureFilter;
inline constexpr uint32_t stageDewPointRadCorr =
    reqRadCorrRaw | reqRadCorrFilt | reqDewPointRaw | reqDewPointFilt;
inline constexpr uint32_t stagePressure = reqPressure;

inline constexpr uint32_t everyStage = stageFlightTime | stageCoordsFilter | stageWgsCalculator |
                                       stageEgmCorrector | stageWindSpeed | stageHumidityFilter |
                                       stageTemperatureFilter | stageDewPointRadCorr | stagePressure;
// Bits that ask no stage for anything.
inline constexpr uint32_t servedByNoStage = 0x000001FE | reqStoredMark;

// ---- what a stage's output asks of the later stages

// A new filtered position: its geodetic form, the filtered wind, vertical
// velocity and plain angle, and the locator geometry.
inline constexpr uint32_t filteredTrackRequests =
    reqGeodeticFilt | reqWindFilt | reqVerticalVelocityFilt | reqPlainAngleFilt | reqLocatorGeometry;
// A new smoothed humidity: pressure and the dew point of the smoothed values.
inline constexpr uint32_t filteredHumidityRequests = reqPressure | reqDewPointFilt;
// A new smoothed temperature: the same and its radiation correction.
inline constexpr uint32_t filteredTemperatureRequests = filteredHumidityRequests | reqRadCorrFilt;

// ---- what the intake asks for on a decoded record

// Always.
inline constexpr uint32_t newRecordRequests = reqNewRecord | reqFlightTime | reqPressure | reqStoredMark;
// A raw position: the raw wind, vertical velocity and plain angle.
inline constexpr uint32_t rawTrackRequests = reqWindRaw | reqVerticalVelocityRaw | reqPlainAngleRaw;
// A raw position without a filtered one, besides the geodetic and height
// requests of the missing filtered values: the filter and what its output feeds
// in the wind stage.
inline constexpr uint32_t unfilteredTrackRequests =
    reqCoordsFilter | reqWindFilt | reqVerticalVelocityFilt | reqPlainAngleFilt | reqLocatorGeometry;
// A raw temperature without a smoothed one.
inline constexpr uint32_t unfilteredTemperatureRequests =
    reqTemperatureFilter | reqRadCorrRaw | reqDewPointFilt;
// A raw humidity without a smoothed one.
inline constexpr uint32_t unfilteredHumidityRequests = reqHumidityFilter | reqRadCorrRaw | reqDewPointFilt;

// ---- the word as it is stored (a signed 32-bit field of the record)

constexpr bool hasRequest(int32_t word, uint32_t bits) {
    return (static_cast<uint32_t>(word) & bits) != 0;
}
constexpr void addRequests(int32_t& word, uint32_t bits) {
    word = static_cast<int32_t>(static_cast<uint32_t>(word) | bits);
}
constexpr void dropRequests(int32_t& word, uint32_t bits) {
    word = static_cast<int32_t>(static_cast<uint32_t>(word) & ~bits);
}

// The stages share no bit, and with the new-record mark and the unused bits they fill the word.
static_assert((stageFlightTime & stageCoordsFilter) == 0 && (stageWgsCalculator & stageEgmCorrector) == 0 &&
              (stageWindSpeed & (stageWgsCalculator | stageEgmCorrector | stageCoordsFilter)) == 0 &&
              (stageDewPointRadCorr & (stageHumidityFilter | stageTemperatureFilter | stagePressure)) == 0 &&
              (stageHumidityFilter & stageTemperatureFilter) == 0);
static_assert((everyStage & (reqNewRecord | servedByNoStage)) == 0);
static_assert((everyStage | reqNewRecord | servedByNoStage) == 0xFFFFFFFFu);
static_assert(stageFlightTime == 0x00000400 && stageCoordsFilter == 0x80000000 &&
              stageWgsCalculator == 0x48000000 && stageEgmCorrector == 0x36000000 &&
              stageWindSpeed == 0x00FC0200 && stageHumidityFilter == 0x00001000 &&
              stageTemperatureFilter == 0x00020000 && stageDewPointRadCorr == 0x0001E000 &&
              stagePressure == 0x00000800);
static_assert(filteredTrackRequests == 0x081C0200 && filteredHumidityRequests == 0x2800 &&
              filteredTemperatureRequests == 0xA800);
static_assert(newRecordRequests == 0x01000C01 && rawTrackRequests == 0x00E00000 &&
              unfilteredTrackRequests == (reqCoordsFilter | 0x001C0200) &&
              unfilteredTemperatureRequests == 0x32000 && unfilteredHumidityRequests == 0x13000);
// Every request the filter's output makes is served by a later stage.
static_assert((filteredTrackRequests & ~(stageWgsCalculator | stageWindSpeed)) == 0);

} // namespace meteoSession::telemetryProcessing
