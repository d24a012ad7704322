#include "formats/climat/climatBasic.h"

#include "application/cacheController.h"
#include "appCore/formatServices.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsHost.h"
#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace formats {

namespace {

constexpr double degreesToRadians = 0.017453292519943295;
constexpr int32_t retryLaterCode = 300;

std::string translated(const fmtIOContext_t& context, const char* text) {
    return context.translate(text, climatBasic::className);
}

double flyBeginOf(meteoSession::telemetryDataClass& telemetry) {
    return meteoSession::sessionAttributes(telemetry).flyBeginTime();
}

// The same flight read from two files: same launch, to the second.
bool sameFlight(const tae3::tae3Table& a, const tae3::tae3Table& b) {
    return a.flightBeginTime >= 1 && std::fabs(a.flightBeginTime - b.flightBeginTime) < 0.5;
}

} // namespace

void climatLevel_t::computeDerived() {
    if (avgWindU.count > 0 && avgWindV.count > 0) {
        const double u = avgWindU.value();
        const double v = avgWindV.value();
        double direction = std::atan2(-u, -v) * 180.0 / M_PI;
        if (direction < 0)
            direction += 360.0;
        vectorWindSpeed.setDerived(std::sqrt(u * u + v * v), avgWindU.count);
        vectorWindDir.setDerived(direction, avgWindU.count);
    }
    if (avgTemp.count > 0 && avgDewPoint.count > 0)
        dewPointDeficit.setDerived(avgTemp.value() - avgDewPoint.value(), avgTemp.count);
    // A calm level has no steadiness: 0 / 0 stays missing rather than becoming NaN.
    if (avgWindSpeed.count > 0 && vectorWindSpeed.count > 0 && avgWindSpeed.value() > 0)
        windSteadiness.setDerived(100.0 * vectorWindSpeed.value() / avgWindSpeed.value(), vectorWindSpeed.count);
}

std::shared_ptr<const tae3::tae3Table> makeClimatTable(const fmtIOContext_t& context) {
    fmtPreparedDataRequest_t request;
    request.kind = tableClimat;
    request.excludeStartPoint = true;
    request.pressureDecimals = 3;
    return std::make_shared<tae3::tae3Table>(context.getAppOptions(), context.getSource().get(),
                                             context.getTelemetryData(), request);
}

bool climatBasic::prepareMonthlyDaysContext(fmtIOContext_t& context, const fmtPrepareSaveContext& prepare) {
    const kvApp::archiveServices* archive = context.getArchive();
    if (!archive)
        return false;
    const std::vector<kvApp::archivedFlight_t> flights = archive->selectFlights([](const kvApp::archivedFlight_t&) { return true; });
    double t = 0;
    if ((prepare.flags & fmtPrepareSaveContext::prepByTime) && prepare.flyTime >= 1) {
        t = prepare.flyTime;
    } else if (prepare.flags & fmtPrepareSaveContext::prepByFileName) {
        for (const auto& flight : flights)
            if (flight.fileName == prepare.entryFileName) {
                t = flight.flyBeginTime;
                break;
            }
    }
    if (t < 1)
        return false;
    kvUtils::timeParts_t month{};
    kvUtils::timeToParts(t, month);
    fmtPrepareSaveContext prepared = prepare;
    for (const auto& flight : flights) {
        kvUtils::timeParts_t parts{};
        if (flight.fileName.empty() || flight.flyBeginTime < 1 || !kvUtils::timeToParts(flight.flyBeginTime, parts))
            continue;
        if (parts.year == month.year && parts.month == month.month)
            prepared.items.push_back({true, flight.fileName});
    }
    prepared.flags |= fmtPrepareSaveContext::prepDaysAdded;
    context.setPrepareContext(std::move(prepared));
    return true;
}

