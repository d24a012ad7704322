#include "hardware/hwBaseStationHardware.h"

#include "appCore/kvAppConfiguration.h"
#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "hardware/hwLocatorBase.h"
#include "hardware/hwTunerBase.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "hardware/simulating/componentInterface.h"
#include "hardware/simulating/simulators/hwblSimulator.h"
#include "hardware/simulating/simulators/zmslSimulator.h"
#include "hardware/simulating/streamWriter.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/pathUtils.h"
#include "utilities/stringUtils.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>

KV_LOG_GROUP("bsHwre", "Base station hardware set", 6);

namespace hardware {

namespace {

constexpr const char* loggingPage = "Hardware binary logging";
constexpr double defaultLogsDays = 30.0;
constexpr int64_t defaultLogsSizeMb = 8192;
constexpr int64_t minLogsSizeMb = 100;
constexpr const char* defaultFileMask =
    "./zmHwBinLogs/%now.yy%.%now.mm%.%now.dd%_%now.hr%.%now.min%.%now.sec%_hwLog%hw.index%.hwbl";

} // namespace

zmBaseStationHardware::devices_t
zmBaseStationHardware::makeKnownDevices(const std::string& type, const std::string& deviceUid,
                                        const std::weak_ptr<zmBaseStationHardware>& set) {
    // The tracking locator ("tesse-line") comes with its device.
    if (type == bsOstraEth::tunerTypeName)
        return {bsOstraEth::hwTunerClassOstraEthSb::create(deviceUid, set), nullptr};
    return {};
}

zmBaseStationHardware::zmBaseStationHardware(int index, std::string uid,
                                             std::shared_ptr<kvOptions::kvOptionsHolder> appOptions,
                                             kvApp::kvApplication& app, deviceMaker_t deviceMaker)
    : index_(index), uid_(std::move(uid)), title_(uid_, trContext), app_(app),
      deviceMaker_(deviceMaker ? std::move(deviceMaker) : deviceMaker_t(makeKnownDevices)),
      options_(std::make_shared<kvOptions::kvOptionsLinkedCollection>(uid_, std::move(appOptions))) {
    KVLOGO_I << "Creating zm base station hardware set, uid:" << uid_;
    writer_ = std::make_unique<simulator::streamWriter>(app_.getTaskControl(), options_, app_.getRunId());
    applyLoggingOptions(loggingAll);
    worker_ = std::thread([this] { workerProc(); });
}

zmBaseStationHardware::~zmBaseStationHardware() {
    {
        std::lock_guard lock(stopMutex_);
        stopFlag_.store(true);
    }
    stopWake_.notify_all();
    setSimulator(nullptr);
    if (worker_.joinable())
        worker_.join();
    releaseTuner();
    releaseLocator();
    writer_.reset();
    // The declarations refer to this set; during the shut-down the configuration goes with the application.
    kvApp::taskControl* tasks = app_.getTaskControl();
    if (!(tasks && tasks->isShuttingDown()))
        if (auto configuration = app_.getConfiguration())
            configuration->removeOwnerDescriptors(kvOptions::ownerHardware, this);
}

void zmBaseStationHardware::configure(const std::shared_ptr<zmBaseStationHardware>& self) {
    self_ = self;
    std::weak_ptr<zmBaseStationHardware> weak = self;
    if (auto configuration = app_.getConfiguration())
        configuration->buildConfigurationHardware(kvApp::hardwareTreeSources_t{
            self, uid_, [weak]() -> dt::trString {
                auto set = weak.lock();
                return set ? dt::trString(set->getDescription(false)) : dt::trString();
            }});
    releaseTuner();
    releaseLocator();
    const std::string type = options_->getString("tunertype", std::string());
    const std::string deviceUid = options_->getString("tuneruid", std::string());
    devices_t devices = deviceMaker_(type, deviceUid, weak);
    tuner_ = std::move(devices.tuner);
    locator_ = std::move(devices.locator);
    if (locator_) {
        addComponent(locator_);
        KVLOGO_I << "Locator created for hardware " << uid_ << ": (type " << type
                 << ") id = " << locator_->getName();
    }
    // A locator with a tuner part is one object: it is listed once.
    if (tuner_ &&
        (!locator_ || dynamic_cast<const void*>(tuner_.get()) != dynamic_cast<const void*>(locator_.get())))
        addComponent(tuner_);
    if (tuner_)
        KVLOGO_I << "Tuner created for hardware " << uid_ << ": (type " << type
                 << ") id = " << tuner_->getName();
    declareLoggingOptions();
}

void zmBaseStationHardware::declareLoggingOptions() {
    auto configuration = app_.getConfiguration();
    if (!configuration)
        return;
    std::weak_ptr<zmBaseStationHardware> weak = self_;
    const auto reapply = [weak](uint32_t flags) {
        return [weak, flags](kvOptions::kvOptionDescriptor&) {
            if (auto set = weak.lock())
                set->applyLoggingOptions(flags);
            return 0;
        };
    };
    kvApp::kvApplication* app = &app_;
    const auto reloadCleaner = [app](kvOptions::kvOptionDescriptor&) {
        if (logsCleanerAppComp* cleaner = app->getLogsCleaner())
            cleaner->reloadPaths();
        return 0;
    };
    const auto declare = [&](const char* key, int32_t type, int32_t order, const char* caption) {
        auto d = configuration->makeDescriptor(uid_, kvOptions::ownerHardware);
        if (d)
            d->setPage(loggingPage)
                .setKey(key)
                .setValueType(type)
                .setOwnerClass(trContext)
                .setOrder(order)
                .setUserData(this)
                .setCaption(caption);
        return d;
    };
    const auto commit = [&](const std::shared_ptr<kvOptions::kvOptionDescriptor>& d) {
        if (d)
            d->commit(configuration, d);
    };
    if (auto d = declare("logging.use", kvOptions::dvtBool, 10, "Use hardware logging")) {
        d->setDefaultBool(true).setChangeHandler(reapply(loggingUse));
        commit(d);
    }
    if (auto d = declare("logging.compress", kvOptions::dvtBool, 14, "Compress data (high CPU usage)")) {
        d->setDefaultBool(true).setChangeHandler(reapply(loggingCompress));
        commit(d);
    }
    if (auto d = declare("logging.fileMask", kvOptions::dvtString, 18, "Filename template")) {
        // A template: the page shows it whole, and the GUI attaches the
        // editor that offers the set's own fields.
        d->setDefaultString(defaultFileMask)
            .setEditorMask("maskSingleline")
            .setButtonCaption("Edit...")
            .setChangeHandler(reapply(loggingFileMask));
        commit(d);
    }
    if (auto d = declare("logging.autoremove", kvOptions::dvtBool, 150,
                         "Delete log file if the sonde on hardware has not been launched")) {
        d->setDefaultBool(false);
        commit(d);
    }
    if (auto d =
            declare("logging.autoremove.days", kvOptions::dvtDouble, 201, "Store logs on disk (max days)")) {
        d->setDefaultDouble(defaultLogsDays).setChangeHandler(reloadCleaner);
        commit(d);
    }
    if (auto d = declare("logging.autoremove.sz", kvOptions::dvtInteger, 202,
                         "Store logs on disk (max Megabytes)")) {
        d->setDefaultLLong(defaultLogsSizeMb).setChangeHandler(reloadCleaner);
        commit(d);
    }
}

void zmBaseStationHardware::applyLoggingOptions(uint32_t flags) {
    if (!writer_)
        return;
    if (flags & loggingFileMask) {
        const std::string mask = options_->getString("logging.fileMask", std::string(defaultFileMask));
        kvApp::formatContext_t context;
        context.setHardware(this);
        writer_->setFileName(kvApp::textFormatter(context).format(mask));
    }
    if (flags & loggingCompress)
        writer_->setCompress(options_->getBool("logging.compress", true));
    if (flags & loggingUse)
        writer_->setEnabled(options_->getBool("logging.use", true));
}

void zmBaseStationHardware::setSondeLaunched(bool launched) {
    if (launched && writer_)
        writer_->keepLog(true);
}

bool zmBaseStationHardware::isOnline() const {
    if (locator_)
        return locator_->isOnline();
    if (tuner_)
        return tuner_->getPowerState().valid;
    return false;
}

std::string zmBaseStationHardware::getDescription(bool withDevice) const {
    const std::string number = std::to_string(index_ + 1);
    if (withDevice && tuner_)
        return app_.translate(tuner_->getDescription()) + " [#" + number + "]";
    if (withDevice && locator_)
        return app_.translate(locator_->getDescription()) + " [#" + number + "]";
    return kvUtils::replaceAll(app_.translate(KV_TR("hardware::zmBaseStationHardware", "Hardware set %1")),
                               "%1", number);
}

double zmBaseStationHardware::getLogsMaxDays() const {
    return options_ ? options_->getDouble("logging.autoremove.days", defaultLogsDays) : defaultLogsDays;
}

int64_t zmBaseStationHardware::getLogsMaxSize() const {
    if (!options_)
        return defaultLogsSizeMb;
    return std::max(options_->getLLong("logging.autoremove.sz", defaultLogsSizeMb), minLogsSizeMb);
}

logsCleanerAppComp::hardwareLog_t zmBaseStationHardware::getHardwareLog() const {
    logsCleanerAppComp::hardwareLog_t log;
    log.currentFile = writer_ ? writer_->getFileName() : std::string();
    log.logFolder = kvUtils::directoryOfPath(log.currentFile);
    log.days = getLogsMaxDays();
    log.sizeMb = getLogsMaxSize();
    return log;
}

// ---- Components -------------------------------------------------------------

void zmBaseStationHardware::addComponent(const std::weak_ptr<hwComponentBase>& component) {
    if (component.expired())
        return;
    std::unique_lock lock(componentsLock_);
    components_.push_back(component);
    componentsDirty_ = true;
}

void zmBaseStationHardware::removeComponent(const hwComponentBase* component) {
    std::vector<std::shared_ptr<hwComponentBase>> kept; // released after the lock
    std::unique_lock lock(componentsLock_);
    std::erase_if(components_, [&](const std::weak_ptr<hwComponentBase>& entry) {
        auto live = entry.lock();
        if (!live)
            return true;
        const bool match = live.get() == component;
        kept.push_back(std::move(live));
        return match;
    });
    lock.unlock();
}

size_t zmBaseStationHardware::getComponentsCount() const {
    std::shared_lock lock(componentsLock_);
    return components_.size();
}

std::weak_ptr<hwComponentBase> zmBaseStationHardware::getComponent(size_t index) const {
    std::shared_lock lock(componentsLock_);
    return index < components_.size() ? components_[index] : std::weak_ptr<hwComponentBase>();
}

std::vector<std::shared_ptr<hwComponentBase>> zmBaseStationHardware::liveComponents() const {
    std::vector<std::shared_ptr<hwComponentBase>> live;
    std::shared_lock lock(componentsLock_);
    live.reserve(components_.size());
    for (const auto& entry : components_)
        if (auto component = entry.lock())
            live.push_back(std::move(component));
    return live;
}

std::shared_ptr<hwComponentBase> zmBaseStationHardware::findComponent(const std::string& className,
                                                                      const std::string& name) const {
    for (auto& component : liveComponents())
        if (component->getClassName() == className && component->getName() == name)
            return component;
    return nullptr;
}

void zmBaseStationHardware::sortComponents() {
    std::vector<std::pair<std::string, std::shared_ptr<hwComponentBase>>> keyed; // released after the lock
    std::unique_lock lock(componentsLock_);
    if (!componentsDirty_)
        return;
    for (const auto& entry : components_) {
        auto live = entry.lock();
        keyed.emplace_back(live ? live->getClassName() : std::string(), std::move(live));
    }
    // A gone component sorts behind every live one.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (!a.second || !b.second)
            return a.second && !b.second;
        return a.first < b.first;
    });
    components_.clear();
    for (const auto& [name, component] : keyed)
        components_.push_back(component);
    componentsDirty_ = false;
    lock.unlock();
}

