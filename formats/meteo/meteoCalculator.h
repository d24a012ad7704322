#pragma once
// The values of the meteo messages: layer means from the ground up to each
// standard height of the virtual temperature and density deviations from the
// normal artillery atmosphere and of the wind, the values at the heights
// themselves, the ground values and the ready-made texts of the message
// head. One calculator is built per write (and per earlier flight for the
// meteo-average message), computes everything in its constructor and is then
// only read.
//
// The normal atmosphere: 15.9 °C virtual temperature, 1000 hPa and
// 1.206 kg/m³ at the ground; the virtual temperature falls by 0.006328 °C/m
// up to 9300 m, follows a quadratic to 12000 m and stays at -51.5 °C above.
#include "utilities/telemetryRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace meteoSession {
class telemetryDataClass;
}

namespace formats {

class fmtIOContext_t;
class telegramTextWriter;
namespace tae3 {
class tae3Table;
}

namespace meteo {

// Which message the calculator serves: ground values as deviations (average,
// actual) or plain (sound, meteo-44); values at the heights (actual, sound);
// Gauss-Krüger coordinates (actual).
enum meteoCalcKind_t : uint32_t { calcAverage = 0, calcActual = 1, calcSound = 2, calcMeteo44 = 3 };

// Selectors of getValue: row values and the record's own columns.
enum meteoValueKind_t : uint32_t {
    valDensityDelta = 0,
    valVirtTempDelta = 1,
    valWindU = 2,
    valWindV = 3,
    valNormalPressure = 4,
    valHumidity = 5,
    valPressure = 6,
    valTemperature = 7,
    valWindSpeed = 8,
    valWindDirection = 9,
    valRowHeight = 10,
    valGeopotential = 11,
    valDensity = 12,
    valVirtTemp = 13,
};

// The standard heights of each kind, metres above the reference level.
inline constexpr double averageHeights[] = {200,  400,  800,   1200,  1600,  2000,  2400,  3000,  4000, 5000,
                                            6000, 8000, 10000, 12000, 14000, 18000, 22000, 26000, 30000};
inline constexpr double actualHeights[] = {4,    25,   75,    150,   300,   500,   700,   900,
                                           1100, 1400, 1800,  2200,  2700,  3500,  4500,  5500,
                                           7000, 9000, 11000, 13000, 16000, 20000, 24000, 28000};
inline constexpr double soundHeights[] = {50, 150, 300, 500, 700, 900, 1100};
inline constexpr double meteo44Heights[] = {24000, 34000, 44000, 54000, 64000};

// One telemetry record (or the surface) in the calculation.
struct meteoRow_t {
    double virtTemp = 0;       // °C
    double virtTempDelta = 0;  // against the normal virtual temperature at the row's height
    double density = 0;        // kg/m³
    double densityDelta = 0;   // % against the normal density
    double normalPressure = 0; // hPa of the normal atmosphere
    double windU = 0;          // eastward motion of the air, m/s
    double windV = 0;          // northward motion of the air, m/s
    double height = 0;         // m above the reference level
};

// One standard height the sounding reached. -1000 in densityDelta and
// virtTemp: not computed.
struct meteoLayerRecord_t {
    double height = 0;
    double altitude = 0;
    double meanDensityDelta = 0;
    double meanVirtTempDelta = 0;
    double meanWindU = 0;
    double meanWindV = 0;
    double windU = 0;
    double windV = 0;
    double densityDelta = -1000;
    double virtTemp = -1000; // deviation (actual) or the value itself (sound)
    double meanWindSpeed = 0;
    double meanWindDir = 0; // units of 6°, 0..60
    double windSpeed = 0;
    double windDir = 0;
};

// Krasovsky 1940 ellipsoid, 6° zones.
struct gkCoord_t {
    double x = 0;     // northing, m
    double y = 0;     // easting with the zone in the millions, m
    uint8_t zone = 0; // 1..60
    bool south = false;
};

class meteoCalculator {
public:
    meteoCalculator(fmtIOContext_t& context, const double* heights, size_t count, meteoCalcKind_t kind);
    ~meteoCalculator();
    meteoCalculator(const meteoCalculator&) = delete;
    meteoCalculator& operator=(const meteoCalculator&) = delete;

    double getValue(uint32_t k, uint64_t index) const;
    double layerMean(uint32_t k, uint16_t height, uint64_t from, uint64_t to) const;
    double valueAtHeight(uint32_t k, uint16_t height, uint32_t index) const;

    static double normalVirtualTemp(double h, double h0);
    static double normalVirtualTempUpper(double h);
    static double virtualTemperature(double t, double p, double u);
    static double normalDensity(double normalPressure, double h, double h0);
    double normalDensityAt(uint64_t index) const;
    static double normalPressureRatio(double h, double hPrev, double tau, double tauPrev);
    // The longitude is brought into [0, 360) first, so western stations get zones 31 to 60.
    static gkCoord_t gaussKruger(double lon, double lat);
    static int64_t roundToDecimals(double x, int32_t n);
    // Speed and direction (units of 6°, the wind's origin) of the air motion (u, v); calm below 0.5 m/s.
    static void windFromComponents(double u, double v, double& speed, double& direction);

    static std::string formatCode(double value, double base, int32_t digits);
    static std::string formatCode3(double x);
    static std::string formatCode2(double x);
    static std::string formatHeightCode2(double x);

    bool findRecord(double height, meteoLayerRecord_t* out) const;
    static meteoLayerRecord_t combineRecords(const meteoLayerRecord_t& a, const meteoLayerRecord_t& b,
                                             const meteoLayerRecord_t& c);
    void fillToTop(const double* heights, size_t count);

    // The configuration's head or tail text, expanded, as one described group; nothing when empty.
    static void writeHeaderTail(fmtIOContext_t& context, telegramTextWriter& writer, const char* key,
                                const char* section, const char* group);

    std::vector<meteoLayerRecord_t> records;
    double groundPressureDelta = 0;
    double groundTempDelta = 0;
    std::shared_ptr<tae3::tae3Table> table;
    bool valid = false;
    std::string stationNumberText;
    std::string timeGroupText;
    std::string stationHeightText;
    std::string topHeightText;
    double launchTimeUTC = 0;
    double referenceHeight = 0;
    double stationLon = 0;
    double stationLat = 0;
    kvBaseTypes::zmTelemetryRecordStruct surfaceRecord{};
    gkCoord_t gkCoord;

private:
    // The row height of an index: the start row or a record's, 0 beyond the telemetry.
    double rowHeight(uint64_t index) const;
    const meteoRow_t& row(uint64_t index) const { return rows_[static_cast<size_t>(index + 1)]; }
    meteoRow_t& row(uint64_t index) { return rows_[static_cast<size_t>(index + 1)]; }
    void computeRows();
    void computeRecords(const double* heights, size_t count, meteoCalcKind_t kind);
    void computeTexts(fmtIOContext_t& context);

    // Kept for the record lookups; the table keeps it alive anyway.
    std::shared_ptr<meteoSession::telemetryDataClass> telemetry_;
    std::vector<meteoRow_t> rows_;
    uint64_t startRow_ = 0;
    uint64_t endIndex_ = 0;
    uint64_t beginIndex_ = 0;
    size_t recordCount_ = 0;
};

} // namespace meteo
} // namespace formats
