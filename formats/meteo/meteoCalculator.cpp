#include "formats/meteo/meteoCalculator.h"

#include "formats/fmtIOContext.h"
#include "formats/fmtOptionsSource.h"
#include "formats/preparedDataFlags.h"
#include "formats/stationHeight.h"
#include "formats/tae3Table.h"
#include "formats/telegramHeadTail.h"
#include "formats/telegramTextWriter.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/numberText.h"
#include "utilities/numericUtils.h"
#include "utilities/stringUtils.h"
#include "utilities/timeUtils.h"

#include <cmath>
#include <limits>

namespace formats::meteo {

namespace {

constexpr const char* className = "formats::meteo::meteoCalculator";
constexpr double normalGroundVirtTemp = 15.9;
constexpr double normalGroundDensity = 1.206;
constexpr double kelvin = 273.15;

// The first valid of a filtered and a raw value, else 0.
double firstValid(bool filteredValid, double filtered, bool rawValid, double raw) {
    return filteredValid ? filtered : rawValid ? raw : 0.0;
}

int64_t configInteger(const fmtIOContext_t& context, const char* key, int64_t fallback) {
    const auto& configuration = context.getConfigOptions();
    return configuration ? configuration->getLLongOr(key, fallback) : fallback;
}

} // namespace

meteoCalculator::~meteoCalculator() = default;

meteoCalculator::meteoCalculator(fmtIOContext_t& context, const double* heights, size_t count,
                                 meteoCalcKind_t kind) {
    const auto telemetry = context.getTelemetryData();
    if (!telemetry || telemetry->beginIndex() >= telemetry->endIndex()) {
        context.setError("Not enough data for building telegram", className);
        return;
    }
    const auto options = sessionOptionsOf(context);
    recordCount_ = telemetry->recordCount();
    if (recordCount_ < 2 || !options)
        return;
    telemetry_ = telemetry;
    endIndex_ = static_cast<uint64_t>(telemetry->endIndex());
    beginIndex_ = static_cast<uint64_t>(telemetry->beginIndex());
    startRow_ = beginIndex_ - 1;

    // The station's own height is a WGS-84 one, the others lie above sea level.
    static constexpr const char* referenceKeys[] = {"station.pos.alt", "station.antenna.height",
                                                    "surface.height", "station.launchpad.height"};
    const int64_t reference = configInteger(context, "ref.height", 0);
    if (reference == 0)
        referenceHeight = stationSeaLevelHeight(*options, context);
    else if (reference > 0 && reference < static_cast<int64_t>(std::size(referenceKeys)))
        referenceHeight = options->getDouble(referenceKeys[reference], 0.0);

    auto& s = surfaceRecord;
    s.humiTempFilt.humidity = options->getDouble("surface.humidity", 0.0);
    s.humiTempFilt.humidityValid = true;
    s.windFilt.speed = options->getDouble("surface.wind.speed", 0.0);
    s.windFilt.speedValid = true;
    s.windFilt.dirGrad = options->getDouble("surface.wind.dir", 0.0);
    s.windFilt.dirGradValid = true;
    s.pressureCalc = options->getDouble("surface.pressure", 0.0);
    s.pressureCalcValid = true;
    s.humiTempFilt.temperature = options->getDouble("surface.temp", 0.0);
    s.humiTempFilt.temperatureValid = true;
    s.coordFilt.geopotentialHeight = referenceHeight;
    s.coordFilt.geopotentialHeightValid = true;
    stationLon = options->getDouble("station.pos.lon", 0.0);
    stationLat = options->getDouble("station.pos.lat", 0.0);

    computeRows();
    computeRecords(heights, count, kind);

    fmtPreparedDataRequest_t request;
    request.kind = tableMeteo;
    request.pressureDecimals = 1;
    request.stopAt100hPa = context.isPreliminary();
    table = std::make_shared<tae3::tae3Table>(context.getAppOptions(), context.getSource().get(), telemetry,
                                              request);
    launchTimeUTC = table->launchTime;
    if (kind == calcActual)
        gkCoord = gaussKruger(stationLon, stationLat);
    const double groundPressure = getValue(valPressure, startRow_);
    const double groundVirtTemp = row(startRow_).virtTemp;
    if (kind == calcAverage || kind == calcActual) {
        groundPressureDelta = groundPressure * 0.75 - 750.0;
        groundTempDelta = groundVirtTemp - normalGroundVirtTemp;
    } else {
        groundPressureDelta = groundPressure;
        groundTempDelta = groundVirtTemp;
    }
    computeTexts(context);
    valid = true;
}

double meteoCalculator::getValue(uint32_t k, uint64_t index) const {
    const bool start = index == startRow_;
    if (!start && index >= recordCount_)
        return 0;
    switch (k) {
    case valDensityDelta:
        return row(index).densityDelta;
    case valVirtTempDelta:
        return row(index).virtTempDelta;
    case valWindU:
        return row(index).windU;
    case valWindV:
        return row(index).windV;
    case valNormalPressure:
        return row(index).normalPressure;
    case valRowHeight:
        return row(index).height;
    case valDensity:
        return row(index).density;
    case valVirtTemp:
        return row(index).virtTemp;
    default:
        break;
    }
    const kvBaseTypes::zmTelemetryRecordStruct& r =
        start ? surfaceRecord : telemetry_->telemetry().records()[static_cast<size_t>(index)];
    switch (k) {
    case valHumidity:
        return firstValid(r.humiTempFilt.humidityValid, r.humiTempFilt.humidity, r.humiTemp.humidityValid,
                          r.humiTemp.humidity);
    case valPressure:
        return firstValid(r.pressureCalcValid, r.pressureCalc, r.pressureMeasuredValid, r.pressureMeasured);
    case valTemperature:
        return firstValid(r.humiTempFilt.temperatureValid, r.humiTempFilt.temperature,
                          r.humiTemp.temperatureValid, r.humiTemp.temperature);
    case valWindSpeed:
        return firstValid(r.windFilt.speedValid, r.windFilt.speed, r.wind.speedValid, r.wind.speed);
    case valWindDirection:
        return firstValid(r.windFilt.dirGradValid, r.windFilt.dirGrad, r.wind.dirGradValid, r.wind.dirGrad);
    case valGeopotential:
        return firstValid(r.coordFilt.geopotentialHeightValid, r.coordFilt.geopotentialHeight,
                          r.coord.geopotentialHeightValid, r.coord.geopotentialHeight);
    default:
        return 0;
    }
}

double meteoCalculator::rowHeight(uint64_t index) const {
    return index == startRow_ || index < recordCount_ ? row(index).height : 0.0;
}

double meteoCalculator::layerMean(uint32_t k, uint16_t height, uint64_t from, uint64_t to) const {
    double sum = 0;
    for (uint64_t i = from; i != to; ++i)
        sum += (getValue(k, i) + getValue(k, i + 1)) * (rowHeight(i + 1) - rowHeight(i));
    return 0.5 * sum / (static_cast<double>(height) - rowHeight(startRow_));
}

double meteoCalculator::valueAtHeight(uint32_t k, uint16_t height, uint32_t index) const {
    const double f0 = getValue(k, index);
    const double h0 = rowHeight(index);
    const double step = rowHeight(uint64_t{index} + 1) - h0;
    if (step == 0)
        return f0;
    return f0 + (getValue(k, uint64_t{index} + 1) - f0) * (static_cast<double>(height) - h0) / step;
}

double meteoCalculator::normalVirtualTemp(double h, double h0) {
    if (h < 9300)
        return normalGroundVirtTemp - 0.006328 * (h - h0);
    if (h <= 12000)
        return normalVirtualTempUpper(h);
    return -51.5;
}

double meteoCalculator::normalVirtualTempUpper(double h) {
    const double x = h - 9300;
    return -43.0 - 0.006328 * (x - x * x / 5400.0);
}

double meteoCalculator::virtualTemperature(double t, double p, double u) {
    return t + std::pow(10.0, 7.45 * t / (235.0 + t)) * (t + kelvin) * 0.023058 * u / p;
}

double meteoCalculator::normalDensity(double normalPressure, double h, double h0) {
    return normalPressure * normalGroundDensity * 289.05 / ((normalVirtualTemp(h, h0) + kelvin) * 1000.0);
}

double meteoCalculator::normalDensityAt(uint64_t index) const {
    if (index == startRow_)
        return normalGroundDensity;
    if (index >= recordCount_)
        return 0;
    return normalDensity(row(index).normalPressure, row(index).height, rowHeight(startRow_));
}

double meteoCalculator::normalPressureRatio(double h, double hPrev, double tau, double tauPrev) {
    return std::exp(-(h - hPrev) / ((tau + tauPrev) / 2.0 + kelvin) / 29.27);
}

void meteoCalculator::computeRows() {
    rows_.assign(recordCount_ + 1, meteoRow_t{});
    for (uint64_t j = startRow_;; ++j) {
        meteoRow_t& r = row(j);
        r.height = j == startRow_ ? 0.0 : getValue(valGeopotential, j) - referenceHeight;
        const double h0 = row(startRow_).height;
        const double pressure = getValue(valPressure, j);
        r.virtTemp = virtualTemperature(getValue(valTemperature, j), pressure, getValue(valHumidity, j));
        r.virtTempDelta = r.virtTemp - normalVirtualTemp(r.height, h0);
        r.density = pressure * 100.0 / ((r.virtTemp + kelvin) * 287.0);
        if (j == startRow_) {
            r.normalPressure = 1000.0;
        } else {
            const meteoRow_t& previous = row(j - 1);
            r.normalPressure = previous.normalPressure *
                               normalPressureRatio(r.height, previous.height, normalVirtualTemp(r.height, h0),
                                                   normalVirtualTemp(previous.height, h0));
        }
        r.densityDelta = (r.density / normalDensityAt(j) - 1.0) * 100.0;
        const double speed = getValue(valWindSpeed, j);
        const double angle = getValue(valWindDirection, j) * M_PI / 180.0;
        r.windU = -speed * std::sin(angle);
        r.windV = -speed * std::cos(angle);
        if (j == endIndex_)
            break;
    }
}

void meteoCalculator::computeRecords(const double* heights, size_t count, meteoCalcKind_t kind) {
    count = std::min<size_t>(count, 255);
    const double h0 = rowHeight(startRow_);
    // The record just below each height, found in one walk up the records.
    std::vector<uint64_t> below(count, 0);
    uint64_t i = beginIndex_ + 1;
    for (size_t k = 0; k < count; ++k) {
        while (i <= endIndex_ && rowHeight(i) < heights[k])
            ++i;
        if (i > endIndex_)
            break;
        below[k] = i - 1;
    }
    const bool atHeight = kind == calcActual || kind == calcSound;
    double means[4] = {0, 0, 0, 0};
    double normalPressure = 0;
    for (size_t l = 0; l < count; ++l) {
        const double hl = heights[l];
        if (rowHeight(endIndex_) < hl)
            break;
        const auto hs = static_cast<uint16_t>(hl);
        meteoLayerRecord_t rec;
        rec.height = hl;
        rec.altitude = referenceHeight + hl;
        for (uint32_t k = 0; k < 4; ++k) {
            if (l == 0)
                means[k] = layerMean(k, hs, startRow_, below[0]);
            else
                means[k] =
                    means[k] * (heights[l - 1] - h0) / (hl - h0) + layerMean(k, hs, below[l - 1], below[l]);
        }
        rec.meanDensityDelta = means[valDensityDelta];
        rec.meanVirtTempDelta = means[valVirtTempDelta];
        rec.meanWindU = means[valWindU];
        rec.meanWindV = means[valWindV];
        if (atHeight) {
            const auto idx = static_cast<uint32_t>(below[l]);
            if (hl <= 10000) {
                double density = 0;
                if (l == 0) {
                    density = row(startRow_).density;
                    const double j = (normalVirtualTemp(hl, h0) + normalGroundVirtTemp) / 2.0 + kelvin;
                    normalPressure = 1000.0 * std::exp(-hl / j / 29.27);
                } else {
                    density = valueAtHeight(valDensity, hs, idx);
                    normalPressure *= normalPressureRatio(hl, heights[l - 1], normalVirtualTemp(hl, h0),
                                                          normalVirtualTemp(heights[l - 1], h0));
                }
                rec.densityDelta = (density / normalDensity(normalPressure, hl, h0) - 1.0) * 100.0;
            }
            rec.virtTemp = l == 0 ? row(startRow_).virtTemp : valueAtHeight(valVirtTemp, hs, idx);
            if (kind == calcActual)
                rec.virtTemp -= normalVirtualTemp(hl, h0);
            rec.windU = l == 0 ? row(startRow_).windU : valueAtHeight(valWindU, hs, idx);
            rec.windV = l == 0 ? row(startRow_).windV : valueAtHeight(valWindV, hs, idx);
        }
        windFromComponents(rec.meanWindU, rec.meanWindV, rec.meanWindSpeed, rec.meanWindDir);
        windFromComponents(rec.windU, rec.windV, rec.windSpeed, rec.windDir);
        records.push_back(rec);
    }
}

void meteoCalculator::windFromComponents(double u, double v, double& speed, double& direction) {
    const double s = std::sqrt(u * u + v * v);
    if (s < 0.5) {
        speed = 0;
        direction = 0;
        return;
    }
    direction = v <= 0 ? std::asin(-u / s) / M_PI * 30.0 : std::asin(u / s) / M_PI * 30.0 + 30.0;
    if (direction < 0)
        direction += 60.0;
    speed = s;
}

void meteoCalculator::computeTexts(fmtIOContext_t& context) {
    const meteoSession::sessionAttributes attributes(*telemetry_);
    const auto& records = telemetry_->telemetry().records();
    double t = 0;
    switch (configInteger(context, "time.src", 0)) {
    case 0:
        t = attributes.flyOutDateEffective() + records[static_cast<size_t>(beginIndex_)].referenceTime +
            tablesTimeZoneShift(context.getAppOptions());
        break;
    case 1:
        // The prepared table counts the end on from the launch, past midnight too.
        t = table && table->endTime > 0 ? table->endTime : attributes.endTime();
        break;
    default:
        break;
    }
    // Day, hour and tens of minutes, all three of the one instant.
    timeGroupText = kvUtils::timeFormat("%d%H%M", t).substr(0, 5);

    int64_t station = configInteger(context, "statnum", -1);
    if (station < 0) {
        station = 0;
        const auto options = sessionOptionsOf(context);
        if (!options || !options->getLLong("meteo.statnum", station))
            if (const auto& source = context.getSource())
                if (const auto sessionOptions = source->options())
                    station = sessionOptions->getLLong("meteo.statnum", int64_t{0});
    }
    stationNumberText = kvUtils::padLeft(kvUtils::integerText(station), 2, '0');
    stationHeightText = stationHeightDigits(kvUtils::roundHalfEven(referenceHeight));
    const std::string top = formatCode(rowHeight(endIndex_) / 1000.0, 0, 2);
    topHeightText = top + top;
}

gkCoord_t meteoCalculator::gaussKruger(double lon, double lat) {
    lon = std::fmod(lon, 360.0);
    if (lon < 0)
        lon += 360.0;
    gkCoord_t g;
    const auto n = static_cast<uint8_t>(std::trunc(lon / 6.0 + 1.0));
    const double l = (lon - (6.0 * n - 3.0)) / 57.29577951;
    const double b = lat * M_PI / 180.0;
    const double s2 = std::pow(std::sin(b), 2);
    const double s4 = s2 * s2;
    const double s6 = s4 * s2;
    const double l2 = l * l;
    g.x = 6367558.4968 * b -
          std::sin(2 * b) * (16002.89 + 66.9607 * s2 + 0.3515 * s4 -
                             l2 * (1594561.25 + 5336.535 * s2 + 26.79 * s4 + 0.149 * s6 +
                                   l2 * (672483.4 - 811219.9 * s2 + 5420 * s4 - 10.6 * s6 +
                                         l2 * (278194 - 830174 * s2 + 572434 * s4 - 16010 * s6 +
                                               l2 * (109500 - 574700 * s2 + 863700 * s4 - 398600 * s6)))));
    g.y = (n * 1000000.0 + 500000.0) +
          l * std::cos(b) *
              (6378245 + 21346.1415 * s2 + 107.159 * s4 + 0.5977 * s6 +
               l2 * (1070204.16 - 2136826.66 * s2 + 17.98 * s4 - 11.99 * s6 +
                     l2 * (270806 - 1523417 * s2 + 1327645 * s4 - 21701 * s6 +
                           l2 * (79690 - 866190 * s2 + 1730360 * s4 - 945460 * s6))));
    g.zone = n;
    g.south = lat < 0;
    return g;
}

int64_t meteoCalculator::roundToDecimals(double x, int32_t n) {
    const double scale = std::pow(10.0, n);
    return static_cast<int64_t>(std::round(x / scale) * scale);
}

std::string meteoCalculator::formatCode(double value, double base, int32_t digits) {
    const int64_t n = roundToDecimals(value - base, 0);
    if (digits >= 2) {
        if (n < 0)
            return kvUtils::integerText(static_cast<int64_t>(5 * std::pow(10.0, digits - 1)) - n);
        return kvUtils::padLeft(kvUtils::integerText(n), static_cast<size_t>(digits), '0');
    }
    return kvUtils::integerText(n < 0 ? 5 - n : n);
}

std::string meteoCalculator::formatCode3(double x) {
    int32_t n = kvUtils::roundHalfEven(x);
    if (n < 0)
        n = 500 - n;
    return kvUtils::padLeft(kvUtils::integerText(n), 3, '0');
}

std::string meteoCalculator::formatCode2(double x) {
    int32_t n = kvUtils::roundHalfEven(x);
    if (n >= -49 && n < 0)
        n = 50 - n;
    else if (n < -49)
        n = -n;
    return kvUtils::padLeft(kvUtils::integerText(n), 2, '0');
}

std::string meteoCalculator::formatHeightCode2(double x) {
    return kvUtils::padLeft(kvUtils::integerText(kvUtils::roundHalfEven(x)), 2, '0').substr(0, 2);
}

bool meteoCalculator::findRecord(double height, meteoLayerRecord_t* out) const {
    for (const meteoLayerRecord_t& r : records)
        if (std::fabs(r.height - height) < 1e-4) {
            if (out)
                *out = r;
            return true;
        }
    return false;
}

meteoLayerRecord_t meteoCalculator::combineRecords(const meteoLayerRecord_t& a, const meteoLayerRecord_t& b,
                                                   const meteoLayerRecord_t& c) {
    meteoLayerRecord_t r = c;
    r.meanDensityDelta = a.meanDensityDelta + c.meanDensityDelta - b.meanDensityDelta;
    r.meanVirtTempDelta = a.meanVirtTempDelta + c.meanVirtTempDelta - b.meanVirtTempDelta;
    r.meanWindU = a.meanWindU + c.meanWindU - b.meanWindU;
    r.meanWindV = a.meanWindV + c.meanWindV - b.meanWindV;
    r.windU = a.windU + c.windU - b.windU;
    r.windV = a.windV + c.windV - b.windV;
    windFromComponents(r.meanWindU, r.meanWindV, r.meanWindSpeed, r.meanWindDir);
    windFromComponents(r.windU, r.windV, r.windSpeed, r.windDir);
    return r;
}

void meteoCalculator::fillToTop(const double* heights, size_t count) {
    if (records.empty())
        return;
    const meteoLayerRecord_t last = records.back();
    for (size_t i = 0; i < count; ++i)
        if (heights[i] > last.height) {
            meteoLayerRecord_t copy = last;
            copy.height = heights[i];
            copy.altitude = heights[i] + referenceHeight;
            records.push_back(copy);
        }
}

void meteoCalculator::writeHeaderTail(fmtIOContext_t& context, telegramTextWriter& writer, const char* key,
                                      const char* section, const char* group) {
    const std::string text = headTailText(context, key);
    if (text.empty())
        return;
    writer.writeDescription(0, section);
    writer.writeGroup(text, group, 0, -2);
}

} // namespace formats::meteo
