#include "hardware/hwComponents/hwComponentBase.h"

#include "logControl/processLogger.h"
#include "hardware/hwBaseStationHardware.h"

#include <mutex>

KV_LOG_GROUP("appCmpBs", "Application component base", 6);

namespace hardware {

namespace {

std::string uidOf(const std::shared_ptr<zmBaseStationHardware>& set) {
    return set ? set->getUid() : std::string("nil");
}

} // namespace

hwComponentBase::hwComponentBase(std::weak_ptr<zmBaseStationHardware> hardware, std::string id,
                                 std::string typeName)
    : hardware_(std::move(hardware)), hardwareAtStart_(hardware_.lock().get()),
      hardwareUid_(uidOf(hardware_.lock())), id_(std::move(id)), typeName_(std::move(typeName)) {
    KVLOGO_I << "Component " << typeName_ << " id: " << id_ << " hw: " << hardwareUid_;
}

hwComponentBase::~hwComponentBase() {
    KVLOGO_I << "Component " << typeName_ << " id: " << id_ << " hw: " << hardwareUid_;
    // A set that is being destroyed cannot be locked any more: nothing to leave then.
    if (hardwareAtStart_)
        if (auto set = hardware_.lock())
            set->removeComponent(this);
}

dt::trString hwComponentBase::getDescription() const {
    return dt::trString("Hardware base class");
}

std::string hwComponentBase::getClassName() const {
    return "hwComponentBase";
}

std::string hwComponentBase::getName() const {
    return id_;
}

int hwComponentBase::getStatusValuesCount() const {
    return 0;
}

bool hwComponentBase::getStatusValue(hwStatusItem&, std::vector<hwStatusPoint>&, size_t, int) {
    return false;
}

void hwComponentBase::pollStatus() {}

std::shared_ptr<zmBaseStationHardware> hwComponentBase::getHardware() const {
    return hardware_.lock();
}

std::shared_ptr<kvOptions::kvOptionsLinkedCollection> hwComponentBase::getHardwareOptions() const {
    auto set = hardware_.lock();
    return set ? set->getOptions() : nullptr;
}

std::string hwComponentBase::getPath() const {
    {
        std::shared_lock lock(pathLock_);
        if (!path_.empty())
            return path_;
    }
    std::unique_lock lock(pathLock_);
    if (!path_.empty())
        return path_;
    auto set = hardware_.lock();
    if (!set)
        return {};
    path_ = "hw:\\" + set->getUid() + "\\" + getName();
    return path_;
}

} // namespace hardware
