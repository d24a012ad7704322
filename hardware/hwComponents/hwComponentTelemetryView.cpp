#include "hardware/hwComponents/hwComponentTelemetryView.h"

#include "hardware/hwComponents/hwComponentTypes.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <limits>

namespace hardware {

namespace {

constexpr double markLow = -130.0;
constexpr double markHigh = 130.0;
// Blocks taken in after each read: k + 1 of every 5k + 5 for blocks shorter
// than the window (k = window / block), one of every 5 for longer ones.
constexpr uint64_t thinning = 5;

} // namespace

hwComponentTelemetryView::hwComponentTelemetryView(std::weak_ptr<zmBaseStationHardware> hardware,
                                                   std::string id)
    : hwStatusComponent(std::move(hardware), std::move(id), componentTypeTelemetryView,
                        KV_TR("hardware::hwComponentTelemetryView", "Telemetry view")) {}

bool hwComponentTelemetryView::getStatusValue(hwStatusItem& item, std::vector<hwStatusPoint>& points,
                                              size_t maxPoints, int) {
    item.minimum = std::numeric_limits<double>::max();
    item.maximum = std::numeric_limits<double>::lowest();
    item.decimals = 0;
    item.value = std::numeric_limits<double>::quiet_NaN();
    item.caption = KV_TR("hardware::hwComponentTelemetryView", "Telemetry view");
    item.marks.push_back({KV_TR("hardware::hwComponentTelemetryView", "Minimal value"), markLow});
    item.marks.push_back({KV_TR("hardware::hwComponentTelemetryView", "Maximal value"), markHigh});
    std::lock_guard lock(mutex_);
    if (maxPoints >= minAskedLength && maxPoints <= maxAskedLength)
        windowLength_ = maxPoints;
    if (window_.empty())
        return false;
    const size_t n = std::min(maxPoints, window_.size());
    points.assign(window_.begin(), window_.begin() + static_cast<long>(n));
    for (const hwStatusPoint& point : points) {
        item.minimum = std::min(item.minimum, point.value);
        item.maximum = std::max(item.maximum, point.value);
    }
    takeCounter_ = 0;
    return true;
}

void hwComponentTelemetryView::putSamples(const int8_t* bytes, size_t count) {
    if (!bytes || count == 0)
        return;
    std::lock_guard lock(mutex_);
    const uint64_t length = windowLength_;
    const auto taken = static_cast<uint64_t>(takeCounter_);
    if (count < length) {
        const uint64_t k = length / count;
        if (taken % (thinning * k + thinning) >= k + 1)
            return;
        window_.resize(length);
        std::move(window_.begin() + static_cast<long>(count), window_.end(), window_.begin());
        for (size_t i = 0; i < count; ++i)
            window_[length - count + i] = {static_cast<double>(bytes[i]), sampleCounter_++};
    } else {
        if (taken % thinning != 0)
            return;
        window_.resize(length);
        for (size_t i = 0; i < length; ++i)
            window_[i] = {static_cast<double>(bytes[i]), sampleCounter_++};
    }
    ++takeCounter_;
}

bool hwComponentTelemetryView::hasChanged(int& last) const {
    std::lock_guard lock(mutex_);
    if (changeCounter_ == last)
        return false;
    last = changeCounter_;
    return true;
}

uint64_t hwComponentTelemetryView::windowLength() const {
    std::lock_guard lock(mutex_);
    return windowLength_;
}

} // namespace hardware
