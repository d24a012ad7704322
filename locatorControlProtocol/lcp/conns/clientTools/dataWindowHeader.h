#pragma once
// The header of the locator's data window: which samples it holds, where its
// axis starts and stops (in tenths of the window's unit), and the marked and
// shaded spans. Fields in memory order; cmdDataWindow fixes the wire order.
#include <cstddef>
#include <cstdint>

namespace lcp {

struct dataWindowHeader_t {
    uint16_t marker = 0;         // sample index marked with a line
    uint16_t start = 0;          // axis value of sample 0, tenths
    uint16_t stop = 0;           // axis value of the last sample, tenths
    uint16_t highlightBegin = 0; // first sample index of the shaded span
    uint16_t highlightEnd = 1;   // last sample index of the shaded span
    uint16_t points = 2;         // number of samples

    // start read as signed exactly when it exceeds stop as unsigned.
    int32_t base() const;
    // Axis value of a sample index, in the window's unit. NaN for fewer than
    // two points.
    double valueAt(size_t index) const;
    // Nearest sample index of an axis value (halves away from zero); -1
    // outside the axis or when the axis is undefined.
    int indexOf(double value) const;
};

} // namespace lcp
