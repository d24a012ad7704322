#include "meteoSessions/msTelemetryProcessing/handlers/slidingWindow.h"

#include "meteoSessions/msTelemetryProcessing/processingRequests.h"

#include <algorithm>

namespace meteoSession::telemetryProcessing {

bool prepareFilterRange(std::vector<kvBaseTypes::zmTelemetryRecordStruct>& records, int32_t& from,
                        int32_t& to, int32_t margin, uint32_t ownBit) {
    const int32_t n = static_cast<int32_t>(records.size());
    if (to >= n)
        to = n - 1;
    if (from < 1)
        from = 0;
    if (to < from)
        return false;
    for (int32_t i = to; i >= 0 && i >= from && hasRequest(records[i].recalcFlags, reqNewRecord); --i)
        from = std::max(0, std::min(from, i - margin));
    for (int32_t i = from; i <= to; ++i)
        dropRequests(records[i].recalcFlags, ownBit);
    return true;
}

bool findSlidingWindow(int32_t start, int32_t to, int32_t n, int32_t margin, int32_t central,
                       const std::function<bool(int32_t)>& hasInput,
                       const std::function<bool(int32_t)>& usable, slidingWindow_t& out) {
    int32_t left = start;
    while (left <= to && !hasInput(left))
        ++left;
    if (left > to)
        return false;

    int32_t windowFrom = left;
    if (margin > 0 && left > 0) {
        int32_t counted = 0;
        do {
            if (usable(windowFrom))
                ++counted;
            --windowFrom;
        } while (windowFrom > 0 && counted < margin);
    }

    int32_t right = left;
    if (left < to && central > 1) {
        int32_t counted = 1;
        do {
            if (usable(right))
                ++counted;
            ++right;
        } while (right < to && counted < central);
    }

    int32_t windowTo = right;
    if (margin > 0 && right < n - 1) {
        int32_t counted = 0;
        do {
            if (usable(windowTo))
                ++counted;
            ++windowTo;
        } while (windowTo < n - 1 && counted < margin);
    }
    if (windowTo < windowFrom)
        return false;
    out = {windowFrom, left, right, windowTo};
    return true;
}

} // namespace meteoSession::telemetryProcessing
