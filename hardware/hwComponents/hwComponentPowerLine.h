#pragma once
// One supply line of the station: its measured voltage against its nominal
// and marks for the hardware status page, sampled into a history at every poll.
#include "hardware/hwComponents/hwStatusComponent.h"

#include <limits>
#include <shared_mutex>

namespace hardware {

class hwComponentPowerLine : public hwStatusComponent {
public:
    static constexpr const char* trContext = "hardware::hwComponentPowerLine";

    hwComponentPowerLine(std::weak_ptr<zmBaseStationHardware> hardware, std::string id);

    bool getStatusValue(hwStatusItem& item, std::vector<hwStatusPoint>& points, size_t maxPoints,
                        int index) override;
    void pollStatus() override;

    // The marks lie offset1 above and offset2 below the nominal (offset3 and
    // offset4 the outer ones, kept); a nominal outside 0 to 20 is shown 1 V
    // higher than given.
    void setState(double nominal, double measured, double third, double offset1, double offset2,
                  double offset3, double offset4, int lineKind);

private:
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();

    mutable std::shared_mutex stateLock_; // guards the values below
    double nominal_ = none;
    double measured_ = 0.0;
    double third_ = none; // kept, not shown
    double upperMark_ = none;
    double lowerMark_ = none;
    double outerUpper_ = none; // kept, not shown
    double outerLower_ = none; // kept, not shown
    int lineKind_ = 0;
    hwStatusHistory history_;
};

} // namespace hardware
