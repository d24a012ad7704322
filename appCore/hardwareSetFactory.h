#pragma once
// How the application makes its hardware sets without linking the hardware
// library: the program entry passes the hardware library's factory; tests and
// tools without hardware pass none.
#include "application/logsCleanerAppComp.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kvOptions {
class kvOptionsHolder;
class optionsInterface;
} // namespace kvOptions
namespace hardware {
class zmBaseStationHardware;
}

namespace kvApp {

class kvApplication;

class hardwareSetFactory {
public:
    virtual ~hardwareSetFactory() = default;

    // A set made, marked disabled when asked, and configured; empty when it
    // could not be made.
    virtual std::shared_ptr<hardware::zmBaseStationHardware>
    create(int32_t index, const std::string& uid, std::shared_ptr<kvOptions::kvOptionsHolder> appOptions,
           kvApplication& app, bool disabled) = 0;

    // What the application answers for its sets.
    virtual std::string uid(hardware::zmBaseStationHardware& set) = 0;
    virtual std::shared_ptr<kvOptions::optionsInterface> options(hardware::zmBaseStationHardware& set) = 0;
    virtual logsCleanerAppComp::hardwareLog_t hardwareLog(hardware::zmBaseStationHardware& set) = 0;
};

} // namespace kvApp