// ---- Replay -------------------------------------------------------------------

std::shared_ptr<simulator::simulatorBase> zmBaseStationHardware::createSimulator(const std::string& path) {
    const std::string extension = kvUtils::toUpperCopy(kvUtils::fileExtension(path));
    std::shared_ptr<simulator::simulatorBase> created;
    if (extension == ".ZMSL")
        created = simulator::simulatorBase::share(
            std::make_unique<simulator::zmslSimulator>(self_, app_.getTaskControl(), path));
    else if (extension == ".HWBL")
        created = simulator::simulatorBase::share(
            std::make_unique<simulator::hwblSimulator>(self_, app_.getTaskControl(), path));
    setSimulator(created);
    return created;
}

void zmBaseStationHardware::setSimulationMode(bool on) const {
    for (const auto& component : liveComponents())
        if (auto* hook = dynamic_cast<simulator::componentInterface*>(component.get()))
            hook->setSimulationMode(on);
}

void zmBaseStationHardware::setSimulator(std::shared_ptr<simulator::simulatorBase> simulator) {
    std::unique_lock lock(simulatorLock_);
    setSimulationMode(false);
    // The old simulator's destructor stops its replay before the new one starts.
    simulator_ = std::move(simulator);
    if (simulator_)
        setSimulationMode(true);
}

