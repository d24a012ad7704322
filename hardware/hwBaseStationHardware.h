#pragma once
// One hardware set: the station hardware one sounding works with, at most one
// tuner and one locator plus the components these devices register. The set
// routes nothing itself: sessions link to its tuner channel or locator. It
// owns its options (keys under its uid), its devices, the hardware log writer,
// the active replay simulator and a worker that polls the components' status
// every 250 ms.
//
// Lock order: the simulator lock before the components lock. Components are
// polled and visited on a snapshot taken under the components lock, never
// under it, since a component that dies in a visitor's hands unregisters itself.
#include "appCore/kvApplication.h"
#include "application/logsCleanerAppComp.h"
#include "options/configurationOwner.h"
#include "utilities/textMacros.h"
#include "utilities/trString.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvOptions {
class kvOptionsHolder;
class kvOptionsLinkedCollection;
} // namespace kvOptions
namespace simulator {
class streamWriter;
class simulatorBase;
} // namespace simulator

namespace hardware {

class hwComponentBase;
class hwTunerBase;
class hwLocatorBase;

// Bits of applyLoggingOptions.
enum loggingOptionFlags : uint32_t {
    loggingUse = 1,
    loggingCompress = 2,
    loggingFileMask = 4,
    loggingAll = 255,
};

class zmBaseStationHardware : public kvApp::textMacroHardware, public kvOptions::configurationOwner {
public:
    static constexpr const char* trContext = "hardware::zmBaseStationHardware";
    static constexpr uint32_t pollPeriodMs = 250;

    struct devices_t {
        std::shared_ptr<hwTunerBase> tuner;
        std::shared_ptr<hwLocatorBase> locator;
    };
    // The devices of a hardware type ("tunertype") for a set; none for a type
    // it does not know.
    using deviceMaker_t = std::function<devices_t(const std::string& type, const std::string& deviceUid,
                                                  const std::weak_ptr<zmBaseStationHardware>& set)>;

    // The devices of the types this program knows.
    static devices_t makeKnownDevices(const std::string& type, const std::string& deviceUid,
                                      const std::weak_ptr<zmBaseStationHardware>& set);

    // Without a maker the known types are made.
    zmBaseStationHardware(int index, std::string uid, std::shared_ptr<kvOptions::kvOptionsHolder> appOptions,
                          kvApp::kvApplication& app, deviceMaker_t deviceMaker = {});
    ~zmBaseStationHardware() override;
    zmBaseStationHardware(const zmBaseStationHardware&) = delete;
    zmBaseStationHardware& operator=(const zmBaseStationHardware&) = delete;

    // Declares the set's options and makes its devices by "tunertype" (again
    // from scratch when called twice). Once, with the set held by self.
    void configure(const std::shared_ptr<zmBaseStationHardware>& self);

    std::shared_ptr<hwTunerBase> getTuner() const { return tuner_; }
    std::shared_ptr<hwLocatorBase> getLocator() const { return locator_; }
    const std::string& getUid() const { return uid_; }
    // Counted from 0 (the "%hw.index%" macro); getDescription counts from 1.
    int32_t getIndex() const override { return index_; }
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> getOptions() const { return options_; }
    kvApp::kvApplication* getApp() const override { return &app_; }
    simulator::streamWriter* getStreamWriter() const { return writer_.get(); }
    bool isDisabled() const { return disabled_.load(); }
    void setDisabled(bool disabled) { disabled_.store(disabled); }
    // True keeps the current hardware log (a sonde was launched); false does nothing.
    void setSondeLaunched(bool launched);
    bool isOnline() const;
    // With the device, its description and the set's number; else "Hardware set N".
    std::string getDescription(bool withDevice) const;
    double getLogsMaxDays() const;
    // Never below 100.
    int64_t getLogsMaxSize() const;
    // What the log cleaner needs of this set's hardware log.
    logsCleanerAppComp::hardwareLog_t getHardwareLog() const;

    // ---- Components ------------------------------------------------------
    // Appended when alive; duplicates are not checked.
    void addComponent(const std::weak_ptr<hwComponentBase>& component);
    // Removes the component and every expired entry.
    void removeComponent(const hwComponentBase* component);
    size_t getComponentsCount() const;
    // Empty for an index out of range.
    std::weak_ptr<hwComponentBase> getComponent(size_t index) const;
    // The first live component with this class name and name.
    std::shared_ptr<hwComponentBase> findComponent(const std::string& className,
                                                   const std::string& name) const;
    // By class name, when the list changed since the last sort.
    void sortComponents();
    // The live components, in list order.
    std::vector<std::shared_ptr<hwComponentBase>> liveComponents() const;

    // ---- Replay ------------------------------------------------------------
    // By the file's extension (".hwbl" or ".ZMSL", any case); empty, ending
    // any replay, for another one.
    std::shared_ptr<simulator::simulatorBase> createSimulator(const std::string& path);
    // Simulation mode off in every component with a replay hook, the old
    // simulator released, and on again when the new one is not empty.
    void setSimulator(std::shared_ptr<simulator::simulatorBase> simulator);
    std::shared_ptr<simulator::simulatorBase> getSimulator() const;

    // Rereads the logging options named by the flags into the log writer.
    void applyLoggingOptions(uint32_t flags);
    // Drop the device from the component list and the set.
    void releaseTuner();
    void releaseLocator();

private:
    void workerProc();
    void declareLoggingOptions();
    void setSimulationMode(bool on) const;

    std::atomic<bool> stopFlag_{false};
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    const int32_t index_;
    const std::string uid_;
    const dt::trString title_;
    kvApp::kvApplication& app_;
    const deviceMaker_t deviceMaker_;
    // Written only by configure and the destructor, before and after the devices' threads.
    std::shared_ptr<hwTunerBase> tuner_;
    std::shared_ptr<hwLocatorBase> locator_;
    std::atomic<bool> disabled_{false};
    mutable std::shared_mutex componentsLock_; // guards the two below
    bool componentsDirty_ = true;
    std::vector<std::weak_ptr<hwComponentBase>> components_;
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options_;
    std::weak_ptr<zmBaseStationHardware> self_;
    mutable std::shared_mutex simulatorLock_;
    std::shared_ptr<simulator::simulatorBase> simulator_;
    std::unique_ptr<simulator::streamWriter> writer_;
    std::thread worker_;
};

} // namespace hardware
