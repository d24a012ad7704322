#pragma once
// A housekeeping component that shows one status value: its class name is
// its type name and its description a fixed text.
#include "hardware/hwComponents/hwComponentBase.h"

namespace hardware {

class hwStatusComponent : public hwComponentBase {
public:
    hwStatusComponent(std::weak_ptr<zmBaseStationHardware> hardware, std::string id, std::string typeName,
                      dt::trString description)
        : hwComponentBase(std::move(hardware), std::move(id), std::move(typeName)),
          description_(std::move(description)) {}

    dt::trString getDescription() const override { return description_; }
    std::string getClassName() const override { return getTypeName(); }
    int getStatusValuesCount() const override { return 1; }

private:
    const dt::trString description_;
};

} // namespace hardware
