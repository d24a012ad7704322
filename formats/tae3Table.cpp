/*
 * Turns a telemetry table into the prepared levels that coded messages and tables are written
 * from. The constructor picks the session attributes and runs a builder, which reads surface
 * values and times, finds the first record at or above the ground, then walks upward interpolating
 * the standard surfaces and heights it passes. Sounding levels go through addLevel, which rounds
 * them and merges those that coincide, so the order of adding decides whose values survive.
 * Sorting, lapse rates, merging by coded pressure and the maximum-wind lists come last, because
 * they need sorted levels or final indexes.
 */
#include "formats/tae3Table.h"

#include "formats/preparedDataFlags.h"
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "dataContainers/windSpecPoints.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "options/optionsApplication.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/numericUtils.h"
#include "utilities/stringUtils.h"
#include "utilities/timeUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace formats {

namespace {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using value_t = fmtPreparedLevel_t::value_t;

// Geopotential metres, ascending, as both the binary search in findStart and the upward walk in
// cross need. Seven entries are listed; the loop fills the rest in 1000 m steps, from index 7
// (4000) to index 40 (37000).
constexpr std::array<double, 41> tae3StandardHeights = [] {
    std::array<double, 41> h{200, 500, 1000, 1500, 2000, 2500, 3000};
    for (size_t i = 7; i < h.size(); ++i)
        h[i] = 4000.0 + 1000.0 * static_cast<double>(i - 7);
    return h;
}();
static_assert(tae3StandardHeights.back() == 37000);

// Metres above the station, not above sea level: the station's geopotential is subtracted before a
// record is compared with these. They must stay ascending for the same search and walk.
constexpr double layerHeights[] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 2000, 4000};

constexpr double hourSeconds = 3600.0;
constexpr double samePressureLimit = 0.1 - 1e-9;
constexpr double daySeconds = 86400.0;
constexpr double degreesToRadians = M_PI / 180.0;
// Without a station latitude: where geopotential and height above sea level nearly agree.
constexpr double middleLatitude = 45.0;

bool wantsHeights(uint32_t kind) {
    return kind == tableT3 || kind == tableFM35 || kind == tableT16 || kind == tableBufr;
}
bool wantsLayers(uint32_t kind) {
    return kind == tableGLayer || kind == tableT16;
}
// Every kind with standard heights carries standard surfaces too; tableClimat has the surfaces
// without the heights and without special points.
bool wantsIsobars(uint32_t kind) {
    return wantsHeights(kind) || kind == tableClimat;
}
bool wantsSpecialPoints(uint32_t kind) {
    return wantsHeights(kind);
}
// The kinds with standard surfaces are the ones put in height order. For the others, levels keep
// the order in which they were added.
bool isSorted(uint32_t kind) {
    return wantsIsobars(kind);
}

// One family of standard levels crossed on the way up: the next entry and
// the last record whose coordinate was known.
struct family_t {
    // Cleared during the walk as well, when the request stops at 100 hPa.
    bool wanted = false;
    // Index into the family's table; it moves forward and is not set back, so a sonde that sinks
    // and rises again does not produce the same entry twice.
    size_t next = 0;
    // While false, entries that a record has already passed are skipped, as there is nothing below
    // to interpolate from.
    bool havePrevious = false;
    size_t previous = 0;
    double previousCoordinate = 0;
};

value_t recordHeight(const record_t& r) {
    return value_t(r.coordFilt.geopotentialHeight, r.coordFilt.geopotentialHeightValid);
}
value_t recordPressure(const record_t& r) {
    return value_t(r.pressureCalc, r.pressureCalcValid);
}

// Adapts the array output of calcSunPosition to the pair form in which a record's sunElevation
// takes its callback.
std::pair<double, double> sunPosition(double lat, double lon, double time, double zone) {
    double out[2] = {0, 0};
    geoUtils::calcSunPosition(out, lat, lon, time, zone);
    return {out[0], out[1]};
}

} // namespace

// The fraction of a second is dropped first, then 23 minutes (1380 s) is the turning point. For
// 4900 s the part into the hour is 1300, giving 3600; for 5000 s it is 1400, giving 7200. Using
// floor instead of fmod keeps that part non-negative for times before 1970 too.
double roundToHour(double time) {
    const double whole = std::floor(time);
    const double intoHour = whole - std::floor(whole / hourSeconds) * hourSeconds;
    const double start = whole - intoHour;
    return intoHour < 23 * 60 ? start : start + hourSeconds;
}

double tablesTimeZoneShift(const kvOptions::optionsApplication* options) {
    const auto holder = options ? options->getOptions() : nullptr;
    if (!holder)
        return 0;
    // A tenth of an hour is 360 s, so a setting of 35 gives 12600 s, three and a half hours.
    return static_cast<double>(holder->getLLong("app.tables-time-zone", int64_t{0})) * 360.0;
}

