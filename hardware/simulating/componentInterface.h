#pragma once
// The replay hook of a hardware component. The log writer identifies a
// component's records by its id and type; a replay simulator hands the
// recorded messages back through simulateMessage while the hardware set runs
// in simulation mode, in which the device takes its state from the replay
// and sends nothing to the device.
#include "utilities/trString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace simulator {

class componentInterface {
public:
    static constexpr const char* nameContext = "hardware::simulatorInterface::simulatorInterfaceName";

    componentInterface(std::string componentId, std::string componentType);
    virtual ~componentInterface() = default;
    componentInterface(const componentInterface&) = delete;
    componentInterface& operator=(const componentInterface&) = delete;

    // On the simulator's thread; must not call back into the simulator.
    virtual void simulateMessage(uint32_t kind, const void* data, size_t size);
    // The snapshots a session-log replay builds (a channel's spectrum and
    // state), never read from a hardware log; by default as a message.
    virtual void simulateSnapshot(uint32_t kind, const void* data, size_t size);
    // Written by the thread that starts or ends a replay, read by the device
    // threads, which may see the change one message late.
    virtual void setSimulationMode(bool on);
    virtual bool getSimulationMode() const;
    // What the replay shows for this component.
    virtual dt::trString getSimulatorInterfaceName() const;
    virtual const std::string& getComponentId() const;
    virtual const std::string& getComponentType() const;

private:
    std::atomic<bool> simulationMode_{false};
    const std::string componentId_;
    const std::string componentType_;
};

} // namespace simulator
