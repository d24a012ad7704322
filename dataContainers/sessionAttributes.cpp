#include "dataContainers/sessionAttributes.h"

#include "logControl/processLogger.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "utilities/extendedTelemetry.h"
#include "utilities/timeUtils.h"

#include <climits>
#include <cmath>

KV_LOG_GROUP("tmAttrs", "Telemetry data attributes", 4);

namespace meteoSession {

namespace {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;

constexpr double checkUnset = -1000.0;
constexpr double degreesToRadians = 0.017453292519943295;
constexpr int64_t sondeCodeMissing = -1000000;
constexpr int64_t sondeCodeLowest = -99999;

double readDouble(const telemetryDataClass& table, const char* key, const double defaultValue) {
    const auto holder = table.options();
    return holder ? holder->getDouble(key, defaultValue) : defaultValue;
}

std::string readText(const telemetryDataClass& table, const char* key) {
    const auto holder = table.options();
    return holder ? holder->getString(key, std::string()) : std::string();
}

void storeText(const telemetryDataClass& table, const char* key, const std::string& text) {
    if (const auto holder = table.options())
        holder->setString(key, text, false);
}

// The date record of a sonde carries day, month and year - 2000.
std::optional<double> sondeDateOf(const record_t& record) {
    const uint8_t day = record.extended.value[0];
    const uint8_t month = record.extended.value[1];
    const uint8_t year = record.extended.value[2];
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return std::nullopt;
    return kvUtils::dateToTime(static_cast<uint16_t>(2000 + year), month, day);
}

} // namespace

// ---- flight date and launch time

sessionAttributes::TIME_T sessionAttributes::flyOutDate() const {
    return readDouble(table_, attributeKeys::flyOutDate, 0.0);
}

void sessionAttributes::flyOutDate(TIME_T value, bool setOnlyIfZero) {
    const auto holder = table_.options();
    if (!holder)
        return;
    if (setOnlyIfZero && holder->getDouble(attributeKeys::flyOutDate, 0.0) > 1)
        return;
    holder->setDouble(attributeKeys::flyOutDate, value, false);
    KVLOG_I << "FTIME: flyOutDate = " << static_cast<long long>(value)
            << " setOnlyIfZero = " << (setOnlyIfZero ? "YES" : "NO");
}

sessionAttributes::TIME_T sessionAttributes::flyOutDateBySonde() const {
    return readDouble(table_, attributeKeys::flyOutDateBySonde, 0.0);
}

void sessionAttributes::flyOutDateBySonde(TIME_T value, bool setOnlyIfZero) {
    const auto holder = table_.options();
    if (!holder)
        return;
    if (setOnlyIfZero && holder->getDouble(attributeKeys::flyOutDateBySonde, 0.0) > 1)
        return;
    holder->setDouble(attributeKeys::flyOutDateBySonde, value, false);
    KVLOG_I << "FTIME: flyOutDateBySonde = " << static_cast<long long>(value)
            << " setOnlyIfZero = " << (setOnlyIfZero ? "YES" : "NO");
}

double sessionAttributes::fo_flyTimeBeginOfDay() const {
    return std::fmod(readDouble(table_, attributeKeys::flyTimeBegin, 0.0), 86400.0);
}

void sessionAttributes::fo_flyTimeBegin(double seconds) {
    const auto holder = table_.options();
    if (!holder)
        return;
    holder->setDouble(attributeKeys::flyTimeBegin, seconds, false);
    KVLOG_I << "FTIME: fo_flyTimeBegin = " << seconds;
}

sessionAttributes::TIME_T sessionAttributes::flyOutDateEffective() const {
    const double bySonde = flyOutDateBySonde();
    return bySonde > 0 ? bySonde : flyOutDate();
}

sessionAttributes::TIME_T sessionAttributes::flyBeginTime() const {
    return fo_flyTimeBeginOfDay() + flyOutDateEffective();
}

sessionAttributes::TIME_T sessionAttributes::nominalLaunchHour() const {
    const double x = fo_flyTimeBeginOfDay() + flyOutDateEffective();
    if (x < 1)
        return x;
    kvUtils::timeParts_t parts;
    if (!kvUtils::timeToParts(x, parts))
        return 0;
    // From 20 minutes past, the launch belongs to the next synoptic hour.
    if (parts.minute >= 20 && !kvUtils::timeToParts(x + 2400.0, parts))
        return 0;
    return kvUtils::dateToTime(parts.year, parts.month, parts.day) + parts.hour * 3600.0;
}

sessionAttributes::TIME_T sessionAttributes::recordTime(const record_t& record) const {
    const double launch = readDouble(table_, attributeKeys::flyTimeBegin, -1.0);
    if (launch < 0)
        return flyOutDateEffective() + record.referenceTime;
    // Counted from the launch, so that a time of day not yet continued past
    // midnight lands on the day after a late launch; no flight lasts half a day.
    return flyBeginTime() + std::remainder(record.referenceTime - launch, 86400.0);
}

sessionAttributes::TIME_T sessionAttributes::endTime() const {
    double result = flyBeginTime();
    const auto& records = table_.telemetry().records();
    const int64_t count = static_cast<int64_t>(records.size());
    const int32_t start = table_.startIndex();
    const int32_t final = table_.finalIndex();
    if (count == 0 || start >= final)
        return result;
    const int64_t last = (final >= 0 && final < count) ? final : count - 1;
    const record_t& record = records[static_cast<size_t>(last)];
    if (last > table_.beginIndex() && record.flyTimeValid)
        result += record.flyTime;
    return result;
}

// ---- flight summary

double sessionAttributes::fo_fromHeight() const {
    return readDouble(table_, attributeKeys::fromHeight, -1);
}
double sessionAttributes::fo_toHeight() const {
    return readDouble(table_, attributeKeys::toHeight, -1);
}
double sessionAttributes::fo_distance() const {
    return readDouble(table_, attributeKeys::distance, -1);
}
double sessionAttributes::fo_flyTime() const {
    return readDouble(table_, attributeKeys::flyTime, -1);
}

// ---- end of the flight

kvBaseTypes::flyCompletionCode sessionAttributes::flyEndCause() const {
    const auto holder = table_.options();
    if (!holder)
        return kvBaseTypes::fccNone;
    const int64_t stored = holder->getLLong(attributeKeys::flyEndCause, int64_t{0});
    if (stored < INT_MIN || stored > INT_MAX)
        return kvBaseTypes::fccNone;
    return kvBaseTypes::flyCompletionCodeFromInt(static_cast<int>(stored));
}

void sessionAttributes::setFlyEndCause(kvBaseTypes::flyCompletionCode code) {
    if (const auto holder = table_.options())
        holder->setLLong(attributeKeys::flyEndCause, kvBaseTypes::flyCompletionCodeValue(code), false);
}

std::string sessionAttributes::flyEndText() const {
    return readText(table_, attributeKeys::flyEndText);
}
void sessionAttributes::setFlyEndText(const std::string& text) {
    storeText(table_, attributeKeys::flyEndText, text);
}
std::string sessionAttributes::flyUid() const {
    return readText(table_, attributeKeys::flyUid);
}
void sessionAttributes::setFlyUid(const std::string& text) {
    storeText(table_, attributeKeys::flyUid, text);
}

// ---- ground check

kvBaseTypes::validatableValue<double> sessionAttributes::checkTemp() const {
    double value = readDouble(table_, attributeKeys::checkTemp, checkUnset);
    if (value < -100)
        value = table_.checkTemperatureValue();
    return {value, value > -100};
}

kvBaseTypes::validatableValue<double> sessionAttributes::checkHumi() const {
    double value = readDouble(table_, attributeKeys::checkHumi, checkUnset);
    if (value < 0)
        value = table_.checkHumidityValue();
    return {value, value >= 0};
}

std::optional<checkValues_t> findCheckValues(const std::vector<record_t>& records) {
    // The first record is taken before the sonde has settled and never counts.
    for (size_t i = records.size(); i-- > 1;) {
        const record_t& r = records[i];
        if (r.humiTempFilt.temperatureNoRadCorrValid && r.humiTempFilt.humidityValid)
            return checkValues_t{r.humiTempFilt.temperatureNoRadCorr, r.humiTempFilt.humidity};
        if (r.humiTemp.temperatureNoRadCorrValid && r.humiTemp.humidityValid)
            return checkValues_t{r.humiTemp.temperatureNoRadCorr, r.humiTemp.humidity};
    }
    return std::nullopt;
}

bool sessionAttributes::captureCheckValues() {
    const auto lock = table_.lockRead();
    table_.setCheckTemperatureValue(checkUnset);
    table_.setCheckHumidityValue(checkUnset);
    const auto found = findCheckValues(table_.telemetry().records());
    if (!found)
        return false;
    table_.setCheckTemperatureValue(found->temperature);
    table_.setCheckHumidityValue(found->humidity);
    return true;
}

flyStatistics_t computeFlyStatistics(const std::vector<record_t>& records, int32_t startIndex,
                                     int32_t finalIndex, bool searchSondeDate) {
    flyStatistics_t out;
    const int64_t count = static_cast<int64_t>(records.size());
    if (count == 0)
        return out;
    const bool launchKnown = startIndex >= 0 && startIndex < count;
    if (launchKnown) {
        const record_t& launch = records[static_cast<size_t>(startIndex)];
        if (launch.coordFilt.geopotentialHeightValid)
            out.fromHeight = launch.coordFilt.geopotentialHeight;
        if (launch.referenceTimeValid)
            out.launchTime = launch.referenceTime;
    }
    const bool finalUsable =
        finalIndex >= 0 && (startIndex < 0 || finalIndex >= startIndex) && finalIndex < count;
    const record_t& last = records[static_cast<size_t>(finalUsable ? finalIndex : count - 1)];
    if (last.coordFilt.geopotentialHeightValid)
        out.toHeight = last.coordFilt.geopotentialHeight;
    if (last.flyTimeValid)
        out.flyTime = last.flyTime;
    if (last.raeValid)
        out.distance = last.rae.range * std::cos(last.rae.elevation * degreesToRadians);

    if (searchSondeDate && launchKnown) {
        for (int64_t i = startIndex; i >= 0; --i) {
            const record_t& r = records[static_cast<size_t>(i)];
            if (r.extended.type == kvBaseTypes::extendedTelemetryRecord::typeNowDate) {
                out.sondeDate = sondeDateOf(r);
                break;
            }
        }
    }
    return out;
}

void sessionAttributes::calcFlyStatistics(const tableLock* held, bool force) {
    const auto holder = table_.options();
    if (!holder)
        return;
    flyStatistics_t stats;
    {
        const tableSection section(table_, held);
        const auto& records = table_.telemetry().records();
        if (records.empty())
            return;
        table_.endIndex(); // drops a final index below the start index
        stats = computeFlyStatistics(records, table_.startIndex(), table_.finalIndex(),
                                     flyOutDateBySonde() < 1 || force);
    }
    if (stats.sondeDate)
        flyOutDateBySonde(*stats.sondeDate, false);
    holder->setDouble(attributeKeys::fromHeight, stats.fromHeight, false);
    holder->setDouble(attributeKeys::toHeight, stats.toHeight, false);
    holder->setDouble(attributeKeys::distance, stats.distance, false);
    holder->setDouble(attributeKeys::flyTime, stats.flyTime, false);
    if (stats.launchTime > 0 && (fo_flyTimeBeginOfDay() < 1 || force))
        fo_flyTimeBegin(stats.launchTime);
    const double temperature = table_.checkTemperatureValue();
    const double humidity = table_.checkHumidityValue();
    if (temperature > -100 && humidity >= 0) {
        holder->setDouble(attributeKeys::checkTemp, temperature, false);
        holder->setDouble(attributeKeys::checkHumi, humidity, false);
    }
}

// ---- sonde codes

int64_t sessionAttributes::readSondeCode(const std::string& name, const sondeCodeLookup_t& lookup) const {
    const auto holder = table_.options();
    if (!holder)
        return -1;
    const int64_t stored = holder->getLLong(attributeKeys::sondeCodePrefix + name, sondeCodeMissing);
    if (stored >= sondeCodeLowest)
        return stored;
    if (!lookup)
        return -1;
    return lookup(name);
}

void sessionAttributes::sondeCode(const std::string& name, int64_t value) {
    const auto holder = table_.options();
    if (!holder)
        return;
    holder->setLLong(attributeKeys::sondeCodePrefix + name, value, false);
    KVLOG_D << "Stored sonde code [" << name << "] = " << value;
}

// ---- formulas

double calcDewPoint(double t, double rh) {
    if (rh <= 0)
        return -99.9;
    if (rh >= 100)
        return t;
    const double l = std::log10(rh / 100.0);
    const double e = t + 237.3;
    return (l * e + 7.5 * t) * 237.3 / (1779.75 - e * l);
}

double calcVapourPressure(double a, double t) {
    return a * 6.1078 * std::exp(17.2695 * t / (t + 237.3));
}

double pressureAtHeight(double p0, double h0, double h1, double rh, double t) {
    const double saturation = 6.1078 * std::exp(17.2695 * t / (237.3 + t));
    const double vapour = 0.00378 * rh * saturation;
    const double factor = std::exp(-0.0341632 * (h1 - h0) / (t + 273.15));
    return (p0 - vapour) * factor + vapour;
}

double saturationPressureGoffGratch(double t) {
    const double T = t + 273.15;
    const double r = 373.16 / T;
    const double exponent = -7.90298 * (r - 1) + 5.02808 * std::log10(r) -
                            1.3816e-7 * (std::pow(10.0, 11.344 * (1 - T / 373.16)) - 1) +
                            0.0081328 * (std::pow(10.0, -3.49149 * (r - 1)) - 1) + 3.0057148979490314;
    return std::pow(10.0, exponent);
}

double delayToRange(double nanoseconds) {
    return nanoseconds * 299792458.0 * 1e-9 / 2.00068;
}

double rangeToDelay(double metres) {
    return metres / 0.14984528160425456;
}

} // namespace meteoSession