namespace tae3 {

// Fills the table's public fields during construction and is then discarded. It holds references
// to the table, its request and the record vector, so the records must not be resized while it
// runs.
class tae3Table::builder {
public:
    // Dereferences the table's telemetry at once, so a builder may be created only for a table
    // that has one. request_ is the table's copy, not the caller's request.
    builder(tae3Table& table, const kvOptions::optionsApplication* options)
        : t_(table), request_(table.request_), telemetry_(*table.telemetry_),
          records_(table.telemetry_->telemetry().records()), options_(options) {}

    void run();

private:
    void readAttributes();
    void readTimes(size_t begin, size_t final);
    bool findStart(size_t begin, size_t final);
    void addSurfaceLevel();
    void add1000hPaLevel();
    void walkRecords();
    void cross(family_t& family, const double* table, size_t count, size_t w, double coordinate, bool upward,
               uint32_t flags);
    void addSpecialPoints();
    void mark100hPaLine();
    void computeLapseRates();
    void mergeByCodedPressure();

    void addLevel(fmtPreparedLevel_t level);
    void addRecordLevel(size_t index, uint32_t flags);

    tae3Table& t_;
    fmtPreparedDataRequest_t& request_;
    meteoSession::telemetryDataClass& telemetry_;
    const std::vector<record_t>& records_;
    const kvOptions::optionsApplication* options_;

