#include "hardware/hwComponents/hwStatusItem.h"

#include <algorithm>
#include <mutex>

namespace hardware {

void hwStatusHistory::append(const hwStatusPoint& point) {
    std::unique_lock lock(lock_);
    points_.push_back(point);
    while (points_.size() > limit_)
        points_.pop_front();
}

void hwStatusHistory::fill(hwStatusItem& item, std::vector<hwStatusPoint>& points, size_t count) const {
    std::shared_lock lock(lock_);
    if (points_.empty()) {
        item.minimum = item.maximum = 0.0;
        return;
    }
    item.minimum = item.maximum = points_.front().value;
    const size_t n = std::min(count, points_.size());
    for (size_t i = 0; i < n; ++i) {
        const hwStatusPoint& point = points_[points_.size() - 1 - i];
        points.push_back(point);
        item.minimum = std::min(item.minimum, point.value);
        item.maximum = std::max(item.maximum, point.value);
    }
}

size_t hwStatusHistory::size() const {
    std::shared_lock lock(lock_);
    return points_.size();
}

} // namespace hardware
