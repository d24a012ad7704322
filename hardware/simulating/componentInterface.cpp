#include "hardware/simulating/componentInterface.h"

namespace simulator {

componentInterface::componentInterface(std::string componentId, std::string componentType)
    : componentId_(std::move(componentId)), componentType_(std::move(componentType)) {}

void componentInterface::simulateSnapshot(uint32_t kind, const void* data, size_t size) {
    simulateMessage(kind, data, size);
}

void componentInterface::simulateMessage(uint32_t, const void*, size_t) {}

void componentInterface::setSimulationMode(bool on) {
    simulationMode_.store(on);
}

bool componentInterface::getSimulationMode() const {
    return simulationMode_.load();
}

dt::trString componentInterface::getSimulatorInterfaceName() const {
    return dt::trString("Unimplemented interface", nameContext);
}

const std::string& componentInterface::getComponentId() const {
    return componentId_;
}

const std::string& componentInterface::getComponentType() const {
    return componentType_;
}

} // namespace simulator