    size_t start_ = 0; // the first record at or above the station
    // Index of the last record, itself part of the range.
    size_t final_ = 0;
    family_t heights_;
    family_t layers_;
    family_t isobars_;
};

// The order of steps matters: attributes come before everything derived from surface values, times
// before the early return, and levels before whatever sorts or indexes them.
void tae3Table::builder::run() {
    // One decimal gives 10, two give 100. addLevel divides by this factor, so it has to be set
    // before the first level is added.
    request_.pressureFactor = std::pow(10.0, request_.pressureDecimals);
    const uint32_t kind = request_.kind;
    readAttributes();
    t_.surfaceDewPoint = meteoSession::calcDewPoint(t_.surfaceTemperature, t_.surfaceHumidity);
    meteoSession::sessionAttributes attributes(telemetry_);
    t_.flightBeginTime = attributes.flyBeginTime();
    const auto begin = static_cast<size_t>(std::max(telemetry_.beginIndex(), 0));
    const int32_t endIndex = telemetry_.endIndex();
    // The end must lie beyond the beginning, so a range holds at least two records. Without one,
    // the times stay 0 and no levels are built.
    const bool hasRange = endIndex >= 0 && static_cast<size_t>(endIndex) > begin &&
                          static_cast<size_t>(endIndex) < records_.size();
    if (hasRange)
        readTimes(begin, static_cast<size_t>(endIndex));
    const auto checkTemp = attributes.checkTemp();
    if (checkTemp.valid)
        t_.checkTemperatureDifference = value_t(checkTemp.value - t_.surfaceTemperature);
    const auto checkHumi = attributes.checkHumi();
    if (checkHumi.valid)
        t_.checkHumidityDifference = value_t(checkHumi.value - t_.surfaceHumidity);

    t_.hasIsobars = wantsIsobars(kind);
    // tableLayer and tableMeteo stop here with surface values, check differences and, given a
    // range, the times, but with an empty level list.
    if (kind == tableLayer || kind == tableMeteo || !hasRange)
        return;
    final_ = static_cast<size_t>(endIndex);
    // Leaves the level list empty, without even the surface, when a wanted family cannot be
    // started.
    if (!findStart(begin, final_))
        return;
    // A station above some standard surfaces still gets its levels from the
    // ground up; the surfaces below it are simply not there.
    addSurfaceLevel();
    // The top is added before the walk, so a standard surface falling on it later replaces its
    // values but keeps the flagEndFly mark.
    fmtPreparedLevel_t top = levelFromRecord(records_[final_]);
    top.flags = flagEndFly;
    top.recordIndex = final_;
    addLevel(top);
    if (t_.hasIsobars)
        add1000hPaLevel();
    // Special points follow the standard levels: one that coincides with a standard surface then
    // adds its flag and leaves the surface's values alone.
    walkRecords();
    if (wantsSpecialPoints(kind))
        addSpecialPoints();
    if (isSorted(kind)) {
        if (t_.levels.empty())
            return;
        auto byHeight = [](const fmtPreparedLevel_t& a, const fmtPreparedLevel_t& b) {
            return a.height < b.height;
        };
        // The two steps below read the list from the ground up, so it must be in height order
        // before they run. The sort is stable, so levels of equal rounded height keep the order in
        // which they were added.
        std::stable_sort(t_.levels.begin(), t_.levels.end(), byHeight);
        mark100hPaLine();
        computeLapseRates();
        std::stable_sort(t_.levels.begin(), t_.levels.end(), byHeight);
    }
    for (auto& level : t_.levels)
        if (level.humidity.valid && level.humidity.value >= 99.5 && level.dewPointDeficit.valid)
            level.dewPointDeficit.value = 0;
    // Must precede the wind lists, whose items refer to levels by index; dropping levels
    // afterwards would make those indexes point elsewhere.
    if (kind == tableFM35 && t_.levels.size() > 1)
        mergeByCodedPressure();
    if (kind == tableFM35 || kind == tableBufr)
        t_.buildMaxWindLists();
}

// Without attributes the fields keep their defaults and surfaceDataValid stays false, which
// addSurfaceLevel tests before it touches the attributes again.
void tae3Table::builder::readAttributes() {
    const auto& a = t_.attributes_;
    if (!a)
        return;
    t_.surfacePressure = a->getDouble("surface.pressure", 0.0);
    t_.surfaceTemperature = a->getDouble("surface.temp", 0.0);
    t_.surfaceHumidity = a->getDouble("surface.humidity", 0.0);
    t_.surfaceWindSpeed = a->getDouble("surface.wind.speed", 0.0);
    t_.surfaceWindDirection = a->getDouble("surface.wind.dir", 0.0);
    t_.stationHeight = a->getDouble("surface.height", 0.0);
    // The attribute holds degrees while the conversion takes radians. The result is the ground
    // reference for findStart and for the layer heights.
    t_.stationGeopotential = geoUtils::geopotential_height(
        t_.stationHeight, a->getDouble("station.pos.lat", middleLatitude) * degreesToRadians);
    t_.synIndex = kvUtils::padRight(a->getString("station.synindex", std::string("00000")), 5, '0');
    t_.viewPoint = a->getString("station.vpoint", std::string());
    t_.description = a->getString("station.descript", std::string());
    t_.clouds = kvUtils::padRight(a->getString("surface.clouds", std::string("/////")), 5, '/');
    t_.surfaceDataValid = true;
}

void tae3Table::builder::readTimes(size_t begin, size_t final) {
    const meteoSession::sessionAttributes attributes(telemetry_);
    const double date = attributes.flyOutDateEffective();
    const record_t& first = records_[begin];
    const record_t& last = records_[final];
    // fmod drops whole days from the record's clock, so just the time of day is added to the
    // launch date.
    t_.launchTime = date + std::fmod(first.referenceTime, daySeconds);
    // The sonde's clock gives the time of day: a flight that passes midnight
    // counts on from the launch instead of starting the launch's day again.
    double seconds = std::fmod(last.referenceTime - first.referenceTime, daySeconds);
    // A launch at 85800 s (23:50) and an end at 4200 s (01:10) differ by -81600; adding a day
    // gives 4800 s, a flight of 80 minutes.
    if (seconds < 0)
        seconds += daySeconds;
    t_.endTime = t_.launchTime + seconds;
    t_.sunElevation = first.sunElevation(date, sunPosition);
    t_.temperatureDifference = first.humiTempFilt.temperature - t_.surfaceTemperature;
    t_.humidityDifference = first.humiTempFilt.humidity - t_.surfaceHumidity;
    // Guards the division; the rate stays 0 when both times of day are equal. A climb of 30000 m
    // in 6000 s gives 300 metres per minute.
    if (seconds != 0)
        t_.ascentRate =
            (last.coordFilt.geopotentialHeight - first.coordFilt.geopotentialHeight) * 60.0 / seconds;
    t_.launchHour = roundToHour(t_.launchTime);
    // The shift is applied before rounding, so the telegram hour is a full hour in the tables'
    // zone. With a shift of 3.5 hours, a launch at 11:40 UTC has launch hour 12:00, but its local
    // time 15:10 rounds to 15:00.
    t_.telegramLocalTime = t_.launchTime + tablesTimeZoneShift(options_);
    t_.telegramHour = roundToHour(t_.telegramLocalTime);
    t_.dayHourText = kvUtils::timeFormat("%d%H", t_.telegramHour);
}

// Sets start_ and, for each wanted family, the first table entry not yet passed there. Returns
// false when the starting record lacks the coordinate a family needs or already lies beyond that
// family's last entry.
bool tae3Table::builder::findStart(size_t begin, size_t final) {
    // Rounded to whole metres like the levels' heights: with the station at 123.4 m, a record at
    // 123.1 m already counts as at the ground.
    const double ground = std::round(t_.stationGeopotential);
    // If no record reaches the ground, the last one becomes the start and the walk has nothing to
    // cross.
    start_ = final;
    for (size_t i = begin; i <= final; ++i) {
        const value_t h = recordHeight(records_[i]);
        if (h.valid && h.value >= ground) {
            start_ = i;
            break;
        }
    }
    const uint32_t kind = request_.kind;
    const value_t h = recordHeight(records_[start_]);
    heights_.wanted = wantsHeights(kind);
    if (heights_.wanted) {
        if (!h.valid)
            return false;
        // The first entry at or above the record: a start at 300 m gives index 1, the 500 m
        // height. A start above 37000 m finds none.
        const auto it = std::lower_bound(tae3StandardHeights.begin(), tae3StandardHeights.end(), h.value);
        if (it == tae3StandardHeights.end())
            return false;
        heights_.next = static_cast<size_t>(it - tae3StandardHeights.begin());
    }
    layers_.wanted = wantsLayers(kind);
    if (layers_.wanted) {
        if (!h.valid)
            return false;
        const auto it = std::lower_bound(std::begin(layerHeights), std::end(layerHeights),
                                         h.value - t_.stationGeopotential);
        if (it == std::end(layerHeights))
            return false;
        layers_.next = static_cast<size_t>(it - std::begin(layerHeights));
    }
    isobars_.wanted = t_.hasIsobars;
    if (isobars_.wanted) {
        const value_t p = recordPressure(records_[start_]);
        if (!p.valid)
            return false;
        size_t i = 0;
        // Pressures descend in the table, so this skips surfaces that lie below the starting
        // record: at 990 hPa it passes 1000 and stops at 925, index 1. A start under 10 hPa runs
        // off the end.
        while (i < standardIsobarCount && standardIsobars[i] > p.value)
            ++i;
        if (i == standardIsobarCount)
            return false;
        isobars_.next = i;
    }
    return true;
}

void tae3Table::builder::addSurfaceLevel() {
    fmtPreparedLevel_t& s = t_.surfaceLevel;
    if (!t_.surfaceDataValid) {
        // -1 marks the surface values as missing. The level is kept in surfaceLevel but does not
        // enter the list, so such a table also gets no lapse rates.
        s.height = s.pressure = -1;
        s.temperature = s.humidity = s.windDirection = s.windSpeed = value_t(-1);
        return;
    }
    // The levels' heights are geopotential; the station's height above sea
    // level stays in stationHeight for the groups that report it.
    s.height = s.unroundedHeight = t_.stationGeopotential;
    s.pressure = t_.surfacePressure;
    s.temperature = value_t(t_.surfaceTemperature);
    s.humidity = value_t(t_.surfaceHumidity);
    s.windDirection = value_t(t_.surfaceWindDirection);
    s.windSpeed = value_t(t_.surfaceWindSpeed);
    s.dewPointDeficit = value_t(t_.surfaceTemperature - t_.surfaceDewPoint);
    // attributes_ cannot be null here, since surfaceDataValid is set only after it has been read.
    s.latitude = value_t(t_.attributes_->getDouble("station.pos.lat", 0.0));
    s.longitude = value_t(t_.attributes_->getDouble("station.pos.lon", 0.0));
    s.flags = flagGround;
    // Added as a copy: the list gets rounded values while surfaceLevel keeps the full ones, from
    // which add1000hPaLevel interpolates. Being first in the list, it is the level that later ones
    // at the same height meet.
    addLevel(s);
}

// Must run before walkRecords, because it reads the starting position of the isobar family, which
// the walk then advances.
void tae3Table::builder::add1000hPaLevel() {
    const double p = t_.surfacePressure;
    // An index of 1 means the first record is already above the 1000 hPa surface. With 1012 hPa at
    // the ground and 998 at the first record, the walk would begin at 925 and miss it; with an
    // index of 0 the walk handles that surface itself.
    if (p >= 1000 && isobars_.next == 1) {
        if (t_.surfaceLevel.pressure <= 0)
            return;
        // Between the ground and the first record: the sonde started above 1000 hPa.
        const fmtPreparedLevel_t upper = levelFromRecord(records_[start_]);
        fmtPreparedLevel_t level =
            interpolateLevel(t_.surfaceLevel, upper, t_.surfaceLevel.pressure, upper.pressure, 1000.0);
        // The station's height may be 0 (sea level), which the level rule would take for missing.
        level.height = kvUtils::linearInterpolate(t_.surfaceLevel.pressure, upper.pressure,
                                                  t_.surfaceLevel.height, upper.height, 1000.0);
        level.pressure = 1000.0;
        level.flags = flagIsobar;
        // When the station pressure is exactly 1000, addLevel merely adds the isobar flag to the
        // surface level.
        addLevel(level);
    } else if (p > 900 && p < 1000) {
        // The 1000 hPa surface below the ground, by the hypsometric step from the station.
        const double h = t_.stationGeopotential;
        const double temp = t_.surfaceTemperature;
        const double e = meteoSession::saturationPressureGoffGratch(temp);
        fmtPreparedLevel_t level;
        // The logarithm is negative below 1000 hPa, so the result lies under the station. For dry
        // air at 15 degrees, 990 hPa and a station at 100 m, the factor is about 8444 and the
        // logarithm -0.01005, giving a height near 15 m. It can be negative for a low station.
        level.height =
            h + ((0.00325 * h + (1 + 0.00378 * (t_.surfaceHumidity / 100.0) * e / p) * (273.15 + temp)) /
                 0.0341632) *
                    std::log(p / 1000.0);
        level.pressure = 1000.0;
        // A flag of its own rather than flagIsobar, so findLevelByPressure passes over this line
        // and only standardLevel returns it.
        level.flags = flagOnly1000hpa;
        addLevel(level);
    }
}

void tae3Table::builder::walkRecords() {
    const bool stop = request_.stopAt100hPa;
    for (size_t w = start_; w <= final_; ++w) {
        const record_t& r = records_[w];
        const value_t h = recordHeight(r);
        const value_t p = recordPressure(r);
        // A record without a valid pressure does not count as above 100 hPa, so it cannot end the
        // families.
        const bool above100 = p.valid && p.value < 100;
        // Heights end before the crossing is tested, whereas isobars end after it further down.
        // Going from 101 to 99 hPa, the 100 hPa surface is therefore still interpolated.
        if (stop && above100)
            heights_.wanted = false;
        if (h.valid) {
            cross(heights_, tae3StandardHeights.data(), tae3StandardHeights.size(), w, h.value, true,
                  flagStdHeight);
            cross(layers_, layerHeights, std::size(layerHeights), w, h.value - t_.stationGeopotential, true,
                  flagGlayerData);
        }
        if (p.valid) {
            cross(isobars_, standardIsobars, standardIsobarCount, w, p.value, false, flagIsobar);
            if (stop && above100)
                isobars_.wanted = false;
        }
    }
}

// Adds the family's entries the sounding passed between the last record with
// a coordinate and record w; entries at or below the first record are skipped.
void tae3Table::builder::cross(family_t& family, const double* table, size_t count, size_t w,
                               double coordinate, bool upward, uint32_t flags) {
    if (!family.wanted)
        return;
    // A loop, since one gap can span several entries: from 900 to 1600 m both 1000 and 1500 are
    // added. The comparison flips for pressure, which falls on the way up.
    while (family.next < count &&
           (upward ? table[family.next] <= coordinate : table[family.next] >= coordinate)) {
        if (w > start_ && family.havePrevious) {
            const double target = table[family.next];
            record_t between;
            // Interpolates from the last record whose coordinate was known, not simply from w - 1,
            // so a stretch of invalid records is bridged.
            interpolateRecord(records_[family.previous], records_[w], between, family.previousCoordinate,
                              coordinate, target);
            fmtPreparedLevel_t level = levelFromRecord(between);
            // A measured pressure may differ from the calculated one the surface was found by.
            if (flags == flagIsobar)
                level.pressure = target;
            level.flags = flags;
            // The level lies between two records; the upper one is stored as its record.
            level.recordIndex = w;
            addLevel(level);
        }
        // Advances even when no level was added, which is how entries at or below the first record
        // are passed over.
        ++family.next;
    }
    family.havePrevious = true;
    family.previous = w;
    family.previousCoordinate = coordinate;
}

void tae3Table::builder::addSpecialPoints() {
    // start_ + 1 leaves out special points on the starting record itself. The lists are keyed by
    // record index, and the range test also keeps those indexes inside the record vector.
    const size_t from = request_.excludeStartPoint ? start_ + 1 : start_;
    auto inRange = [&](size_t x) { return x >= from && x <= final_; };
    if (const auto* list = telemetry_.specPointsTemp())
        for (const auto& [x, point] : list->list())
            if (inRange(x))
                addRecordLevel(x,
                               (point.type & meteoSession::spTropopause) ? flagTemp | flagTropopa : flagTemp);
    if (const auto* list = telemetry_.specPointsHumi())
        for (const auto& [x, point] : list->list())
            if (inRange(x))
                addRecordLevel(x, flagHumi);
    if (const auto* list = telemetry_.specPointsSpd())
        for (const auto& [x, point] : list->list()) {
            if (!inRange(x))
                continue;
            uint32_t flags = flagSpeed;
            // The maximum takes precedence: a point carrying both types gets flagMaxWind alone.
            if (point.type & meteoSession::spMaximumWind)
                flags |= flagMaxWind;
            else if (point.type & meteoSession::spHigherWind)
                flags |= flagHighestWind;
            addRecordLevel(x, flags);
        }
    if (const auto* list = telemetry_.specPointsDir())
        for (const auto& [x, point] : list->list()) {
            if (!inRange(x))
                continue;
            const auto& wind = records_[x].windFilt;
            // Direction points in wind slower than 2.0, or with no valid speed, are left out.
            if (wind.speedValid && wind.speed >= 2.0)
                addRecordLevel(x, flagDir);
        }
}

void tae3Table::builder::mark100hPaLine() {
    auto& levels = t_.levels;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (std::fabs(levels[i].pressure - 100.0) >= 0.001)
            continue;
        if (request_.blankAfter100hPa) {
            fmtPreparedLevel_t blank;
            blank.flags = flags100HpaBlankLine;
            // Inserted directly after the 100 hPa level, as a separate entry with no sounding
            // values. The return below ends the search, so one line at most is marked.
            levels.insert(levels.begin() + static_cast<std::ptrdiff_t>(i) + 1, blank);
        } else {
            levels[i].flags |= flags100HpaLine;
        }
        return;
    }
}

