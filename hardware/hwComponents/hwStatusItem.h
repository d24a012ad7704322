#pragma once
// What a hardware component shows on the hardware status page: one status
// item (caption, current value, marks, range) per status value, with a line
// of recent points; and the bounded history the sampling components keep.
#include "utilities/trString.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <shared_mutex>
#include <vector>

struct hwStatusPoint {
    double value = 0.0;
    // Wall-clock ms (sampled values) or a running sample number (the telemetry view).
    uint64_t time = 0;
};

struct hwStatusMark {
    dt::trString caption;
    double value = 0.0;
};

// The caller prepares the item; a component changes only what it fills.
struct hwStatusItem {
    dt::trString caption;
    double minimum = 0.0;
    double maximum = 1.0;
    std::vector<hwStatusMark> marks;
    int decimals = 2;
    double nominal = std::numeric_limits<double>::quiet_NaN(); // NaN: none
    double value = std::numeric_limits<double>::quiet_NaN();   // NaN: none
    dt::trString unit;
};

namespace hardware {

// The newest points of one sampled value, oldest dropped past the limit.
class hwStatusHistory {
public:
    static constexpr size_t defaultLimit = 2000;

    explicit hwStatusHistory(size_t limit = defaultLimit) : limit_(limit) {}

    void append(const hwStatusPoint& point);
    // Up to count points into points, newest first; the item's range covers
    // them and the oldest point kept (0 and 0 for an empty history).
    void fill(hwStatusItem& item, std::vector<hwStatusPoint>& points, size_t count) const;
    size_t size() const;

private:
    const size_t limit_;
    mutable std::shared_mutex lock_;
    std::deque<hwStatusPoint> points_;
};

} // namespace hardware
