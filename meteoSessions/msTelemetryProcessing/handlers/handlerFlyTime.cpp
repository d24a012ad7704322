#include "meteoSessions/msTelemetryProcessing/handlers/handlerFlyTime.h"

#include "logControl/processLogger.h"
#include "dataContainers/telemetryDataClass.h"

#include <algorithm>

KV_LOG_GROUP("tmHndFlTm", "Telemetry handler (fly time)", 4);

namespace meteoSession::telemetryProcessing {

bool handlerFlyTime::telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) {
    KVLOGO_V << "require pressure calc " << from << " to " << to;
    auto& records = data.telemetry().records();
    const int32_t n = static_cast<int32_t>(records.size());
    if (n == 0)
        return true;
    const auto& launch = records[data.beginIndex()];
    const int32_t first = std::max(from, 0);
    const int32_t last = std::min(to, n - 1);
    for (int32_t i = first; i <= last; ++i) {
        auto& record = records[i];
        if (!hasRequest(record.recalcFlags, reqFlightTime) || record.locked)
            continue;
        dropRequests(record.recalcFlags, reqFlightTime);
        if (!record.referenceTimeValid) {
            record.flyTimeValid = false;
            continue;
        }
        double t = record.referenceTime;
        int32_t j = i - 1;
        while (j >= 0 && !records[j].referenceTimeValid)
            --j;
        if (j >= 0) {
            const double previous = records[j].referenceTime;
            if (t < previous && previous - t > newDayJump) {
                t += daySeconds;
                record.referenceTime = t;
            }
        }
        // Read the launch time only now: the launch record may be this one,
        // just moved into the next day.
        record.flyTime = t - launch.referenceTime;
        record.flyTimeValid = launch.referenceTimeValid;
    }
    return true;
}

} // namespace meteoSession::telemetryProcessing
