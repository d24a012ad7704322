#include "dataContainers/telemetryColumns.h"

#include "dataContainers/telemetryDataClass.h"
#include "utilities/extendedTelemetry.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <limits>

namespace meteoSession {

namespace {

using kvBaseTypes::zmFieldDescriptorStruct;
using descriptor = zmFieldDescriptorStruct;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using weather_t = kvBaseTypes::zmLocalWeatherStationData_t;

constexpr int32_t kInt = descriptor::kindInteger;
constexpr int32_t kFloat = descriptor::kindFloat;
constexpr int32_t kText = descriptor::kindText;
constexpr int32_t kRaw = descriptor::kindRaw;
constexpr int32_t setNone = 0;
constexpr int32_t setMenu = columnSetVisibleMenu;
constexpr int32_t setBoth = columnSetVisibleMenu | columnSetDefaultView;
constexpr int32_t noFlag = 0;

#define KV_COLUMN_OFFSET(type, member) static_cast<int32_t>(offsetof(type, member))
#define KV_TM(member) KV_COLUMN_OFFSET(record_t, member)
#define KV_LW(member) KV_COLUMN_OFFSET(weather_t, member)

template <typename T> T readUnaligned(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Times are shown from their whole seconds, as UTC.
std::string utcTimeText(double seconds, const char* pattern) {
    if (!std::isfinite(seconds))
        return {};
    const double whole = std::trunc(seconds);
    if (whole < static_cast<double>(std::numeric_limits<time_t>::min()) ||
        whole > static_cast<double>(std::numeric_limits<time_t>::max()))
        return {};
    const time_t t = static_cast<time_t>(whole);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return {};
    char buffer[64];
    const size_t n = std::strftime(buffer, sizeof(buffer), pattern, &tm);
    return std::string(buffer, n);
}

descriptor::textAccessorFunction timeFormatter(const char* pattern, const char* absentText) {
    return [pattern, absentText](const descriptor&, const void* value, bool present) -> std::string {
        if (!present || !value)
            return absentText;
        return utcTimeText(readUnaligned<double>(value), pattern);
    };
}

// Both extended-value columns show the whole extended value, found back from
// the column's own position inside it.
kvBaseTypes::extendedTelemetryRecord extendedAt(const void* value, size_t offsetInside) {
    kvBaseTypes::extendedTelemetryRecord ext;
    std::memcpy(&ext, static_cast<const uint8_t*>(value) - offsetInside, sizeof(ext));
    return ext;
}

std::string extendedTypeText(const descriptor&, const void* value, bool) {
    if (!value)
        return {};
    return extendedAt(value, offsetof(kvBaseTypes::extendedTelemetryRecord, type)).typeName();
}

std::string extendedValueText(const descriptor&, const void* value, bool) {
    if (!value)
        return {};
    return extendedAt(value, offsetof(kvBaseTypes::extendedTelemetryRecord, value)).toText();
}

void add(kvBaseTypes::fieldDescriptorList& list, int32_t valueOffset, int32_t flagOffset, int32_t size,
         int32_t kind, const char* code, const char* caption, int32_t sets) {
    list.emplace_back(valueOffset, flagOffset, size, kind, code, caption, sets);
}

void addDouble(kvBaseTypes::fieldDescriptorList& list, int32_t valueOffset, int32_t flagOffset,
               const char* code, const char* caption, int32_t sets) {
    add(list, valueOffset, flagOffset, sizeof(double), kFloat, code, caption, sets);
}

descriptor* findIn(kvBaseTypes::fieldDescriptorList& list, const char* code) {
    for (auto& d : list)
        if (d.code == code)
            return &d;
    return nullptr;
}

} // namespace

kvBaseTypes::fieldDescriptorList telemetryColumnDescriptions() {
    kvBaseTypes::fieldDescriptorList l;
    l.reserve(telemetryColumnCount);

    addDouble(l, KV_TM(coord.ecef.x), KV_TM(coord.ecefValid), "-eX", "Ecef position X no-filt", setNone);
    addDouble(l, KV_TM(coord.ecef.y), KV_TM(coord.ecefValid), "-eY", "Ecef position Y no-filt", setNone);
    addDouble(l, KV_TM(coord.ecef.z), KV_TM(coord.ecefValid), "-eZ", "Ecef position Z no-filt", setNone);
    addDouble(l, KV_TM(coord.wgs84.lat), KV_TM(coord.wgs84Valid), "lat", "Latitude no-filt", setMenu);
    addDouble(l, KV_TM(coord.wgs84.lon), KV_TM(coord.wgs84Valid), "lon", "Longitude no-filt", setMenu);
    addDouble(l, KV_TM(coord.wgs84.alt), KV_TM(coord.wgs84Valid), "hwgs", "WGS-84 Altitude no-filt", setMenu);
    addDouble(l, KV_TM(coord.heightCorrected), KV_TM(coord.heightCorrectedValid), "hcor",
              "Height (Corrected) no-filt", setMenu);
    addDouble(l, KV_TM(coord.geopotentialHeight), KV_TM(coord.geopotentialHeightValid), "hphe",
              "Heopotential height no-filt", setMenu);

    addDouble(l, KV_TM(coordFilt.ecef.x), KV_TM(coordFilt.ecefValid), "-eXf", "Ecef position X", setNone);
    addDouble(l, KV_TM(coordFilt.ecef.y), KV_TM(coordFilt.ecefValid), "-eYf", "Ecef position Y", setNone);
    addDouble(l, KV_TM(coordFilt.ecef.z), KV_TM(coordFilt.ecefValid), "-eZf", "Ecef position Z", setNone);
    addDouble(l, KV_TM(coordFilt.wgs84.lat), KV_TM(coordFilt.wgs84Valid), "latf", "Latitude", setMenu);
    addDouble(l, KV_TM(coordFilt.wgs84.lon), KV_TM(coordFilt.wgs84Valid), "lonf", "Longitude", setMenu);
    addDouble(l, KV_TM(coordFilt.wgs84.alt), KV_TM(coordFilt.wgs84Valid), "hwgsf", "WGS-84 Altitude",
              setMenu);
    addDouble(l, KV_TM(coordFilt.heightCorrected), KV_TM(coordFilt.heightCorrectedValid), "hcorf",
              "Height (Corrected)", setMenu);
    addDouble(l, KV_TM(coordFilt.geopotentialHeight), KV_TM(coordFilt.geopotentialHeightValid), "hphef",
              "Heopotential height", setBoth);

    addDouble(l, KV_TM(referenceTime), KV_TM(referenceTimeValid), "mrts", "Reference time", setBoth);
    addDouble(l, KV_TM(systemTime), KV_TM(systemTimeValid), "lsts", "System time", setMenu);

    addDouble(l, KV_TM(ecefSpeed.x), KV_TM(ecefSpeedValid), "-esX", "Ecef speed X no-filt", setNone);
    addDouble(l, KV_TM(ecefSpeed.y), KV_TM(ecefSpeedValid), "-esY", "Ecef speed Y no-filt", setNone);
    addDouble(l, KV_TM(ecefSpeed.z), KV_TM(ecefSpeedValid), "-esZ", "Ecef speed Z no-filt", setNone);

    addDouble(l, KV_TM(windFilt.speed), KV_TM(windFilt.speedValid), "spdf", "Speed", setBoth);
    addDouble(l, KV_TM(windFilt.dirGradPlain), KV_TM(windFilt.dirGradPlainValid), "spapf", "Plain angle",
              setNone);
    addDouble(l, KV_TM(windFilt.dirRad), KV_TM(windFilt.dirRadValid), "wsarf", "Angle in radians", setNone);
    addDouble(l, KV_TM(windFilt.dirGrad), KV_TM(windFilt.dirGradValid), "wsagf", "Angle in degrees", setBoth);
    addDouble(l, KV_TM(windFilt.speedNorth), KV_TM(windFilt.speedNorthValid), "wspnf",
              "Angle projection north in radians", setNone);
    addDouble(l, KV_TM(windFilt.speedEast), KV_TM(windFilt.speedEastValid), "wspef",
              "Angle projection east in radians", setNone);
    addDouble(l, KV_TM(windFilt.plainAngleOffset), noFlag, "paoff", "Plain angle offset", setNone);

    addDouble(l, KV_TM(wind.speed), KV_TM(wind.speedValid), "spd", "Speed no-filt", setBoth);
    addDouble(l, KV_TM(wind.dirGradPlain), KV_TM(wind.dirGradPlainValid), "spap", "Plain angle no-filt",
              setNone);
    addDouble(l, KV_TM(wind.dirRad), KV_TM(wind.dirRadValid), "wsar", "Angle in radians no-filt", setNone);
    addDouble(l, KV_TM(wind.dirGrad), KV_TM(wind.dirGradValid), "wsag", "Angle in degrees no-filt", setBoth);
    addDouble(l, KV_TM(wind.speedNorth), KV_TM(wind.speedNorthValid), "wspn",
              "Angle projection north in radians no-filt", setNone);
    addDouble(l, KV_TM(wind.speedEast), KV_TM(wind.speedEastValid), "wspe",
              "Angle projection east in radians no-filt", setNone);
    addDouble(l, KV_TM(wind.plainAngleOffset), noFlag, "paof", "Plain angle offset no-filt", setNone);

    addDouble(l, KV_TM(humiTemp.temperatureNoRadCorr), KV_TM(humiTemp.temperatureNoRadCorrValid), "tmp",
              "Temp no rad corr no-filt", setMenu);
    addDouble(l, KV_TM(humiTemp.humidity), KV_TM(humiTemp.humidityValid), "hum", "Humidity no-filt", setMenu);
    addDouble(l, KV_TM(humiTemp.temperature), KV_TM(humiTemp.temperatureValid), "tmpr", "Temp no-filt",
              setMenu);
    addDouble(l, KV_TM(humiTemp.dewPoint), KV_TM(humiTemp.dewPointValid), "dewp", "Dew point no-filt",
              setMenu);
    addDouble(l, KV_TM(humiTempFilt.temperatureNoRadCorr), KV_TM(humiTempFilt.temperatureNoRadCorrValid),
              "tmpf", "Temp no rad corr", setMenu);
    addDouble(l, KV_TM(humiTempFilt.temperature), KV_TM(humiTempFilt.temperatureValid), "tmprf", "Temp",
              setBoth);
    addDouble(l, KV_TM(humiTempFilt.humidity), KV_TM(humiTempFilt.humidityValid), "humf", "Rel humidity",
              setBoth);
    addDouble(l, KV_TM(humiTempFilt.dewPoint), KV_TM(humiTempFilt.dewPointValid), "dewpf", "Dew point",
              setMenu);

    addDouble(l, KV_TM(pressureCalc), KV_TM(pressureCalcValid), "prc", "Pressure calculated", setBoth);
    addDouble(l, KV_TM(pressureMeasured), KV_TM(pressureMeasuredValid), "prm", "Pressure measured", setMenu);
    addDouble(l, KV_TM(navi.precisionY), KV_TM(navi.precisionYValid), "npY", "Navi precision Y", setMenu);
    addDouble(l, KV_TM(navi.precisionXZ), KV_TM(navi.precisionXZValid), "npXZ", "Navi precision XZ", setMenu);
    add(l, KV_TM(navi.sat0Count), noFlag, 1, kInt, "ns0c", "Sat count group 1", setNone);
    add(l, KV_TM(navi.sat0Type), noFlag, 1, kInt, "ns0t", "Sat type group 1", setNone);
    add(l, KV_TM(navi.sat1Count), noFlag, 1, kInt, "ns1c", "Sat count group 2", setNone);
    add(l, KV_TM(navi.sat1Type), noFlag, 1, kInt, "ns1t", "Sat type group 2", setNone);
    add(l, KV_TM(addingCounter), noFlag, sizeof(int32_t), kInt, "$acnt", "Adding counter", setNone);
    add(l, KV_TM(originFlags), noFlag, sizeof(int32_t), kInt, "orig", "Origin flags ", setNone);
    addDouble(l, KV_TM(flyTime), KV_TM(flyTimeValid), "$flts", "Flytime seconds", setBoth);
    add(l, KV_TM(recalcFlags), noFlag, sizeof(int32_t), kInt, "$recf", "Recalculation flag", setNone);
    addDouble(l, KV_TM(tuner.frequency), KV_TM(tuner.frequencyValid), "tif", "Tuner frequency", setMenu);
    addDouble(l, KV_TM(tuner.rssi), KV_TM(tuner.rssiValid), "tird", "Tuner RSSI (dbm)", setMenu);
    add(l, KV_TM(extended.type), noFlag, sizeof(uint16_t), kInt, "#ext", "Extended info type", setMenu);
    add(l, KV_TM(extended.value), noFlag, kvBaseTypes::extendedTelemetryRecord::valueSize, kRaw, "#exv",
        "Extended info value", setMenu);
    addDouble(l, KV_TM(verticalVelocity), KV_TM(verticalVelocityValid), "vvel", "Vertical velocity no-filt",
              setNone);
    addDouble(l, KV_TM(verticalVelocityFilt), KV_TM(verticalVelocityFiltValid), "vvelf", "Vertical velocity",
              setMenu);
    addDouble(l, KV_TM(rae.range), KV_TM(raeValid), "rcdr", "Downrange", setBoth);
    addDouble(l, KV_TM(rae.azimuth), KV_TM(raeValid), "rcaz", "Azimuth", setBoth);
    addDouble(l, KV_TM(rae.elevation), KV_TM(raeValid), "rcel", "Elevation", setBoth);
    addDouble(l, KV_TM(signalQuality), KV_TM(signalQualityValid), "!sigq", "Signal quality", setNone);
    addDouble(l, KV_TM(fifoLoad), KV_TM(fifoLoadValid), "!fifo", "Data fifo load", setNone);
    addDouble(l, KV_TM(gradHumi), noFlag, "$spgh", "Grad humi", setNone);
    addDouble(l, KV_TM(gradTemp), noFlag, "$spgt", "Grad temp", setNone);

    findIn(l, "mrts")->textAccessor = timeFormatter("%H:%M:%S", "-");
    findIn(l, "lsts")->textAccessor = timeFormatter("%d.%m.%Y %H:%M:%S", "-");
    findIn(l, "#ext")->textAccessor = extendedTypeText;
    findIn(l, "#exv")->textAccessor = extendedValueText;
    return l;
}

kvBaseTypes::fieldDescriptorList localWeatherColumnDescriptions() {
    kvBaseTypes::fieldDescriptorList l;
    l.reserve(localWeatherColumnCount);

    addDouble(l, KV_LW(coord.ecef.x), KV_LW(coord.ecefValid), "-eX", "Ecef position X", setNone);
    addDouble(l, KV_LW(coord.ecef.y), KV_LW(coord.ecefValid), "-eY", "Ecef position Y", setNone);
    addDouble(l, KV_LW(coord.ecef.z), KV_LW(coord.ecefValid), "-eZ", "Ecef position Z", setNone);
    addDouble(l, KV_LW(coord.wgs84.lat), KV_LW(coord.wgs84Valid), "lat", "Latitude", setMenu);
    addDouble(l, KV_LW(coord.wgs84.lon), KV_LW(coord.wgs84Valid), "lon", "Longitude", setMenu);
    addDouble(l, KV_LW(coord.wgs84.alt), KV_LW(coord.wgs84Valid), "hwgs", "WGS-84 Altitude", setNone);
    addDouble(l, KV_LW(coord.heightCorrected), KV_LW(coord.heightCorrectedValid), "hcor",
              "Height (Corrected)", setNone);
    addDouble(l, KV_LW(coord.geopotentialHeight), KV_LW(coord.geopotentialHeightValid), "hphe",
              "Heopotential height", setMenu);
    addDouble(l, KV_LW(systemTime), KV_LW(systemTimeValid), "lsts", "System time", setMenu);
    addDouble(l, KV_LW(wind.speed), KV_LW(wind.speedValid), "spd", "Speed", setBoth);
    addDouble(l, KV_LW(wind.dirGradPlain), KV_LW(wind.dirGradPlainValid), "spap", "Plain angle", setNone);
    addDouble(l, KV_LW(wind.dirRad), KV_LW(wind.dirRadValid), "wsar", "Angle in radians", setNone);
    addDouble(l, KV_LW(wind.dirGrad), KV_LW(wind.dirGradValid), "wsag", "Angle in degrees", setBoth);
    addDouble(l, KV_LW(wind.speedNorth), KV_LW(wind.speedNorthValid), "wspn",
              "Angle projection north in radians", setNone);
    addDouble(l, KV_LW(wind.speedEast), KV_LW(wind.speedEastValid), "wspe",
              "Angle projection east in radians", setNone);
    addDouble(l, KV_LW(wind.plainAngleOffset), noFlag, "paof", "Plain angle offset", setNone);
    addDouble(l, KV_LW(temperature), KV_LW(temperatureValid), "tmp", "Temperature", setBoth);
    addDouble(l, KV_LW(humidity), KV_LW(humidityValid), "hum", "Humidity-2", setBoth);
    addDouble(l, KV_LW(pressureCalc), KV_LW(pressureCalcValid), "prc", "Pressure calculated", setNone);
    addDouble(l, KV_LW(pressureMeasured), KV_LW(pressureMeasuredValid), "prm", "Pressure measured", setBoth);
    // The text occupies the whole source-name field; the width field holds 1.
    add(l, KV_LW(sourceName), KV_LW(pressureMeasuredValid), 1, kText, "rdsn", "Source name", setBoth);

    findIn(l, "lsts")->textAccessor = timeFormatter("%d.%m.%Y %H:%M:%S", "<Invalid time>");
    return l;
}

#undef KV_TM
#undef KV_LW
#undef KV_COLUMN_OFFSET

void appendColumnDescriptions(kvBaseTypes::descriptedStrVector<record_t>& telemetry,
                              kvBaseTypes::descriptedStrVector<weather_t>& weather) {
    for (auto& d : telemetryColumnDescriptions())
        telemetry.descriptorList().push_back(std::move(d));
    for (auto& d : localWeatherColumnDescriptions())
        weather.descriptorList().push_back(std::move(d));
}

kvBaseTypes::validatableValue<double> getColumnValue(const void* record, const descriptor* column) {
    const kvBaseTypes::validatableValue<double> absent(0.0, false);
    if (!column || !record)
        return absent;
    const auto* base = static_cast<const uint8_t*>(record);
    if (column->hasFlag() && base[column->flagOffset] == 0)
        return absent;
    const uint8_t* p = base + column->valueOffset;
    switch (column->kind) {
    case descriptor::kindFloat:
        if (column->size == 8)
            return {readUnaligned<double>(p), true};
        if (column->size == 4)
            return {static_cast<double>(readUnaligned<float>(p)), true};
        return absent;
    case descriptor::kindInteger:
        switch (column->size) {
        case 1:
            return {static_cast<double>(readUnaligned<int8_t>(p)), true};
        case 2:
            return {static_cast<double>(readUnaligned<int16_t>(p)), true};
        case 4:
            return {static_cast<double>(readUnaligned<int32_t>(p)), true};
        case 8:
            return {static_cast<double>(readUnaligned<int64_t>(p)), true};
        default:
            return absent;
        }
    default:
        return absent;
    }
}

std::string floatColumnText(double value) {
    return kvUtils::trimTrailingZeros(kvUtils::fixedText(value, 6));
}

std::string plainValueText(const descriptor& column, const void* value, const void* valueEnd) {
    if (!value)
        return {};
    switch (column.kind) {
    case descriptor::kindFloat:
        if (column.size == 8)
            return floatColumnText(readUnaligned<double>(value));
        if (column.size == 4)
            return floatColumnText(static_cast<double>(readUnaligned<float>(value)));
        return "0";
    case descriptor::kindInteger:
        switch (column.size) {
        case 1:
            return kvUtils::integerText(readUnaligned<int8_t>(value));
        case 2:
            return kvUtils::integerText(readUnaligned<int16_t>(value));
        case 4:
            return kvUtils::integerText(readUnaligned<int32_t>(value));
        case 8:
            return kvUtils::integerText(readUnaligned<int64_t>(value));
        default:
            return "0";
        }
    case descriptor::kindText: {
        const char* text = static_cast<const char*>(value);
        if (!valueEnd)
            return text;
        const size_t limit = static_cast<size_t>(static_cast<const char*>(valueEnd) - text);
        return std::string(text, strnlen(text, limit));
    }
    default:
        return {};
    }
}

std::string columnText(int index, const descriptor& column,
                       const kvBaseTypes::descriptedStrVectorIface& table) {
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return {};
    const size_t recordSize = table.recordSize();
    // A description read from a foreign file must not lead outside the record.
    if (column.valueOffset < 0 || column.flagOffset < 0 || column.size < 0)
        return {};
    const size_t valueEnd = static_cast<size_t>(column.valueOffset) + static_cast<size_t>(column.size);
    if (valueEnd > recordSize || static_cast<size_t>(column.flagOffset) >= recordSize ||
        static_cast<size_t>(column.valueOffset) >= recordSize)
        return {};
    const auto* base = static_cast<const uint8_t*>(table.record(static_cast<size_t>(index)));
    if (!base)
        return {};
    const uint8_t* value = base + column.valueOffset;
    if (column.hasFlag()) {
        const bool present = base[column.flagOffset] != 0;
        if (column.textAccessor)
            return column.textAccessor(column, value, present);
        if (!present)
            return "-";
    } else if (column.textAccessor) {
        return column.textAccessor(column, value, true);
    }
    return plainValueText(column, value, base + recordSize);
}

std::string columnText(const telemetryDataClass& owner, int index, const descriptor& column,
                       const kvBaseTypes::descriptedStrVectorIface& table, const tableLock* held) {
    const tableSection section(owner, held);
    return columnText(index, column, table);
}

std::string telemetryColumnText(const telemetryDataClass& owner, int index, const descriptor& column,
                                const tableLock* held) {
    const tableSection section(owner, held);
    return columnText(index, column, owner.telemetry());
}

} // namespace meteoSession