// Lapse rates from the ground up, each against the last level that got one:
// every temperature point; a standard height more than 200 m above that,
// unless a temperature point follows within 200 m, which then takes it.
void tae3Table::builder::computeLapseRates() {
    auto& levels = t_.levels;
    // The ground level is the first reference. If the list has none, no lapse rate is computed.
    size_t ref = 0;
    while (ref < levels.size() && !(levels[ref].flags & flagGround))
        ++ref;
    if (ref == levels.size())
        return;
    // Gives level i its rate per 100 m against the reference and makes it the new reference. From
    // 15.0 degrees at 100 m to 8.5 at 1100 m it is 6.5 * 100 / 1000 = 0.65, positive when it cools
    // upward. With a missing temperature or equal heights nothing changes and the old reference
    // stays.
    auto assign = [&](size_t i) {
        const fmtPreparedLevel_t& r = levels[ref];
        fmtPreparedLevel_t& l = levels[i];
        if (!r.temperature.valid || !l.temperature.valid || l.height == r.height)
            return false;
        l.lapseRate = value_t((r.temperature.value - l.temperature.value) * 100.0 / (l.height - r.height));
        ref = i;
        return true;
    };
    for (size_t i = ref + 1; i < levels.size(); ++i) {
        const uint32_t flags = levels[i].flags;
        if (flags & flagTemp) {
            assign(i);
            continue;
        }
        if (!(flags & flagStdHeight) || levels[i].height - levels[ref].height <= 200)
            continue;
        const double limit = levels[i].height + 200;
        size_t j = i + 1;
        // Stops at the first temperature point or the first level beyond the limit. For a standard
        // height of 1000 m and a temperature point at 1150 m, the limit is 1200, so the point
        // takes the rate.
        while (j < levels.size() && levels[j].height <= limit && !(levels[j].flags & flagTemp))
            ++j;
        if (j < levels.size() && levels[j].height <= limit) {
            if (assign(j))
                i = j;
        } else {
            assign(i);
        }
    }
}

