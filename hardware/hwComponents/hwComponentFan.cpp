#include "hardware/hwComponents/hwComponentFan.h"

#include "hardware/hwComponents/hwComponentTypes.h"
#include "options/msClock.h"
#include "utilities/translationMarks.h"

namespace hardware {

hwComponentFan::hwComponentFan(std::weak_ptr<zmBaseStationHardware> hardware, std::string id)
    : hwStatusComponent(std::move(hardware), std::move(id), componentTypeFan,
                        KV_TR("hardware::hwComponentFan", "Cooler Fan")) {}

void hwComponentFan::setState(bool running, int value, int speed) {
    running_.store(running);
    value_.store(value);
    speed_.store(speed);
    reserved_.store(true);
}

void hwComponentFan::pollStatus() {
    if (reserved_.load())
        history_.append(
            {static_cast<double>(speed_.load()), static_cast<uint64_t>(kvOptions::currentTimeMs())});
}

bool hwComponentFan::getStatusValue(hwStatusItem& item, std::vector<hwStatusPoint>& points, size_t maxPoints,
                                    int) {
    item.decimals = 0;
    item.value = speed_.load();
    item.caption = KV_TR("hardware::hwComponentFan", "Fan speed");
    item.unit = KV_TR("hardware::hwComponentFan", "RPM");
    history_.fill(item, points, maxPoints);
    return true;
}

} // namespace hardware
