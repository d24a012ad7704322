#pragma once
// The sliding window that the coordinate, humidity and temperature filters fit
// their splines over: a central part that is written and a margin of usable
// records on each side that only shapes the fit.
#include "utilities/telemetryRecord.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace meteoSession::telemetryProcessing {

struct slidingWindow_t {
    int32_t windowFrom = 0; // first record that shapes the fit
    int32_t left = 0;       // first record written
    int32_t right = 0;      // last record written
    int32_t windowTo = 0;   // last record that shapes the fit
};

// Clamps to to the last record and, when the range ends in new records, moves
// from down by margin below the lowest of them: the new data reshapes the fit
// there. Then clears ownBit on the whole range. False when the range is empty.
bool prepareFilterRange(std::vector<kvBaseTypes::zmTelemetryRecordStruct>& records, int32_t& from,
                        int32_t& to, int32_t margin, uint32_t ownBit);

// The window of the step that begins at start: left is the first record in
// start..to with input; false when there is none (or the window is empty).
bool findSlidingWindow(int32_t start, int32_t to, int32_t n, int32_t margin, int32_t central,
                       const std::function<bool(int32_t)>& hasInput,
                       const std::function<bool(int32_t)>& usable, slidingWindow_t& out);

} // namespace meteoSession::telemetryProcessing