// Joins neighbouring levels that would print the same pressure. Expects a list sorted by height
// with at least one level, since the front is taken unconditionally.
void tae3Table::builder::mergeByCodedPressure() {
    auto& levels = t_.levels;
    // Coded as the groups print it: one rounding of the full value.
    for (auto& level : levels) {
        const double p = level.unroundedPressure;
        // Whole hPa from 100 up, tenths below: 850.3 and 849.8 both become 850, while 70.12 and
        // 70.18 stay apart as 70.1 and 70.2.
        level.codedPressure = p >= 100 ? kvUtils::roundCoded(p) : kvUtils::roundCoded(p * 10.0) / 10.0;
    }
    std::vector<fmtPreparedLevel_t> kept;
    kept.reserve(levels.size());
    kept.push_back(levels.front());
    for (size_t i = 1; i < levels.size(); ++i) {
        const fmtPreparedLevel_t& later = levels[i];
        fmtPreparedLevel_t& last = kept.back();
        // The surface and the computed 1000 hPa line are groups of their own:
        // a standard surface coded like either still gets its own group.
        const bool ownGroup = (later.flags & (flagOnly1000hpa | flagGround)) ||
                              ((later.flags & flagIsobar) && (last.flags & (flagOnly1000hpa | flagGround)));
        if (ownGroup || std::fabs(last.codedPressure - later.codedPressure) >= 0.01) {
            kept.push_back(later);
            continue;
        }
        // A standard surface is found by its exact pressure: a level coded
        // like it gives way to the surface's own values.
        if ((later.flags & flagIsobar) && !(last.flags & flagIsobar)) {
            // Copying the surface over the kept level would lose that level's flags, so they are
            // saved here and the surface's own are joined to them below.
            const uint32_t flags = last.flags;
            last = later;
            last.flags = flags;
        }
        last.flags |= later.flags;
    }
    levels = std::move(kept);
}

