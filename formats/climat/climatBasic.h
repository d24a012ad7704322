#pragma once
// One calendar month of soundings for the monthly outputs (CLIMAT TEMP, the
// isobar journal): which archived data files belong to the month of a
// reference time, their prepared tables from the application's data cache
// together with the sounding being saved, and the month's means at the
// surface and at the standard isobaric surfaces.
#include "formats/formatBase.h"
#include "utilities/timeUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace meteoSession {
class telemetryDataClass;
}

namespace formats {

class fmtIOContext_t;
struct fmtPrepareSaveContext;
namespace tae3 {
class tae3Table;
}

// One averaged quantity: the mean is sum / count, or the sum itself at count 0.
// A derived quantity keeps sum = value x count, so the division gives it back.
struct meanValue_t {
    int32_t count = 0;
    double sum = 0;

    void add(double value) {
        sum += value;
        ++count;
    }
    void setDerived(double value, int32_t n) {
        count = n;
        sum = value * n;
    }
    double value() const { return count > 0 ? sum / count : sum; }
};

struct climatLevel_t {
    meanValue_t avgHeight;    // m
    meanValue_t avgPressure;  // hPa
    meanValue_t avgTemp;      // degrees C
    meanValue_t avgDewPoint;  // degrees C
    meanValue_t avgWindSpeed; // m/s, scalar
    meanValue_t avgWindU;     // m/s, eastward component
    meanValue_t avgWindV;     // m/s, northward component
    // Derived from the means above.
    meanValue_t dewPointDeficit; // mean temperature minus mean dew point
    meanValue_t vectorWindDir;   // degrees the mean wind blows from
    meanValue_t vectorWindSpeed; // m/s
    meanValue_t windSteadiness;  // percent: vector over scalar speed; count 0 when the level was calm

    void computeDerived();
};

class climatBasic {
public:
    using tablePtr = std::shared_ptr<const tae3::tae3Table>;

    // The prepare step of the monthly formats: a copy of prepare with every
    // archived file of the reference time's month added (selected) and
    // prepDaysAdded set, stored into the I/O context. The reference time is
    // prepare's flight time (prepByTime), else the time of its archived
    // file (prepByFileName). False, the context unchanged, without an
    // archive or a reference time.
    static bool prepareMonthlyDaysContext(fmtIOContext_t& context, const fmtPrepareSaveContext& prepare);

    // Collects and averages the month. An interactive context does not wait
    // for the data cache: files still loading fail it with result code 300.
    // False with the context's error set otherwise too.
    bool prepareMonthlyData(fmtIOContext_t& context);
    // levels from tables: the surface, then every standard surface some
    // table reached (the 1000 hPa one below the ground counting for height
    // and pressure only).
    void averageTables();
    // tables by flight begin time, oldest first.
    void sortTablesByTime();

    double refTime = 0;
    double firstTime = 0;
    double lastTime = 0;
    kvUtils::timeParts_t refDate{};
    kvUtils::timeParts_t firstDate{};
    kvUtils::timeParts_t lastDate{};
    std::vector<climatLevel_t> levels; // the surface first (when any table had it), then the reached surfaces
    tablePtr refTable;
    const meteoSession::telemetryDataClass* telemetry = nullptr; // the sounding being saved; may be null
    std::vector<tablePtr> tables;

    static constexpr const char* className = "formats::climatBasic";
};

// The base of the monthly formats: before an interactive save the operator
// sees the month's files and may leave some out.
class monthlyFormat : public formatBase {
public:
    // Both ways of naming the month (prepByFileName | prepByTime).
    int32_t prepareSaveMode() override;
    // prepareMonthlyDaysContext.
    bool prepareSave(fmtIOContext_t& context, fmtPrepareSaveContext& prepare) override;
};

// The prepared table the monthly outputs read, of the sounding being saved;
// the caller holds the telemetry's reader lock.
std::shared_ptr<const tae3::tae3Table> makeClimatTable(const fmtIOContext_t& context);

} // namespace formats