std::shared_ptr<simulator::simulatorBase> zmBaseStationHardware::getSimulator() const {
    std::shared_lock lock(simulatorLock_);
    return simulator_;
}

void zmBaseStationHardware::releaseTuner() {
    if (tuner_)
        removeComponent(tuner_.get());
    tuner_.reset();
}

void zmBaseStationHardware::releaseLocator() {
    if (locator_)
        removeComponent(locator_.get());
    locator_.reset();
}

// ---- Status watcher -----------------------------------------------------------------

void zmBaseStationHardware::workerProc() {
    kvApp::taskControl* tasks = app_.getTaskControl();
    if (!tasks)
        return;
    auto task = tasks->createTask(KV_TR("hardware::zmBaseStationHardware", "Components status watcher"));
    if (!task || !task->waitRun([this] { return stopFlag_.load(); }))
        return;
    while (!stopFlag_.load() && !tasks->isShuttingDown()) {
        {
            std::unique_lock lock(stopMutex_);
            task->heartbeat(kvApp::taskElement::idle, pollPeriodMs + 100);
            stopWake_.wait_for(lock, std::chrono::milliseconds(pollPeriodMs),
                               [this] { return stopFlag_.load(); });
            task->heartbeat(kvApp::taskElement::working, 200);
        }
        if (stopFlag_.load())
            break;
        for (const auto& component : liveComponents())
            component->pollStatus();
    }
}

} // namespace hardware