// Flags and index are set after the level is built, because levelFromRecord makes a fresh one from
// the record alone.
void tae3Table::builder::addRecordLevel(size_t index, uint32_t flags) {
    fmtPreparedLevel_t level = levelFromRecord(records_[index]);
    level.flags = flags;
    level.recordIndex = index;
    addLevel(level);
}

// Rounds a level and then stores it, merges it into an earlier one or drops it. Each match is made
// on rounded values, and the first match in order of adding decides.
void tae3Table::builder::addLevel(fmtPreparedLevel_t level) {
    const double factor = request_.pressureFactor;
    // The full values are saved before rounding; mergeByCodedPressure codes from them, so a
    // pressure is not rounded twice.
    level.unroundedPressure = level.pressure;
    // With a factor of 10, 850.26 becomes 8503 / 10 = 850.3.
    level.pressure = std::round(level.pressure * factor) / factor;
    level.unroundedHeight = level.height;
    level.height = std::round(level.height);
    // Humidity that would print as 100 is made exactly 100, with a dew-point deficit of 0 to agree
    // with it.
    if (level.humidity.valid && level.humidity.value >= 99.5) {
        level.humidity.value = 100;
        level.dewPointDeficit = value_t(0);
    }
    // Tests the rounded pressure: at a factor of 10, 99.96 becomes 100.0 and stays. A level
    // without pressure holds 0 and is dropped here as well.
    if (request_.stopAt100hPa && level.pressure < 100)
        return;
    // Layer levels go to their own list and skip the merging below, so they neither absorb other
    // levels nor lend them flags.
    if (level.flags & flagGlayerData) {
        t_.layerLevels.push_back(level);
        return;
    }
    for (auto& existing : t_.levels) {
        // A level without pressure (0) matches by height only. Rounded pressures
        // one step of 0.1 hPa apart are distinct levels, whatever the binary fractions say.
        const bool samePressure = existing.pressure > 0 && level.pressure > 0 &&
                                  std::fabs(existing.pressure - level.pressure) < samePressureLimit;
        if (!samePressure && std::fabs(existing.height - level.height) >= 0.1)
            continue;
        // Whatever coincides with the computed 1000 hPa line is dropped whole; the line takes over
        // neither its values nor its flags.
        if (existing.flags & flagOnly1000hpa)
            return;
        const bool newIsobar = (level.flags & flagIsobar) && !(existing.flags & flagIsobar);
        // The surface keeps the observed values; a standard surface near it
        // but not at its pressure is a level of its own.
        if (newIsobar && (existing.flags & flagGround) &&
            std::fabs(existing.pressure - level.pressure) >= 1e-4)
            continue;
        // The replacement takes over the surface's record index too, while the flags of both
        // levels are joined.
        if (newIsobar && !(existing.flags & flagGround)) {
            // A standard surface keeps its own values: the level found by
            // height or pressure gives way to them.
            const uint32_t flags = existing.flags;
            existing = level;
            existing.flags |= flags;
            return;
        }
        // Outside the surface cases the earlier level keeps its values; the newcomer contributes
        // its flags and, if it came from a record, that record's index.
        existing.flags |= level.flags;
        if (level.hasRecord) {
            existing.recordIndex = level.recordIndex;
            existing.hasRecord = true;
        }
        return;
    }
    t_.levels.push_back(level);
}

