#include "hardware/ostra-eth-sb/serialPortOstraComponent.h"

#include "hardware/hwBaseStationHardware.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "utilities/translationMarks.h"

#include <mutex>

namespace bsOstraEth {

serialPortOstraComponent::serialPortOstraComponent(std::weak_ptr<hardware::zmBaseStationHardware> hardware,
                                                   std::string name)
    : hwComponentComport(std::move(hardware), std::move(name)) {}

serialPortOstraComponent::~serialPortOstraComponent() = default;

dt::trString serialPortOstraComponent::getDescription() const {
    return KV_TR("bsOstraEth::serialPortOstraComponent", "Embedded RS-485");
}

bool serialPortOstraComponent::setConfig(const cport::cpConfiguration& configuration) {
    const bool valid = configuration.baudRate >= baudMin && configuration.baudRate <= baudMax &&
                       (configuration.dataBits == 8 || configuration.dataBits == 9) &&
                       configuration.stopBits >= 1 && configuration.stopBits <= 3 && configuration.parity >= 0 &&
                       configuration.parity <= 3;
    if (!valid)
        return false;
    {
        std::unique_lock lock(settingsLock_);
        settings_ = configuration;
    }
    // Nothing to send but the settings: the tuner sends them alone.
    write(nullptr, 0);
    return true;
}

bool serialPortOstraComponent::getConfig(cport::cpConfiguration& configuration) const {
    std::shared_lock lock(settingsLock_);
    configuration = settings_;
    return configuration.baudRate != 0;
}

void serialPortOstraComponent::onTxData() {
    auto set = getHardware();
    if (!set)
        return;
    if (auto tuner = std::dynamic_pointer_cast<hwTunerClassOstraEthSb>(set->getTuner()))
        tuner->sendSerialData(*this);
}

} // namespace bsOstraEth
