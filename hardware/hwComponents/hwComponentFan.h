#pragma once
// One cooling fan of the base-station tuner: its speed for the hardware
// status page, sampled into a history at every poll.
#include "hardware/hwComponents/hwStatusComponent.h"

#include <atomic>

namespace hardware {

class hwComponentFan : public hwStatusComponent {
public:
    static constexpr const char* trContext = "hardware::hwComponentFan";

    hwComponentFan(std::weak_ptr<zmBaseStationHardware> hardware, std::string id);

    bool getStatusValue(hwStatusItem& item, std::vector<hwStatusPoint>& points, size_t maxPoints,
                        int index) override;
    void pollStatus() override;

    // From a fan packet; the readers may see one field of the next packet.
    void setState(bool running, int value, int speed);
    bool isRunning() const { return running_.load(); }

private:
    std::atomic<bool> running_{false};
    std::atomic<int> value_{0}; // kept, not shown
    std::atomic<int> speed_{0}; // rpm
    hwStatusHistory history_;
};

} // namespace hardware