tae3Table::tae3Table(const kvOptions::optionsApplication* options, const meteoSession::soundingSource* source,
                     std::shared_ptr<meteoSession::telemetryDataClass> telemetry,
                     fmtPreparedDataRequest_t& request)
    : request_(request), telemetry_(std::move(telemetry)) {
    // The telemetry's attributes win over the source's. They must be settled before the builder
    // runs, since it reads them first.
    if (telemetry_)
        attributes_ = telemetry_->options();
    if (!attributes_ && source)
        attributes_ = source->options();
    if (telemetry_)
        builder(*this, options).run();
    else
        request_.pressureFactor = std::pow(10.0, request_.pressureDecimals);
    // The builder set the factor in the table's own copy; this hands it back to the caller's
    // request.
    request.pressureFactor = request_.pressureFactor;
}

// The pointer refers into levels and stays valid only while that vector is unchanged.
bool tae3Table::findLevelByPressure(double pressure, const fmtPreparedLevel_t*& level) const {
    for (const auto& l : levels)
        if ((l.flags & flagIsobar) && std::fabs(l.pressure - pressure) < 0.0001) {
            level = &l;
            return true;
        }
    level = nullptr;
    return false;
}

const fmtPreparedLevel_t* tae3Table::standardLevel(double pressure) const {
    const fmtPreparedLevel_t* level = nullptr;
    if (findLevelByPressure(pressure, level))
        return level;
    // The 1000 hPa surface below the ground is a computed line, not a standard surface of the sounding.
    if (pressure == 1000)
        for (const auto& l : levels)
            if (l.flags & flagOnly1000hpa)
                return &l;
    return nullptr;
}

