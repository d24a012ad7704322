#pragma once
// Base of every piece of a hardware set: the tuner and the locator
// themselves, tuner channels, the serial port, fans, power lines, the
// telemetry view. A component knows its set weakly, has an id and a type
// name, an address other parts of the program use ("hw:\<set uid>\<name>"),
// status values for the hardware status page and a poll the set's worker
// calls every 250 ms.
//
// The set holds its components weakly: a component lives as long as the
// objects that hold it, registers itself with the set's addComponent once it
// is held by a shared pointer, and unregisters itself when destroyed.
#include "hardware/hwComponents/hwStatusItem.h"
#include "utilities/trString.h"

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace kvOptions {
class kvOptionsLinkedCollection;
}

namespace hardware {

class zmBaseStationHardware;

class hwComponentBase {
public:
    hwComponentBase(std::weak_ptr<zmBaseStationHardware> hardware, std::string id, std::string typeName);
    virtual ~hwComponentBase();
    hwComponentBase(const hwComponentBase&) = delete;
    hwComponentBase& operator=(const hwComponentBase&) = delete;

    // The component's kind for the operator.
    virtual dt::trString getDescription() const;
    // Sorts and finds components.
    virtual std::string getClassName() const;
    virtual std::string getName() const;
    virtual int getStatusValuesCount() const;
    // False for an index the component does not have.
    virtual bool getStatusValue(hwStatusItem& item, std::vector<hwStatusPoint>& points, size_t maxPoints,
                                int index);
    // On the set's worker; must not add or remove components of the set.
    virtual void pollStatus();

    // Empty once the set is gone.
    std::shared_ptr<zmBaseStationHardware> getHardware() const;
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> getHardwareOptions() const;
    // Built once, on the first call while the set lives; empty before that once it is gone.
    std::string getPath() const;
    const std::string& getId() const { return id_; }
    const std::string& getTypeName() const { return typeName_; }

protected:
    // Free for the derived class (the fan and the power line: state received).
    std::atomic<bool> reserved_{false};

private:
    const std::weak_ptr<zmBaseStationHardware> hardware_;
    // Set only when the set was alive at construction; names it in the log and
    // is compared with, never dereferenced.
    const zmBaseStationHardware* const hardwareAtStart_;
    const std::string hardwareUid_;
    const std::string id_;
    const std::string typeName_;
    mutable std::shared_mutex pathLock_;
    mutable std::string path_;
};

} // namespace hardware