bool climatBasic::prepareMonthlyData(fmtIOContext_t& context) {
    const auto& io = context.getTelemetryData();
    if (!(context.getPrepareContext().flags & fmtPrepareSaveContext::prepDaysAdded)) {
        const double t = io ? flyBeginOf(*io) : 0;
        fmtPrepareSaveContext byTime;
        byTime.flyTime = t;
        byTime.flags = fmtPrepareSaveContext::prepByTime;
        if (!io || t < 1 || !prepareMonthlyDaysContext(context, byTime) ||
            !(context.getPrepareContext().flags & fmtPrepareSaveContext::prepDaysAdded)) {
            context.setError("File save context not prepared", className);
            return false;
        }
    }

    std::vector<std::string> names;
    for (const auto& item : context.getPrepareContext().items)
        if (item.include && std::find(names.begin(), names.end(), item.name) == names.end())
            names.push_back(item.name);
    if (!names.empty()) {
        cache::controller* cache = context.getDataCache();
        if (!cache) {
            context.setError(
                translated(context, KV_TRANSLATE_NOOP("formats::climatBasic", "Unable to load file table:")) +
                names.front());
            context.setResultCode(retryLaterCode);
            return false;
        }
        const bool wait = context.isNonInteractive();
        const auto elements =
            cache->requestFiles(names, cache::element_t::kindDerivedTable, tableClimat, !wait);
        // In the order of the files, so equal inputs give equal tables.
        for (const std::string& name : names) {
            const auto it = elements.find(name);
            const cache::element_t* element = it != elements.end() ? it->second.get() : nullptr;
            tablePtr table = element ? derivedTableOf(*element) : nullptr;
            if (!table) {
                context.setError(
                    translated(context,
                               wait ? KV_TRANSLATE_NOOP("formats::climatBasic", "Unable to load file table:")
                                    : KV_TRANSLATE_NOOP("formats::climatBasic", "Not all data loaded yet:")) +
                    name);
                context.setResultCode(retryLaterCode);
                return false;
            }
            const bool duplicate = std::any_of(tables.begin(), tables.end(),
                                               [&](const tablePtr& t) { return sameFlight(*t, *table); });
            if (!duplicate)
                tables.push_back(std::move(table));
        }
    }

    telemetry = io.get();
    if (io) {
        const meteoSession::tableLock lock = io->lockRead();
        tablePtr own = makeClimatTable(context);
        if (own->surfaceDataValid) {
            refTable = own;
            const bool archived = std::any_of(tables.begin(), tables.end(), [&](const tablePtr& t) {
                return t->launchHour > 0 && t->launchHour == own->launchHour;
            });
            if (!archived)
                tables.push_back(own);
        }
    }
    if (!refTable)
        for (const tablePtr& t : tables)
            if (t->surfaceDataValid) {
                refTable = t;
                break;
            }
    refTime = context.getPrepareContext().flyTime;
    if (refTime < 1 && io)
        refTime = flyBeginOf(*io);
    if (tables.empty()) {
        context.setError("No data for making telegram", className);
        context.setResultCode(retryLaterCode);
        return false;
    }
    for (const tablePtr& t : tables) {
        const double time = t->flightBeginTime;
        if (time < 1)
            continue;
        if (refTime < 1)
            refTime = time;
        firstTime = firstTime < 1 ? time : std::min(firstTime, time);
        lastTime = std::max(lastTime, time);
    }
    if (refTime < 1) {
        context.setError("Invalid reference time", className);
        context.setResultCode(retryLaterCode);
        return false;
    }
    kvUtils::timeToParts(refTime, refDate);
    kvUtils::timeToParts(firstTime, firstDate);
    kvUtils::timeToParts(lastTime, lastDate);

    averageTables();
    if (!refTable) {
        context.setError("No valid reference data", className);
        return false;
    }
    return true;
}

void climatBasic::averageTables() {
    levels.clear();
    climatLevel_t surface;
    for (const tablePtr& t : tables) {
        if (!t->surfaceDataValid)
            continue;
        const double d = t->surfaceWindDirection * degreesToRadians;
        surface.avgHeight.add(t->stationHeight);
        surface.avgPressure.add(t->surfacePressure);
        surface.avgTemp.add(t->surfaceTemperature);
        surface.avgDewPoint.add(t->surfaceDewPoint);
        surface.avgWindSpeed.add(t->surfaceWindSpeed);
        surface.avgWindU.add(-t->surfaceWindSpeed * std::sin(d));
        surface.avgWindV.add(-t->surfaceWindSpeed * std::cos(d));
    }
    if (surface.avgHeight.count > 0) {
        surface.computeDerived();
        levels.push_back(surface);
    }
    for (const double p : tae3::standardIsobars) {
        climatLevel_t level;
        bool reached = false;
        for (const tablePtr& t : tables) {
            const fmtPreparedLevel_t* point = t->standardLevel(p);
            if (!point)
                continue;
            reached = true;
            level.avgHeight.add(point->height);
            level.avgPressure.add(point->pressure);
            if (point->flags & flagOnly1000hpa)
                continue;
            if (point->temperature.valid) {
                level.avgTemp.add(point->temperature.value);
                if (point->dewPointDeficit.valid)
                    level.avgDewPoint.add(point->temperature.value - point->dewPointDeficit.value);
            }
            if (point->windSpeed.valid && point->windDirection.valid) {
                const double d = point->windDirection.value * degreesToRadians;
                level.avgWindU.add(-point->windSpeed.value * std::sin(d));
                level.avgWindV.add(-point->windSpeed.value * std::cos(d));
                level.avgWindSpeed.add(point->windSpeed.value);
            }
        }
        if (reached) {
            level.computeDerived();
            levels.push_back(level);
        }
    }
}

int32_t monthlyFormat::prepareSaveMode() {
    return fmtPrepareSaveContext::prepByFileName | fmtPrepareSaveContext::prepByTime;
}

bool monthlyFormat::prepareSave(fmtIOContext_t& context, fmtPrepareSaveContext& prepare) {
    return climatBasic::prepareMonthlyDaysContext(context, prepare);
}

void climatBasic::sortTablesByTime() {
    std::stable_sort(tables.begin(), tables.end(),
                     [](const tablePtr& a, const tablePtr& b) { return a->flightBeginTime < b->flightBeginTime; });
}

} // namespace formats
