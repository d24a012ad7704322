#pragma once
// The prepared sounding table: what the writers of coded messages and tables
// read instead of the telemetry records. Built once from a telemetry table,
// the session attributes and a request, then only read: the surface values
// and station texts, the launch and telegram times, and an ordered list of
// levels (surface, standard surfaces and heights, special points, the top)
// rounded the way the codes want them, with the maximum-wind lists of FM 35
// and BUFR.
//
// The builder reads the records between the table's begin and final index
// and takes no lock: the caller holds the telemetry table's reader lock while
// it builds and while it reads the level's record indexes.
#include "formats/fmtMaxWindList.h"
#include "formats/fmtPreparedLevel.h"
#include "utilities/validatableValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvOptions {
class optionsApplication;
class optionsInterface;
} // namespace kvOptions
namespace meteoSession {
class soundingSource;
class telemetryDataClass;
} // namespace meteoSession

namespace formats {

// The time moved to a full hour: back when its minutes are 22 or fewer,
// forward otherwise (seconds since 1970).
double roundToHour(double time);

// The national tables' time zone: the application's "app.tables-time-zone"
// (tenths of an hour) in seconds; 0 without the application options.
double tablesTimeZoneShift(const kvOptions::optionsApplication* options);

namespace tae3 {

// The standard surfaces of the codes, from the ground up.
inline constexpr double standardIsobars[] = {1000, 925, 850, 700, 500, 400, 300, 250,
                                             200,  150, 100, 70,  50,  30,  20,  10};
inline constexpr size_t standardIsobarCount = sizeof(standardIsobars) / sizeof(standardIsobars[0]);

class tae3Table {
public:
    // options (the application's, for the tables' time zone) and source may
    // be null; the table keeps the telemetry alive and a copy of the request,
    // and sets the request's pressureFactor.
    tae3Table(const kvOptions::optionsApplication* options, const meteoSession::soundingSource* source,
              std::shared_ptr<meteoSession::telemetryDataClass> telemetry, fmtPreparedDataRequest_t& request);
    tae3Table(const tae3Table&) = delete;
    tae3Table& operator=(const tae3Table&) = delete;

    // The first standard surface within 0.0001 hPa of pressure; null when none.
    bool findLevelByPressure(double pressure, const fmtPreparedLevel_t*& level) const;
    // As findLevelByPressure, and at 1000 hPa the line computed below the
    // ground when the sounding has no such surface.
    const fmtPreparedLevel_t* standardLevel(double pressure) const;
    // Some level above the pressure (lower pressure) carries one of the flags.
    bool hasLevelAbove(double pressure, uint32_t flags) const;
    // Null past the end.
    const fmtPreparedLevel_t* levelAt(size_t index) const;
    // The key of the sounding's update date; the same for every sounding.
    static uint32_t updateDateKey();

    const fmtPreparedDataRequest_t& request() const { return request_; }
    meteoSession::telemetryDataClass& telemetry() const { return *telemetry_; }
    // The session attributes the table read (the telemetry's, else the source's options); may be empty.
    const std::shared_ptr<kvOptions::optionsInterface>& attributes() const { return attributes_; }

    std::vector<fmtPreparedLevel_t> levels;
    bool hasIsobars = false; // the kind carries standard surfaces

    fmtPreparedLevel_t surfaceLevel;
    // Seconds since 1970. UTC: launch, end and launch hour (the synoptic hour
    // of the WMO codes). Shifted into the tables' time zone: the telegram time
    // and hour of the national tables. 0 while the flight has no range.
    double telegramLocalTime = 0;
    double telegramHour = 0;
    double launchTime = 0;
    double endTime = 0;
    double launchHour = 0;
    double flightBeginTime = 0;
    double sunElevation = -90; // degrees at launch

    bool surfaceDataValid = false; // the surface values were read from the attributes
    double surfacePressure = 0;
    double surfaceTemperature = 0;
    double surfaceHumidity = 0;
    double surfaceDewPoint = 0;
    double stationHeight = 0;       // metres above sea level ("surface.height")
    double stationGeopotential = 0; // the same as geopotential, where it meets the levels' heights
    double surfaceWindSpeed = 0;
    double surfaceWindDirection = 0;

    double humidityDifference = 0;    // launch record minus surface
    double temperatureDifference = 0; // launch record minus surface
    double ascentRate = 0;            // metres per minute

    std::string synIndex = "00000";
    std::string viewPoint;
    std::string clouds = "/////";
    std::string description;
    kvBaseTypes::validatableValue<double> checkHumidityDifference;
    kvBaseTypes::validatableValue<double> checkTemperatureDifference;
    std::string dayHourText; // "%d%H" of the telegram hour

    std::vector<fmtPreparedLevel_t> layerLevels;     // heights above ground
    std::unique_ptr<fmtMaxWindList_t> lowerMaxWinds; // 100 hPa and below
    std::unique_ptr<fmtMaxWindList_t> upperMaxWinds; // above 100 hPa

private:
    class builder;
    friend class builder;

    void buildMaxWindLists();
    void computeShears(fmtMaxWindItem_t& item) const;

    fmtPreparedDataRequest_t request_;
    std::shared_ptr<meteoSession::telemetryDataClass> telemetry_;
    std::shared_ptr<kvOptions::optionsInterface> attributes_;
};

} // namespace tae3
} // namespace formats
