#include "meteoSessions/msTelemetryProcessing/handlers/handlerCoordsFilter.h"
#include "meteoSessions/msTelemetryProcessing/handlers/slidingWindow.h"

#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsLinkedCollection.h"

#include <libalglib/interpolation.h>

#include <algorithm>
#include <memory>
#include <vector>

KV_LOG_GROUP("hndlCF", "Telemetry handler: coords filter", 3);

namespace meteoSession::telemetryProcessing {

namespace {

std::shared_ptr<kvOptions::kvOptionsLinkedCollection> sessionOptions(MeteoSessionController* session) {
    return session ? session->getOptions() : nullptr;
}

bool isUsable(const kvBaseTypes::zmTelemetryRecordStruct& record) {
    return record.coord.ecefValid && record.referenceTimeValid;
}

} // namespace

handlerCoordsFilter::handlerCoordsFilter(MeteoSessionController* session)
    : fastOptionsBase(sessionOptions(session)), session_(session) {}

bool handlerCoordsFilter::telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) {
    KVLOGO_V << "require filtering from " << from << " to " << to;
    checkUpdate();
    filterWindow(data, from, to);
    return true;
}

void handlerCoordsFilter::optionsChanged() {
    if (auto options = sessionOptions(session_))
        filteringDisabled_ = options->getBool("filt.coords.en", filteringDisabled_);
}

void handlerCoordsFilter::filterWindow(telemetryDataClass& data, int32_t& from, int32_t& to) {
    auto& records = data.telemetry().records();
    const int32_t n = static_cast<int32_t>(records.size());
    const int32_t margin = margin_;
    const int32_t central = windowSize_ - 2 * margin_;

    if (!prepareFilterRange(records, from, to, margin, stageCoordsFilter))
        return;

    if (filteringDisabled_) {
        for (int32_t i = from; i <= to; ++i) {
            auto& record = records[i];
            record.coordFilt.ecef = record.coord.ecef;
            record.coordFilt.ecefValid = record.coord.ecefValid;
            addRequests(record.recalcFlags, filteredTrackRequests);
        }
        KVLOGO_V << "Filtering disabled, coords copyed from " << from << " to " << to;
        return;
    }

    auto& indexes = indexes_;
    int32_t step = 0;
    int32_t s = from;
    while (s <= to) {
        slidingWindow_t w;
        if (!findSlidingWindow(
                s, to, n, margin, central, [&records](int32_t i) { return records[i].coord.ecefValid; },
                [&records](int32_t i) { return isUsable(records[i]); }, w))
            break;
        const int32_t windowFrom = w.windowFrom, l = w.left, r = w.right, windowTo = w.windowTo;

        indexes.clear();
        for (int32_t i = windowFrom; i <= windowTo; ++i) {
            if (isUsable(records[i]))
                indexes.push_back(i);
        }
        const size_t count = indexes.size();
        if (count < 4)
            break;

        xs_.resize(count);
        for (auto& axis : axisValues_)
            axis.resize(count);
        for (size_t k = 0; k < count; ++k) {
            const auto& record = records[indexes[k]];
            xs_[k] = record.referenceTime;
            axisValues_[0][k] = record.coord.ecef.x;
            axisValues_[1][k] = record.coord.ecef.y;
            axisValues_[2][k] = record.coord.ecef.z;
        }
        // The library fit stays for penalties our own fit cannot reproduce.
        bool own = true;
        for (size_t a = 0; a < 3; ++a)
            own = own && splines_[a].fit(xs_.data(), axisValues_[a].data(), count, penalty_);
        std::vector<alglib::spline1dinterpolant> reference;
        if (!own) {
            reference.resize(3);
            const auto libraryCount = static_cast<alglib::ae_int_t>(count);
            alglib::real_1d_array x;
            x.setcontent(libraryCount, xs_.data());
            for (size_t a = 0; a < 3; ++a) {
                alglib::real_1d_array y;
                y.setcontent(libraryCount, axisValues_[a].data());
                alglib::spline1dfitreport report;
                alglib::ae_int_t info = 0;
                alglib::spline1dfitpenalized(x, y, libraryCount, penalty_, info, reference[a], report);
            }
        }
        const auto valueAt = [&](size_t a, double t) {
            return own ? splines_[a].value(t) : alglib::spline1dcalc(reference[a], t);
        };

        for (const int32_t i : indexes) {
            auto& record = records[i];
            if (i < l || i > r || record.locked)
                continue;
            const double t = record.referenceTime;
            record.coordFilt.ecef.x = valueAt(0, t);
            record.coordFilt.ecef.y = valueAt(1, t);
            record.coordFilt.ecef.z = valueAt(2, t);
            record.coordFilt.ecefValid = true;
            addRequests(record.recalcFlags, filteredTrackRequests);
        }

        ++step;
        KVLOGO_V << "Step " << step << " > windowFrom:" << windowFrom << ", leftMargin:" << l
                 << ", rightMargin:" << r << ", windowTo:" << windowTo;
        if (to <= r)
            break;
        s = r + 1;
    }
}

} // namespace meteoSession::telemetryProcessing
