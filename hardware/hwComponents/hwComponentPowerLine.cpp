#include "hardware/hwComponents/hwComponentPowerLine.h"

#include "hardware/hwComponents/hwComponentTypes.h"
#include "options/msClock.h"
#include "utilities/translationMarks.h"

#include <iterator>
#include <mutex>

namespace hardware {

namespace {

// By line kind; kind 0 and those past the table have none.
constexpr const char* lineCaptions[] = {
    nullptr,
    KV_TRANSLATE_NOOP("hardware::hwComponentPowerLine", "Main power line"),
    KV_TRANSLATE_NOOP("hardware::hwComponentPowerLine", "Backup power line"),
    KV_TRANSLATE_NOOP("hardware::hwComponentPowerLine", "PC commuted"),
    KV_TRANSLATE_NOOP("hardware::hwComponentPowerLine", "PC source"),
    KV_TRANSLATE_NOOP("hardware::hwComponentPowerLine", "LNA warmer"),
    KV_TRANSLATE_NOOP("hardware::hwComponentPowerLine", "Main power line (AC)")};
constexpr double nominalShownAsIsFrom = 0.0;
constexpr double nominalShownAsIsTo = 20.0;

} // namespace

hwComponentPowerLine::hwComponentPowerLine(std::weak_ptr<zmBaseStationHardware> hardware, std::string id)
    : hwStatusComponent(std::move(hardware), std::move(id), componentTypePowerLine,
                        KV_TR("hardware::hwComponentPowerLine", "Powersource line")) {}

void hwComponentPowerLine::setState(double nominal, double measured, double third, double offset1,
                                    double offset2, double offset3, double offset4, int lineKind) {
    std::unique_lock lock(stateLock_);
    nominal_ = nominal;
    measured_ = measured;
    third_ = third;
    upperMark_ = nominal + offset1;
    lowerMark_ = nominal - offset2;
    outerUpper_ = nominal + offset3;
    outerLower_ = nominal - offset4;
    lineKind_ = lineKind;
    reserved_.store(true);
    if (nominal < nominalShownAsIsFrom || nominal > nominalShownAsIsTo)
        nominal_ += 1.0;
}

void hwComponentPowerLine::pollStatus() {
    if (!reserved_.load())
        return;
    double measured;
    {
        std::shared_lock lock(stateLock_);
        measured = measured_;
    }
    history_.append({measured, static_cast<uint64_t>(kvOptions::currentTimeMs())});
}

bool hwComponentPowerLine::getStatusValue(hwStatusItem& item, std::vector<hwStatusPoint>& points,
                                          size_t maxPoints, int) {
    {
        std::shared_lock lock(stateLock_);
        item.decimals = 1;
        if (lineKind_ > 0 && static_cast<size_t>(lineKind_) < std::size(lineCaptions))
            item.caption = dt::trString(lineCaptions[lineKind_], trContext);
        item.nominal = nominal_;
        item.unit = KV_TR("hardware::hwComponentPowerLine", "V");
        item.value = measured_;
        item.marks.push_back({KV_TR("hardware::hwComponentPowerLine", "Minimal value"), lowerMark_});
        item.marks.push_back({KV_TR("hardware::hwComponentPowerLine", "Maximal value"), upperMark_});
    }
    history_.fill(item, points, maxPoints);
    return true;
}

} // namespace hardware
