#include "formats/eol/eolFormats.h"

#include "formats/exportFormatInfo.h"
#include "formats/fmtIOContext.h"
#include "formats/fmtOptionsSource.h"
#include "formats/preparedDataFlags.h"
#include "formats/sondeCodes.h"
#include "formats/stationHeight.h"
#include "formats/tae3Table.h"
#include "dataContainers/tableLock.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <initializer_list>
#include <ostream>
#include <string>

namespace formats {

namespace {

constexpr double radiansPerDegree = 0.017453292519943295;
constexpr double unsetCoefficient = -999999;

std::string number(double value, int decimals) {
    std::string text = kvUtils::fixedText(value, decimals);
    // A value that rounds to zero is no negative number: "-0" reads as a fault.
    if (!text.empty() && text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

// One line of TAB-separated fields.
void fields(std::string& out, std::initializer_list<std::string> values) {
    const char* separator = "";
    for (const std::string& v : values) {
        out.append(separator).append(v);
        separator = "\t";
    }
    out += lineEnd;
}

tae3::tae3Table eolTable(const fmtIOContext_t& context) {
    fmtPreparedDataRequest_t request;
    request.kind = tableEol;
    request.excludeStartPoint = true;
    request.pressureDecimals = 1;
    request.stopAt100hPa = context.isPreliminary();
    return tae3::tae3Table(context.getAppOptions(), context.getSource().get(), context.getTelemetryData(),
                           request);
}

} // namespace

namespace eol {

bool eolFormatBase::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    const auto telemetry = context.getTelemetryData();
    if (!telemetry)
        return false;
    const meteoSession::tableLock lock = telemetry->lockRead();
    const auto options = sessionOptionsOf(context);
    if (!options || telemetry->workRangeSize() <= 1)
        return false;
    // One piece for the stream: the text is built in memory, as large as a line a record.
    std::string text;
    text.reserve(telemetry->recordCount() * 48 + 1024);
    const bool written = write(text, context, *options);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return written;
}

std::shared_ptr<kvOptions::kvOptDescriptors>
eolFormatBase::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    const char* group = group_;
    const std::string ownerClass = getBasicInfo().className;
    auto set = newConfigDescriptors(options, "1. Saving", group, ownerClass);
    if (!set)
        return set;
    auto declare = [&](const char* key, int32_t order,
                       const char* caption) -> kvOptions::kvOptionDescriptor& {
        return set->newDescriptor()
            ->setPage("1. Saving")
            .setGroup(group)
            .setOwnerClass(ownerClass)
            .setOrder(order)
            .setKey(key)
            .setValueType(kvOptions::dvtInteger)
            .setCaption(caption)
            .setDefaultLLong(0);
    };
    if (withEnd_)
        declare("endType", 4, "Export fly data to..")
            .addChoice("0", "To the last fly point", std::string())
            .addChoice("1", "To the table end", std::string());
    if (withTemperature_)
        declare("tempType", 10, "Temperature type")
            .addChoice("0", "Not filtered not corrected", std::string())
            .addChoice("1", "Not filtered, corrected", std::string())
            .addChoice("2", "Filtered not corrected", std::string())
            .addChoice("3", "Filtered, corrected", std::string());
    return set;
}

void eolFormatBase::recordRange(const fmtIOContext_t& context, size_t& first, size_t& last) {
    const auto& telemetry = *context.getTelemetryData();
    const auto& configuration = context.getConfigOptions();
    const int64_t endType = configuration ? configuration->getLLong("endType", int64_t{0}) : 0;
    first = static_cast<size_t>(telemetry.beginIndex());
    last = endType != 0 ? telemetry.recordCount() - 1 : static_cast<size_t>(telemetry.endIndex());
}

} // namespace eol

// ---- coordinates

const fmtBasicInfo_t& eolCrdFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info =
        exportFormatInfo<eolCrdFormat>("eol.crd", "EOL crd file format", "crd", "EOL crd file", false);
    return info;
}

bool eolCrdFormat::write(std::string& out, fmtIOContext_t& context, kvOptions::optionsInterface& options) {
    const double az = options.getDouble("station.launchpad.az", -1000.0);
    const double el = options.getDouble("station.launchpad.el", -1000.0);
    const double sr = options.getDouble("station.launchpad.sr", -1000.0);
    size_t first = 0;
    size_t last = 0;
    recordRange(context, first, last);
    if (first > last)
        return true;
    const auto line = [&](double time, double range, double azimuth, double elevation) {
        fields(out, {number(time, 2), number(range, 1), number(azimuth * radiansPerDegree, 7),
                     number(elevation * radiansPerDegree, 7)});
    };
    size_t from = first;
    if (az >= -360 && el >= -360 && sr >= -360) {
        line(0, sr, az, el);
        ++from;
    }
    const auto& records = context.getTelemetryData()->telemetry().records();
    for (size_t i = from; i <= last; ++i) {
        const auto& r = records[i];
        if (r.flyTimeValid && r.raeValid)
            line(r.flyTime, r.rae.range, r.rae.azimuth, r.rae.elevation);
    }
    return true;
}

// ---- information

const fmtBasicInfo_t& eolInfoFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info =
        exportFormatInfo<eolInfoFormat>("eol.info", "EOL info file format", "info", "EOL info file", false);
    return info;
}

