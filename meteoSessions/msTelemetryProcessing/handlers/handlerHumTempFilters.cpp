#include "meteoSessions/msTelemetryProcessing/handlers/handlerHumTempFilters.h"
#include "meteoSessions/msTelemetryProcessing/handlers/slidingWindow.h"

#include "logControl/processLogger.h"
#include "dataContainers/telemetryDataClass.h"

#include <libalglib/interpolation.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

// Both filters share this unit, so the two groups are kept apart by name and
// each handler logs through its own.
namespace {
namespace humiLog {
KV_LOG_GROUP("tmHndHumF", "Telemetry handler (humidity filtering)", 4);
}
namespace tempLog {
KV_LOG_GROUP("tmHndTmpF", "Telemetry handler (temperature filtering)", 4);
}

} // namespace

namespace meteoSession::telemetryProcessing {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;

handlerScalarFilterBase::handlerScalarFilterBase(std::string name, double penalty, uint32_t ownBit,
                                                 uint32_t outputBits)
    : name_(std::move(name)), penalty_(penalty), ownBit_(ownBit), outputBits_(outputBits) {}

// A non-finite value behind a set flag would make the spline library refuse
// the whole window, so it counts as absent.
bool handlerScalarFilterBase::hasInput(const record_t& record) const {
    return inputValid(record) && std::isfinite(inputValue(record));
}

bool handlerScalarFilterBase::usable(const record_t& record) const {
    return hasInput(record) && record.referenceTimeValid && std::isfinite(record.referenceTime);
}

bool handlerScalarFilterBase::telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) {
    logStart(from, to);
    filterWindow(data, from, to);
    return true;
}

void handlerScalarFilterBase::filterWindow(telemetryDataClass& data, int32_t& from, int32_t& to) {
    auto& records = data.telemetry().records();
    const int32_t n = static_cast<int32_t>(records.size());
    const int32_t M = margin_;
    const int32_t C = windowSize_ - 2 * margin_;

    if (!prepareFilterRange(records, from, to, M, ownBit_))
        return;

    int32_t step = 0;
    int32_t start = from;
    while (start <= to) {
        slidingWindow_t w;
        if (!findSlidingWindow(
                start, to, n, M, C, [this, &records](int32_t i) { return hasInput(records[i]); },
                [this, &records](int32_t i) { return usable(records[i]); }, w))
            return;
        const int32_t windowFrom = w.windowFrom, left = w.left, right = w.right, windowTo = w.windowTo;

        auto& indexes = indexes_;
        auto& xs = xs_;
        auto& ys = ys_;
        indexes.clear();
        xs.clear();
        ys.clear();
        for (int32_t i = windowFrom; i <= windowTo; ++i) {
            if (!usable(records[i]))
                continue;
            indexes.push_back(i);
            xs.push_back(records[i].referenceTime);
            ys.push_back(inputValue(records[i]));
        }
        if (indexes.size() < 4)
            return;

        // The library fit stays for penalties our own fit cannot reproduce.
        std::optional<alglib::spline1dinterpolant> reference;
        const bool own = spline_.fit(xs.data(), ys.data(), xs.size(), penalty_);
        if (!own) {
            reference.emplace();
            alglib::real_1d_array x;
            alglib::real_1d_array y;
            x.setcontent(static_cast<alglib::ae_int_t>(xs.size()), xs.data());
            y.setcontent(static_cast<alglib::ae_int_t>(ys.size()), ys.data());
            alglib::ae_int_t info = 0;
            alglib::spline1dfitreport report;
            alglib::spline1dfitpenalized(x, y, static_cast<alglib::ae_int_t>(xs.size()), penalty_, info, *reference,
                                         report);
        }

        for (size_t k = 0; k < indexes.size(); ++k) {
            const int32_t i = indexes[k];
            if (i < left || i > right || records[i].locked)
                continue;
            writeOutput(records[i], own ? spline_.value(xs[k]) : alglib::spline1dcalc(*reference, xs[k]));
            addRequests(records[i].recalcFlags, outputBits_);
        }

        ++step;
        logStep(step, windowFrom, left, right, windowTo);
        if (to <= right)
            return;
        start = right + 1;
    }
}

// ---- humidity

handlerHumiFiltering::handlerHumiFiltering()
    : handlerScalarFilterBase("Humidity filter", 1.9, flagMask(), filteredHumidityRequests) {}

bool handlerHumiFiltering::inputValid(const record_t& record) const {
    return record.humiTemp.humidityValid;
}

double handlerHumiFiltering::inputValue(const record_t& record) const {
    return record.humiTemp.humidity;
}

void handlerHumiFiltering::writeOutput(record_t& record, double value) const {
    // Not clamped to 0..100 %: the smoothed value is kept as fitted.
    record.humiTempFilt.humidity = value;
    record.humiTempFilt.humidityValid = true;
}

void handlerHumiFiltering::logStart(int32_t from, int32_t to) const {
    using namespace humiLog;
    KVLOG_V << "humi filtering from " << from << " to " << to;
}

void handlerHumiFiltering::logStep(int32_t step, int32_t windowFrom, int32_t leftMargin, int32_t rightMargin,
                                   int32_t windowTo) const {
    using namespace humiLog;
    KVLOG_V << "Step " << step << " > windowFrom:" << windowFrom << ", leftMargin:" << leftMargin
            << ", rightMargin:" << rightMargin << ", windowTo:" << windowTo;
}

// ---- temperature

handlerTempFiltering::handlerTempFiltering()
    : handlerScalarFilterBase("Temp filter", 2.1, flagMask(), filteredTemperatureRequests) {}

bool handlerTempFiltering::inputValid(const record_t& record) const {
    return record.humiTemp.temperatureNoRadCorrValid;
}

double handlerTempFiltering::inputValue(const record_t& record) const {
    return record.humiTemp.temperatureNoRadCorr;
}

void handlerTempFiltering::writeOutput(record_t& record, double value) const {
    record.humiTempFilt.temperatureNoRadCorr = value;
    record.humiTempFilt.temperatureNoRadCorrValid = true;
}

void handlerTempFiltering::logStart(int32_t from, int32_t to) const {
    using namespace tempLog;
    KVLOG_V << "temp filtering from " << from << " to " << to;
}

void handlerTempFiltering::logStep(int32_t step, int32_t windowFrom, int32_t leftMargin, int32_t rightMargin,
                                   int32_t windowTo) const {
    using namespace tempLog;
    KVLOG_V << "Step " << step << " > windowFrom:" << windowFrom << ", leftMargin:" << leftMargin
            << ", rightMargin:" << rightMargin << ", windowTo:" << windowTo;
}

} // namespace meteoSession::telemetryProcessing