// A level without pressure holds 0 and therefore counts as above whatever positive pressure is
// asked for.
bool tae3Table::hasLevelAbove(double pressure, uint32_t flags) const {
    return std::any_of(levels.begin(), levels.end(), [&](const fmtPreparedLevel_t& l) {
        return l.pressure < pressure && (l.flags & flags);
    });
}

const fmtPreparedLevel_t* tae3Table::levelAt(size_t index) const {
    return index < levels.size() ? &levels[index] : nullptr;
}

uint32_t tae3Table::updateDateKey() {
    return std::numeric_limits<uint32_t>::max();
}

// Splits the flagged wind levels at 100 hPa, 100 itself going to the lower list. Items store
// indexes into levels, so the levels must be final by now.
void tae3Table::buildMaxWindLists() {
    lowerMaxWinds = std::make_unique<fmtMaxWindList_t>(*this);
    upperMaxWinds = std::make_unique<fmtMaxWindList_t>(*this);
    for (size_t i = 0; i < levels.size(); ++i) {
        const fmtPreparedLevel_t& level = levels[i];
        if (!level.windSpeed.valid || !(level.flags & (flagMaxWind | flagHighestWind)))
            continue;
        fmtMaxWindItem_t item;
        item.levelIndex = i;
        item.isMaxWind = (level.flags & flagMaxWind) != 0;
        (level.pressure >= 100 ? lowerMaxWinds : upperMaxWinds)->items.push_back(item);
    }
    for (fmtMaxWindList_t* list : {lowerMaxWinds.get(), upperMaxWinds.get()}) {
        // The FM 35 order decides which items survive the limit and which one is marked first. The
        // second sort then arranges them for the requested kind, and the mark travels with its
        // item.
        list->sort(tableFM35);
        if (request_.kind == tableFM35 && list->items.size() > request_.maxWindCount)
            list->items.resize(request_.maxWindCount);
        if (!list->items.empty())
            list->items.front().first = true;
        list->sort(request_.kind);
    }
    // Comes after the limit, so shears are computed just for the lower items that remain.
    for (auto& item : lowerMaxWinds->items)
        computeShears(item);
}

// The shears between the record nearest in pressure to the level and the
// highest record at least 1000 m below it, and the lowest at least 1000 m above.
void tae3Table::computeShears(fmtMaxWindItem_t& item) const {
    const auto& records = telemetry_->telemetry().records();
    const size_t begin = static_cast<size_t>(std::max(telemetry_->beginIndex(), 0));
    const int32_t endIndex = telemetry_->endIndex();
    // Without a valid range the item is left as it was, with no nearest record and no shears set
    // here.
    if (endIndex < 0 || static_cast<size_t>(endIndex) >= records.size())
        return;
    const auto final = static_cast<size_t>(endIndex);
    const fmtPreparedLevel_t& level = levels[item.levelIndex];
    double best = 0;
    bool found = false;
    for (size_t i = begin; i <= final; ++i) {
        if (!records[i].pressureCalcValid)
            continue;
        const double d = std::fabs(records[i].pressureCalc - level.pressure);
        // The strict comparison keeps the earlier record when two are equally near in pressure.
        if (!found || d < best) {
            best = d;
            item.nearestRecord = i;
            found = true;
        }
    }
    if (!found)
        return;
    const auto& at = records[item.nearestRecord].windFilt;
    // Length of the difference between two wind vectors: components 10 and 0 against 13 and 4 give
    // 5. If a component is missing on either side, the result is invalid rather than 0.
    auto shear = [&](const record_t& other) -> value_t {
        const auto& w = other.windFilt;
        if (!at.speedNorthValid || !at.speedEastValid || !w.speedNorthValid || !w.speedEastValid)
            return {};
        return value_t(std::hypot(at.speedNorth - w.speedNorth, at.speedEast - w.speedEast));
    };
    for (size_t i = final; i > begin; --i) {
        const auto& c = records[i].coord;
        if (c.geopotentialHeightValid && c.geopotentialHeight <= level.height - 1000) {
            item.shearBelow = shear(records[i]);
            // The search ends at the first record far enough away even if its shear came out
            // invalid; no substitute is tried. The upward search below does the same.
            break;
        }
    }
    for (size_t i = begin; i <= final; ++i) {
        const auto& c = records[i].coord;
        if (c.geopotentialHeightValid && c.geopotentialHeight >= level.height + 1000) {
            item.shearAbove = shear(records[i]);
            break;
        }
    }
}

} // namespace tae3
} // namespace formats