bool eolInfoFormat::write(std::string& out, fmtIOContext_t& context, kvOptions::optionsInterface& options) {
    const tae3::tae3Table table = eolTable(context);
    const auto line = [&](const char* key, const std::string& value) {
        out.append(key).append(":\t").append(value).append(lineEnd);
    };
    const auto option = [&](const char* key, const double fallback) {
        return options.getDouble(key, fallback);
    };
    const double surfaceHeight = option("surface.height", 0);
    line("StationSynopticIndex", table.synIndex);
    line("StationLongitude", number(option("station.pos.lon", 0), 3));
    line("StationLattitude", number(option("station.pos.lat", 0), 3));
    line("StationHeightAboveSeaLevel", number(surfaceHeight, 0));
    line("RadarAboveStationExeeding", number(stationSeaLevelHeight(options, context) - surfaceHeight, 0));
    line("OnGroundPressure", number(table.surfacePressure, 1));
    line("OnGroundWindDirection", number(table.surfaceWindDirection, 0));
    line("OnGroundWindVelocity", number(table.surfaceWindSpeed, 0));
    line("OnGroundHumidityError", number(table.humidityDifference, 1));
    line("OnGroundTemperatureError", number(table.temperatureDifference, 1));
    for (const auto& [key, pattern] : {std::pair{"StartYear", "%Y"},
                                       {"StartMonth", "%m"},
                                       {"StartDay", "%d"},
                                       {"StartHour", "%H"},
                                       {"StartMinute", "%M"}})
        line(key, kvUtils::timeFormat(pattern, table.launchTime));
    line("NebulosityCode", table.clouds);
    line("RadioZondType", kvUtils::integerText(readSondeCode(table.telemetry(), nullptr, "0-02-011fm")));
    const auto delta = [&](const kvBaseTypes::validatableValue<double>& v) {
        return v.valid ? number(v.value, 1) : std::string("/////");
    };
    line("SondeTDeltaAtSetup", delta(table.checkTemperatureDifference));
    line("SondeUDeltaAtSetup", delta(table.checkHumidityDifference));
    line("SondeTDeltaAtLaunch", number(table.temperatureDifference, 1));
    line("SondeUDeltaAtLaunch", number(table.humidityDifference, 1));
    line("SondeSerialNumber", options.getString("sonde.serial", std::string()) + "/" +
                                  options.getString("sonde.sensors.serial", std::string()));
    line("ZondL616Type", options.getBool("consts.regional.use", false)
                             ? options.getString("consts.regional.data", std::string())
                             : std::string("////"));
    struct coefficient_t {
        const char* key;
        const char* option;
        int decimals;
    };
    // Each group is written whole or not at all.
    static constexpr coefficient_t groups[][3] = {
        {{"CoeffA", "probe.decoder.coef.A", 5},
         {"CoeffB", "probe.decoder.coef.B", 2},
         {"CoeffC", "probe.decoder.coef.C", 3}},
        {{"CoeffR1", "probe.decoder.coef.R01", 4},
         {"CoeffR2", "probe.decoder.coef.R02", 4},
         {nullptr, nullptr, 0}},
        {{"CoeffK", "probe.decoder.coef.k", 1},
         {"CoeffN", "probe.decoder.coef.n", 2},
         {"CoeffM", "probe.decoder.coef.m", 3}},
    };
    for (const auto& group : groups) {
        bool set = true;
        for (const coefficient_t& c : group)
            if (c.key && option(c.option, -1000000) <= unsetCoefficient)
                set = false;
        if (!set)
            continue;
        for (const coefficient_t& c : group)
            if (c.key)
                line(c.key, number(option(c.option, -1000000), c.decimals));
    }
    out += lineEnd;
    return true;
}

// ---- temperature and humidity

const fmtBasicInfo_t& eolTuFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info =
        exportFormatInfo<eolTuFormat>("eol.tu", "EOL tu file format", "tu", "EOL tu file", false);
    return info;
}

bool eolTuFormat::write(std::string& out, fmtIOContext_t& context, kvOptions::optionsInterface&) {
    const tae3::tae3Table table = eolTable(context);
    const auto& configuration = context.getConfigOptions();
    const int64_t temperatureType = configuration ? configuration->getLLong("tempType", int64_t{0}) : 0;
    size_t first = 0;
    size_t last = 0;
    recordRange(context, first, last);
    const auto line = [&](double time, double temperature, double humidity) {
        fields(out, {number(time, 2), number(temperature, 1), number(humidity, 1)});
    };
    if (first <= last) {
        line(0, table.surfaceTemperature, table.surfaceHumidity);
        const auto& records = context.getTelemetryData()->telemetry().records();
        for (size_t i = first + 1; i <= last; ++i) {
            const auto& r = records[i];
            if (!r.flyTimeValid || r.flyTime < 0.5)
                continue;
            double t = -9999;
            switch (temperatureType) {
            case 0:
                if (r.humiTemp.temperatureNoRadCorrValid)
                    t = r.humiTemp.temperatureNoRadCorr;
                break;
            case 1:
                if (r.humiTemp.temperatureValid)
                    t = r.humiTemp.temperature;
                break;
            case 2:
                if (r.humiTempFilt.temperatureNoRadCorrValid)
                    t = r.humiTempFilt.temperatureNoRadCorr;
                break;
            case 3:
                if (r.humiTempFilt.temperatureValid)
                    t = r.humiTempFilt.temperature;
                break;
            default:
                break;
            }
            line(r.flyTime, t, r.humiTempFilt.humidityValid ? r.humiTempFilt.humidity : -9999);
        }
    }
    out += lineEnd;
    return true;
}

} // namespace formats
