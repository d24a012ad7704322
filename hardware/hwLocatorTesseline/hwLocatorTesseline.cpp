#include "hardware/hwLocatorTesseline/hwLocatorTesseline.h"

#include "application/core/kvAppConfiguration.h"
#include "application/core/kvApplication.h"
#include "application/taskControl.h"
#include "application/taskElement.h"
#include "debugging/logControl/processLogger.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwComponents/hwComponentTelemetryView.h"
#include "hardware/hwLocatorTesseline/locatorDiscovery/locatorFinder.h"
#include "hardware/hwLocatorTesseline/locatorLogGroup.h"
#include "hardware/hwLocatorTesseline/locatorSimulatedClient.h"
#include "hardware/hwLocatorTesseline/locatorTcpClient.h"
#include "hardware/hwLocatorTesseline/tesseLineTunerChannel.h"
#include "hardware/simulating/hwLogFormat.h"
#include "hardware/simulating/streamWriter.h"
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "platform/platformInfo.h"
#include "utilities/translationMarks.h"

#include <cmath>
#include <cstring>

namespace hardware {

logGroup_t& locatorLogGroup() {
    static logGroup_t group("hwLocTs", "Tesseline locator hardware", 4);
    return group;
}

namespace {
// Registered with the program's groups as the device's code loads.
logGroup_t& kv_logGroup_ = locatorLogGroup();
} // namespace

namespace {

constexpr const char* operationalRoot = "cfgRoot/ctOperational";
constexpr const char* configurationRoot = "cfgRoot/ctConfiguraton";
constexpr const char* configPage = "Tesseline config";
constexpr const char* hardwarePage = "Hardware config";
constexpr const char* locatorPage = "Locator settings";
constexpr int treeOrderStep = 100000;
constexpr double targetLimit = -720.0;

std::string uidOfSet(const std::weak_ptr<zmBaseStationHardware>& hardware) {
    auto set = hardware.lock();
    return set ? set->getUid() : std::string();
}

uint64_t nowMs() {
    return platform::tickCountMs();
}

} // namespace

// The named parameters the device reads and writes.
struct hwLocatorTesseline::bindings_t {
    lcp::paramBinding winWidth{lcp::operational, "win.width"};
    lcp::paramBinding esaX{lcp::operational, "esa.x"};
    lcp::paramBinding esaY{lcp::operational, "esa.y"};
    lcp::paramBinding esaMax{lcp::operational, "esa.max"};
    lcp::paramBinding azimuth{lcp::operational, "loc.az.c"};
    lcp::paramBinding elevation{lcp::operational, "loc.he.c"};
    lcp::paramBinding rangeIndex{lcp::operational, "CurRangeInd"};
    lcp::paramBinding targetAzimuth{lcp::operational, "loc.az.t"};
    lcp::paramBinding targetElevation{lcp::operational, "loc.he.t"};
    lcp::paramBinding phases[phaseCount] = {{lcp::operational, "Phase_1"},
                                            {lcp::operational, "Phase_2"},
                                            {lcp::operational, "Phase_3"},
                                            {lcp::operational, "Phase_4"}};
    lcp::paramBinding powerAuto{lcp::operational, "pow_auto_ctrl"};
    lcp::paramBinding powerLevel{lcp::operational, "tr_pow_lev"};
    lcp::paramBinding stopDrive{lcp::operational, "Stop_drv"};
    lcp::paramBinding calibration{lcp::operational, "Calibr_cntr"};
    lcp::paramBinding autoTracking{lcp::operational, "Angle_auto_track"};
    lcp::paramBinding freqOffset{lcp::operational, "Freq_offset"};
    lcp::paramBinding recPpExt{lcp::operational, "Rec_PP_ext"};
    lcp::paramBinding startRangeScan{lcp::operational, "Start_range_scan"};
    lcp::paramBinding rangeAutoTrack{lcp::operational, "range_auto_track"};
    lcp::paramBinding winStart{lcp::operational, "win.start"};
    lcp::paramBinding elevationOffset{lcp::configuration, "loc.el.of"};
    lcp::paramBinding azimuthOffset{lcp::configuration, "loc.az.of"};
};

std::shared_ptr<hwLocatorTesseline>
hwLocatorTesseline::create(const std::weak_ptr<zmBaseStationHardware>& set) {
    auto device = std::make_shared<hwLocatorTesseline>(locatorTypeName, set);
    return device;
}

hwLocatorTesseline::hwLocatorTesseline(const std::string&, std::weak_ptr<zmBaseStationHardware> hardware)
    : hwLocatorBase(componentName, hardware),
      hwTunerBase("TesselineTuner", hardware), simulator::componentInterface("locator-" + uidOfSet(hardware),
                                                                             componentType),
      bindings(std::make_unique<bindings_t>()), replay(std::make_unique<replayTarget>(*this)) {
    auto set = hardware.lock();
    if (set)
        tunerChannel = std::make_shared<tesseLineTunerChannel>(this, *set->getApp());
    telemetryView = std::make_shared<hwComponentTelemetryView>(hardware, "teleView");
    if (set)
        set->addComponent(telemetryView);
    kvApp::taskControl* tasks = set ? set->getApp()->getTaskControl() : nullptr;
    auto task = tasks
                    ? tasks->createTask(KV_TR("hardware::hwLocatorTesseline", "Tesseline locator connection"))
                    : nullptr;
    if (!task)
        return; // shut-down has begun: no threads, clients, finder or options
    task->setStopCallback([this](bool query, bool, dt::trString*) {
        if (!query && tcpClient)
            tcpClient->requestStop();
        return true;
    });
    commandThread = std::make_unique<std::thread>([this] { cmdCoreWorkerProc(); });
    tcpClient = std::make_unique<ltcp::locatorTcpClient>("localhost", 0, task, hardware,
                                                         [tasks] { return tasks->isShuttingDown(); });
    simulatedClient = std::make_unique<lsim::locatorSimulatedClient>();
    buildSubscriptionRow(*tcpClient);
    tcpClient->setMessageHandler(
        [this](unsigned char severity, const std::string& text) { remoteLog(severity, text); });
    tcpClient->setTelemetryReceiver(this);
    buildConfigDescriptors();
    std::weak_ptr<zmBaseStationHardware> weak = hardware;
    finder =
        std::make_unique<lfinder::locatorFinder>([this] { return finderTask("Locator netfinder service"); },
                                                 [this] { return finderTask("Locator UDP svc"); },
                                                 [weak] {
                                                     auto s = weak.lock();
                                                     kvApp::taskControl* t =
                                                         s ? s->getApp()->getTaskControl() : nullptr;
                                                     return !t || t->isShuttingDown();
                                                 });
    finder->setFoundCallback([this](const lfinder::locaterFinded_t& record, std::string, unsigned short) {
        onLocatorFound(record);
    });
    applyOptions(optAll);
    readOffsets();
}

hwLocatorTesseline::~hwLocatorTesseline() {
    stopRequested.store(true);
    if (commandThread && commandThread->joinable())
        commandThread->join();
    commandThread.reset();
    // The clients and the finder call back into the device: they go first.
    finder.reset();
    tcpClient.reset();
    simulatedClient.reset();
    if (auto set = hwLocatorBase::getHardware())
        set->removeComponent(telemetryView.get());
}

std::shared_ptr<void> hwLocatorTesseline::finderTask(const char* name) {
    auto set = hwLocatorBase::getHardware();
    kvApp::taskControl* tasks = set ? set->getApp()->getTaskControl() : nullptr;
    auto task = tasks ? tasks->createTask(dt::trString(name, trContext)) : nullptr;
    if (!task || !task->waitRun([this] { return stopRequested.load(); }))
        return nullptr;
    return task;
}

dt::trString hwLocatorTesseline::getDescription() const {
    return dt::trString("Tesseline locator", trContext);
}

dt::trString hwLocatorTesseline::getSimulatorInterfaceName() const {
    return dt::trString("Locator with LCP interface", trContext);
}

lcp::locatorConnectionBase* hwLocatorTesseline::activeConnection() const {
    if (getSimulationMode())
        return simulatedClient.get();
    return tcpClient.get();
}

lcp::connParameters* hwLocatorTesseline::activeParameters() const {
    lcp::locatorConnectionBase* connection = activeConnection();
    return connection ? connection->getConnParameters() : nullptr;
}

double hwLocatorTesseline::readDouble(lcp::paramBinding& binding, double def, bool* ok) const {
    lcp::connParameters* params = activeParameters();
    if (!params) {
        if (ok)
            *ok = false;
        return def;
    }
    return params->getBoundValue<double>(binding, def, ok);
}

// ---- Options ------------------------------------------------------------------

void hwLocatorTesseline::readOffsets() {
    auto options = hwLocatorBase::getHardwareOptions();
    if (!options)
        return;
    offsetAz.store(options->getDouble("offset.az", missing));
    offsetEl.store(options->getDouble("offset.el", missing));
    offsetUse.store(options->getBool("offset.use", false));
}

void hwLocatorTesseline::applyOptions(uint32_t flags) {
    auto options = hwLocatorBase::getHardwareOptions();
    if (!options || !tcpClient)
        return;
    if (flags & optConnection) {
        if (finder)
            finder->setSubnet(options->getString("tunersearchsubnet", std::string("255.255.255.255")));
        tcpClient->setAuthKey(options->getString("auth.key", std::string()));
        tcpClient->setHost(options->getString("tcp.host", std::string()));
        tcpClient->setPort(uint16_t(options->getLLong("tcp.port", int64_t(defaultTcpPort))));
    }
    if (flags & optTelemetry)
        tcpClient->setTelemetryConfiguration(uint16_t(options->getLLong("window.sndfreq", int64_t(2))),
                                             uint8_t(options->getLLong("window.fmt", int64_t(2))),
                                             uint16_t(options->getLLong("telem.sampl", int64_t(48000))),
                                             uint8_t(options->getLLong("telem.fmt", int64_t(2))),
                                             options->getBool("telem.use", true));
    if (flags & optDebug)
        tcpClient->setDebugLevel(uint8_t(options->getLLong("debug.severity", int64_t(0))));
}

void hwLocatorTesseline::buildConfigDescriptors() {
    auto set = hwLocatorBase::getHardware();
    auto configuration = set ? set->getApp()->getConfiguration() : nullptr;
    if (!configuration)
        return;
    const std::string uid = set->getUid();
    using handler_t = kvOptions::kvOptionDescriptor::handler_t;
    const handler_t connection = [this](kvOptions::kvOptionDescriptor&) {
        applyOptions(optConnection);
        return 0;
    };
    const handler_t telemetry = [this](kvOptions::kvOptionDescriptor&) {
        applyOptions(optTelemetry);
        return 0;
    };
    const handler_t debug = [this](kvOptions::kvOptionDescriptor&) {
        applyOptions(optDebug);
        return 0;
    };
    const handler_t offsets = [this](kvOptions::kvOptionDescriptor&) {
        readOffsets();
        return 0;
    };
    const auto declare = [&](const char* page, const char* group, const char* key, int32_t type,
                             int32_t order, const char* caption, const handler_t& onChange,
                             const std::function<void(kvOptions::kvOptionDescriptor&)>& more) {
        auto d = configuration->makeDescriptor(uid, kvOptions::ownerHardware);
        if (!d)
            return;
        if (*group)
            d->setGroup(group);
        d->setPage(page).setKey(key).setValueType(type).setOwnerClass(trContext);
        more(*d);
        d->setOrder(order);
        if (onChange)
            d->setChangeHandler(onChange);
        d->setCaption(caption);
        d->commit(configuration, d);
    };
    using kvOptions::dvtBool;
    using kvOptions::dvtDouble;
    using kvOptions::dvtInteger;
    using kvOptions::dvtString;
    const auto formats = [](kvOptions::kvOptionDescriptor& d) {
        d.addChoice("1", "PCM 16 bit").addChoice("2", "uLaw (G.711)").addChoice("3", "PCM 8 bit");
    };
    declare(hardwarePage, "", "auth.key", dvtString, 10, "Locator authentication key", connection,
            [](auto& d) { d.setDefaultString("*").setPassword(true); });
    declare(hardwarePage, "Telemetry settings", "telem.use", dvtBool, 10, "Configure telemetry on connecting",
            telemetry, [](auto& d) { d.setDefaultBool(true); });
    declare(hardwarePage, "Telemetry settings", "telem.sampl", dvtInteger, 11, "Telemetry samplerate",
            telemetry, [](auto& d) {
                d.setDefaultLLong(48000)
                    .addChoice("48000", "48000 ksps")
                    .addChoice("24000", "24000 ksps")
                    .addChoice("12000", "12000 ksps");
            });
    declare(hardwarePage, "Telemetry settings", "telem.fmt", dvtInteger, 12, "Telemetry format", telemetry,
            [&](auto& d) {
                d.setDefaultLLong(2);
                formats(d);
            });
    declare(hardwarePage, "Telemetry settings", "window.sndfreq", dvtInteger, 13, "Window update frequency",
            telemetry, [](auto& d) {
                d.setDefaultLLong(2)
                    .addChoice("1", "1 time per second")
                    .addChoice("2", "2 times per second")
                    .addChoice("5", "5 times per second");
            });
    declare(hardwarePage, "Telemetry settings", "window.fmt", dvtInteger, 14, "Window data format", telemetry,
            [&](auto& d) {
                d.setDefaultLLong(2);
                formats(d);
            });
    declare(hardwarePage, "TCP/IP", "tcp.host", dvtString, 30, "Locator TCP host", connection,
            [](auto& d) { d.setDefaultString("localhost"); });
    declare(hardwarePage, "TCP/IP", "tcp.port", dvtInteger, 32, "Locator TCP port", connection,
            [](auto& d) { d.setDefaultLLong(defaultTcpPort); });
    declare(hardwarePage, "TCP/IP", "tunersearchsubnet", dvtString, 35, "Locator search net mask", connection,
            [this](auto& d) {
                d.setDefaultString("255.255.255.255")
                    .setFlags(kvOptions::dfNeedsRestart)
                    .setUserData(static_cast<hwLocatorBase*>(this));
            });
    declare(
        hardwarePage, "TCP/IP", "tuneruid", dvtString, 37, "Select by hw identifier", {}, [this](auto& d) {
            d.setDefaultString("any")
                .setFlags(kvOptions::dfNeedsRestart)
                .setEditorParam("Select...")
                .setDisplayMode(1)
                .setUserData(static_cast<hwLocatorBase*>(this))
                .setTextGetter([this](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*) {
                    return selectedLocatorText();
                });
        });
    declare(hardwarePage, "", "debug.severity", dvtInteger, 100, "Locator debug messages level", debug,
            [](auto& d) {
                d.setDefaultLLong(0)
                    .addChoice("0", "0. No debug messages")
                    .addChoice("1", "1. Critical errors")
                    .addChoice("2", "2. Errors")
                    .addChoice("3", "3. Warnings")
                    .addChoice("4", "4. Informations")
                    .addChoice("5", "5. Trace");
            });
    const auto zero = [](auto& d) { d.setDefaultDouble(0.0); };
    declare(locatorPage, "Geo coords offset", "offset.az", dvtDouble, 30, "Geo offset, azimuth", offsets,
            zero);
    declare(locatorPage, "Geo coords offset", "offset.el", dvtDouble, 20, "Geo offset, elevation", offsets,
            zero);
    declare(locatorPage, "Geo coords offset", "offset.use", dvtBool, 10,
            "Use this config insead of locator values", offsets, [](auto& d) { d.setDefaultBool(false); });
    declare(locatorPage, "Start point coords", "releasepoint.az", dvtDouble, 30, "Release point, azimuth", {},
            zero);
    declare(locatorPage, "Start point coords", "releasepoint.el", dvtDouble, 30, "Release point, elevation",
            {}, zero);
}

// ---- Trees as options ---------------------------------------------------------

void hwLocatorTesseline::buildSubscriptionRow(lcp::locatorConnection& connection) {
    lcp::dataRow_t row;
    row.row = lcp::operational;
    row.items = {{"esa.x", 7},
                 {"esa.y", 7},
                 {"esa.max", 15},
                 {"loc.az.c", 5},
                 {"loc.he.c", 5},
                 {"CurRangeInd", 5},
                 {"loc.az.t", 5},
                 {"loc.he.t", 5},
                 {"tun.freq", 10},
                 {"Near_far_zone", 10},
                 {"Auto_sel_n_f", 10},
                 {"win.start", 50},
                 {"win.width", 50},
                 {"tun.afc.en", 30},
                 {"tun.rssi", 10},
                 {"tun.afc.lvl", 10},
                 {"tun.gc.auto", 30},
                 {"tun.gc.ml", 30},
                 {"tun.gc.lvl", 10},
                 {"Angle_auto_track", 50},
                 {"Phase_1", 50},
                 {"Phase_2", 50},
                 {"Phase_3", 50},
                 {"Phase_4", 50},
                 {"Calibr_cntr", 200},
                 {"Rec_PP_ext", 200},
                 {"Freq_offset", 200},
                 {"range_auto_track", 200},
                 {"Wnd_offset_index", 200},
                 {"Start_range_scan", 200}};
    connection.storeDataRow(std::move(row));
    connection.setParametersTrap([this](const lcp::transValue& value,
                                        const lcp::parameterDescription& description,
                                        lcp::cfgType_t tree) { recordParameter(value, description, tree); });
}

std::shared_ptr<kvOptions::kvOptDescriptors> hwLocatorTesseline::treeSet(int tree, bool withRoot) {
    auto set = hwLocatorBase::getHardware();
    lcp::connParameters* params = activeParameters();
    if (!set || !params)
        return nullptr;
    auto descriptors = std::make_shared<kvOptions::kvOptDescriptors>(set->getApp());
    descriptors->setOwner(kvOptions::ownerInterface, "hwParamSetFor:" + hwLocatorBase::getId());
    const auto bindingOf = [](kvOptions::kvOptionDescriptor* d) {
        return lcp::paramBinding(lcp::cfgType_t(d->order() / treeOrderStep), d->shortKey());
    };
    descriptors->setTextGetter(
        [this, bindingOf](kvOptions::kvOptionDescriptor* d, kvOptions::optionValueAttributes_t*) {
            lcp::connParameters* p = activeParameters();
            lcp::paramBinding binding = bindingOf(d);
            return p ? p->getValueText(binding, std::string()) : std::string();
        });
    descriptors->setTextSetter([this, bindingOf](kvOptions::kvOptionDescriptor* d,
                                                 kvOptions::optionValueAttributes_t*,
                                                 const std::string& text) {
        if (lcp::connParameters* p = activeParameters()) {
            lcp::paramBinding binding = bindingOf(d);
            p->setValueText(binding, text);
        }
    });
    lcp::parametersDescriptions copy{lcp::cfgType_t(tree)};
    if (!params->getDescriptions(copy, lcp::cfgType_t(tree)) || copy.descriptions.empty())
        return nullptr;
    const std::string root = withRoot ? (tree == 0 ? operationalRoot : configurationRoot) : "";
    for (const auto& [id, description] : copy.descriptions) {
        if (!description || description->getValueType() == lcp::valueType::none)
            continue;
        auto d = descriptors->newDescriptor(false);
        d->setPage(root + description->getPath(&copy))
            .setKey(description->getName())
            .setCaption(description->getDescription())
            .setValueType(kvOptions::dvtString)
            .setDisplayMode(description->getFlags() ? 1 : 0)
            .setOwnerClass(trContext)
            .setOrder(int32_t(description->getId()) + tree * treeOrderStep);
        if (description->getValueType() == lcp::valueType::listChoice) {
            std::vector<lcp::listItem_t> items;
            if (params->getListItems(lcp::cfgType_t(tree), description->getListId(), items))
                for (const auto& item : items)
                    d->addChoice(std::to_string(item.getValue()), item.getLabel());
        }
    }
    return descriptors;
}

std::shared_ptr<kvOptions::kvOptDescriptors> hwLocatorTesseline::getParametersTree(int kind, bool withRoot) {
    if (!isOnline())
        return nullptr;
    if (kind == -1) {
        auto first = treeSet(0, withRoot);
        auto second = treeSet(1, withRoot);
        if (first && first->size()) {
            if (second)
                for (const auto& d : second->snapshot())
                    first->add(d);
            return first;
        }
        return second && second->size() ? second : nullptr;
    }
    if (kind != 0 && kind != 1)
        return nullptr;
    return treeSet(kind, withRoot);
}

bool hwLocatorTesseline::isOnline() const {
    lcp::locatorConnectionBase* connection = activeConnection();
    if (!connection || !connection->isReady())
        return false;
    lcp::connParameters* params = connection->getConnParameters();
    bool expected = false;
    // Set before the call: the tree it builds asks isOnline again.
    if (params && params->isLoaded() && configsRegistered.compare_exchange_strong(expected, true))
        configsRegistered.store(const_cast<hwLocatorTesseline*>(this)->registerConfigs());
    return true;
}

bool hwLocatorTesseline::registerConfigs() {
    auto set = hwLocatorBase::getHardware();
    auto configuration = set ? set->getApp()->getConfiguration() : nullptr;
    if (!configuration)
        return false;
    auto tree = getParametersTree(1, false);
    if (!tree)
        return false;
    int32_t position = 0;
    for (const auto& source : tree->snapshot()) {
        auto d = configuration->makeDescriptor(set->getUid(), kvOptions::ownerHardware);
        const int32_t order = position++;
        if (!d)
            continue;
        const std::string name = source->shortKey();
        d->setPage(configPage + source->page())
            .setKey(name)
            .setValueType(kvOptions::dvtString)
            .setOwnerClass(trContext)
            .setOrder(order)
            .setCaption(source->caption())
            .copyChoicesFrom(*source)
            .setTextGetter([this, name](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*) {
                lcp::paramBinding binding(lcp::configuration, name);
                lcp::connParameters* p = activeParameters();
                return p ? p->getValueText(binding, std::string()) : std::string();
            })
            .setTextSetter([this, name](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*,
                                        const std::string& text) {
                lcp::paramBinding binding(lcp::configuration, name);
                if (lcp::connParameters* p = activeParameters())
                    p->setValueText(binding, text);
            })
            .setBoolGetter([this, name](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*) {
                lcp::paramBinding binding(lcp::configuration, name);
                lcp::connParameters* p = activeParameters();
                return p ? p->getBoundValue<bool>(binding, false) : false;
            })
            .setBoolSetter(
                [this, name](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t*, bool v) {
                    lcp::paramBinding binding(lcp::configuration, name);
                    if (lcp::connParameters* p = activeParameters())
                        p->setBoundValue<bool>(binding, v);
                });
        d->commit(configuration, d);
    }
    return true;
}

// ---- Found locators -------------------------------------------------------------

void hwLocatorTesseline::onLocatorFound(const lfinder::locaterFinded_t& found) {
    if (found.family != familyName)
        return;
    lfinder::locaterFinded_t record = found;
    record.name += ", uptime(" + std::to_string(record.uptime) + " sec)";
    if (auto options = hwLocatorBase::getHardwareOptions()) {
        const std::string selected = options->getString("tuneruid", std::string());
        const bool any = selected == "any";
        if (any || selected == record.uid) {
            if (any)
                options->setString("tuneruid", record.uid, false);
            if (tcpClient && (tcpClient->getPort() != record.tcpPort || tcpClient->getHost() != record.ip)) {
                options->setLLong("tcp.port", record.tcpPort);
                options->setString("tcp.host", record.ip, false);
                applyOptions(optConnection);
            }
        }
    }
    std::lock_guard<std::mutex> lock(foundMutex);
    // One entry per locator, the newest: a locator answers every 1.5 s.
    for (auto& entry : foundLocators)
        if (entry.uid == record.uid) {
            entry = record;
            return;
        }
    foundLocators.push_back(record);
}

lfinder::locaterFinded_t hwLocatorTesseline::findFoundLocator(const std::string& uid) const {
    std::lock_guard<std::mutex> lock(foundMutex);
    for (const auto& entry : foundLocators)
        if (entry.uid == uid)
            return entry;
    return {};
}

std::string hwLocatorTesseline::selectedLocatorText() const {
    auto options = hwLocatorBase::getHardwareOptions();
    if (!options)
        return "error";
    const lfinder::locaterFinded_t r = findFoundLocator(options->getString("tuneruid", std::string()));
    if (r.ip.empty())
        return "";
    return r.name + ", IP=" + r.ip + ", SN=" + r.serial + ", UID=" + r.uid;
}

int hwLocatorTesseline::getFoundDevicesCount() const {
    std::lock_guard<std::mutex> lock(foundMutex);
    return int(foundLocators.size());
}

tunerDeviceInfo_t hwLocatorTesseline::getFoundDevice(int index) const {
    std::lock_guard<std::mutex> lock(foundMutex);
    tunerDeviceInfo_t info;
    if (index < 0 || size_t(index) >= foundLocators.size())
        return info;
    const auto& r = foundLocators[size_t(index)];
    info.uid = r.uid;
    info.address = r.ip;
    info.serial = r.serial;
    info.name = r.name;
    return info;
}

// ---- Tuner ----------------------------------------------------------------------

std::shared_ptr<hwTunerChannelBase> hwLocatorTesseline::getChannel(int index) {
    return index == 0 ? tunerChannel : nullptr;
}

kvBaseTypes::validatableValue<bool> hwLocatorTesseline::getPowerState() const {
    const bool online = isOnline();
    return {online, online};
}

// ---- Operations -------------------------------------------------------------------

hwLocatorBase::vDouble hwLocatorTesseline::aboveThreshold(lcp::paramBinding& binding) const {
    if (!connected())
        return {};
    const double v = readDouble(binding, missing);
    return v > -999.0 ? vDouble{v, true} : vDouble{};
}

hwLocatorBase::vDouble hwLocatorTesseline::getAzimuth() const {
    return aboveThreshold(bindings->azimuth);
}
hwLocatorBase::vDouble hwLocatorTesseline::getTargetAzimuth() const {
    return aboveThreshold(bindings->targetAzimuth);
}
hwLocatorBase::vDouble hwLocatorTesseline::getElevation() const {
    return aboveThreshold(bindings->elevation);
}
hwLocatorBase::vDouble hwLocatorTesseline::getTargetElevation() const {
    return aboveThreshold(bindings->targetElevation);
}
hwLocatorBase::vDouble hwLocatorTesseline::getEsaX() const {
    return aboveThreshold(bindings->esaX);
}
hwLocatorBase::vDouble hwLocatorTesseline::getEsaY() const {
    return aboveThreshold(bindings->esaY);
}
hwLocatorBase::vDouble hwLocatorTesseline::getEsaMax() const {
    return aboveThreshold(bindings->esaMax);
}

bool hwLocatorTesseline::setTargetAzimuth(double azimuth) {
    lcp::connParameters* p = activeParameters();
    if (azimuth < targetLimit || !p)
        return false;
    return p->setBoundValue<double>(bindings->targetAzimuth, azimuth);
}

bool hwLocatorTesseline::setTargetElevation(double elevation) {
    lcp::connParameters* p = activeParameters();
    if (elevation < targetLimit || !p)
        return false;
    return p->setBoundValue<double>(bindings->targetElevation, elevation);
}

int hwLocatorTesseline::setWindowWidth(double width) {
    hwLocatorBase::setWindowWidth(width);
    if (lcp::connParameters* p = activeParameters())
        return p->setBoundValue<double>(bindings->winWidth, width) ? 1 : 0;
    return 0;
}

int hwLocatorTesseline::setWindowStart(double start) {
    hwLocatorBase::setWindowStart(start);
    if (lcp::connParameters* p = activeParameters())
        return p->setBoundValue<double>(bindings->winStart, start) ? 1 : 0;
    return 0;
}

hwLocatorBase::vDouble hwLocatorTesseline::range() const {
    if (!connected())
        return {};
    lcp::connParameters* p = activeParameters();
    const int index = p ? p->getBoundValue<int>(bindings->rangeIndex, int(missing)) : int(missing);
    const double metres = index * metresPerRangeStep;
    KVLOGO_V << "Getting range from locator: "
             << " CurRangeInd = " << index << " range (m) = " << metres;
    if (index <= 0)
        return {};
    return {metres, true};
}

double hwLocatorTesseline::azimuthOffset() const {
    if (offsetUse.load())
        return offsetAz.load();
    return readDouble(bindings->azimuthOffset, missing);
}

double hwLocatorTesseline::elevationOffset() const {
    if (offsetUse.load())
        return offsetEl.load();
    return readDouble(bindings->elevationOffset, missing);
}

hwLocatorBase::vDouble hwLocatorTesseline::deviceToGeoAzimuth(double azimuth, double he) const {
    const double azOffset = azimuthOffset();
    if (azOffset < -360.0)
        return {};
    vDouble e = std::isnan(he) ? getElevation() : vDouble{he, true};
    double r = std::fmod(azimuth + azOffset + 720.0, 360.0);
    // Past the zenith the antenna looks the other way.
    if (e.valid && elevationOffset() + e.value < 0)
        r = r >= 180.0 ? r - 180.0 : r + 180.0;
    return {std::fmod(r, 360.0), true};
}

hwLocatorBase::vDouble hwLocatorTesseline::deviceToGeoElevation(double he) const {
    const double elOffset = elevationOffset();
    if (elOffset <= -180.0)
        return {};
    const double h = elOffset + he;
    return {h >= 0 ? 90.0 - h : 90.0 + h, true};
}

hwLocatorBase::vDouble hwLocatorTesseline::geoToDeviceAzimuth(double geoAzimuth) const {
    const vDouble az = getAzimuth();
    const vDouble he = getElevation();
    const double azOffset = azimuthOffset();
    if (azOffset <= -360.0)
        return {};
    double x = geoAzimuth - azOffset;
    if (!az.valid || az.value < 0)
        x -= 360.0;
    if (he.valid && he.value < 0)
        x = x >= 180.0 ? x - 180.0 : x + 180.0;
    return {std::fmod(x, 360.0), true};
}

// The exact inverse of deviceToGeoElevation: the branch (over the zenith or
// not) is the antenna's present one.
hwLocatorBase::vDouble hwLocatorTesseline::geoToDeviceElevation(double geoElevation) const {
    const double elOffset = elevationOffset();
    if (elOffset <= -180.0)
        return {};
    const vDouble he = getElevation();
    const bool overZenith = he.valid && elOffset + he.value < 0;
    const double h = overZenith ? geoElevation - 90.0 : 90.0 - geoElevation;
    return {h - elOffset, true};
}

bool hwLocatorTesseline::setTargetGeo(double geoAzimuth, double geoElevation) {
    const double azOffset = azimuthOffset();
    const vDouble he = geoToDeviceElevation(geoElevation);
    if (azOffset <= -360.0 || !he.valid)
        return false; // without the antenna's offsets the targets would be meaningless
    setTargetAzimuth(geoAzimuth - azOffset);
    setTargetElevation(he.value);
    return true;
}

hwLocatorBase::vInt hwLocatorTesseline::getPhase(int index) const {
    if (index < 0 || index >= phaseCount || !connected())
        return {};
    lcp::connParameters* p = activeParameters();
    const int v = p ? p->getBoundValue<int>(bindings->phases[index], int(missing)) : int(missing);
    return v >= 0 ? vInt{v, true} : vInt{};
}

hwLocatorBase::vInt hwLocatorTesseline::readAutoSwitch(lcp::connParameters* params,
                                                       lcp::paramBinding& automatic,
                                                       lcp::paramBinding& value) {
    if (!params)
        return {};
    bool autoOk = false, valueOk = false;
    const bool isAutomatic = params->getBoundValue<bool>(automatic, false, &autoOk) && autoOk;
    const bool on = params->getBoundValue<bool>(value, false, &valueOk);
    if (!valueOk)
        return {};
    return {modeFromSwitches(on, isAutomatic), true};
}

bool hwLocatorTesseline::writeAutoSwitch(lcp::connParameters* params, lcp::paramBinding& automatic,
                                         lcp::paramBinding& value, int mode) {
    if (!params)
        return false;
    bool ok = false;
    const bool isAutomatic = params->getBoundValue<bool>(automatic, false, &ok) && ok;
    if (mode == 0 || mode == 1)
        return params->setBoundValue<bool>(automatic, true);
    if (mode == 2 || mode == 3) {
        if (isAutomatic)
            params->setBoundValue<bool>(automatic, false);
        return params->setBoundValue<bool>(value, mode == 2);
    }
    return isAutomatic;
}

hwLocatorBase::vInt hwLocatorTesseline::getTransmitterPower() const {
    if (!connected())
        return {};
    return readAutoSwitch(activeParameters(), bindings->powerAuto, bindings->powerLevel);
}

void hwLocatorTesseline::setTransmitterPower(int mode) {
    if (connected())
        writeAutoSwitch(activeParameters(), bindings->powerAuto, bindings->powerLevel, mode);
}

hwLocatorBase::vU64 hwLocatorTesseline::getSwitch(unsigned kind) const {
    lcp::connParameters* p = activeParameters();
    if (!p)
        return {};
    bool ok = false;
    uint64_t v = 0;
    switch (kind) {
    case swStartRangeScan:
        v = p->getBoundValue<unsigned char>(bindings->startRangeScan, 255, &ok);
        break;
    case swRangeAutoTrack:
        v = p->getBoundValue<bool>(bindings->rangeAutoTrack, false, &ok) ? 1 : 0;
        break;
    case swRecPpExt:
        v = uint32_t(p->getBoundValue<int>(bindings->recPpExt, 0, &ok));
        break;
    case swFreqOffset:
        v = uint32_t(p->getBoundValue<int>(bindings->freqOffset, 0, &ok));
        break;
    case swWindowStart: {
        const double d = std::trunc(p->getBoundValue<double>(bindings->winStart, 0.0, &ok));
        std::memcpy(&v, &d, sizeof v);
        break;
    }
    default:
        return {};
    }
    return {v, ok};
}

bool hwLocatorTesseline::setSwitch(unsigned kind, uint64_t value) {
    lcp::connParameters* p = activeParameters();
    if (!p)
        return false;
    switch (kind) {
    case swStartRangeScan:
        return p->setBoundValue<unsigned char>(bindings->startRangeScan, uint8_t(value));
    case swRangeAutoTrack:
        return p->setBoundValue<bool>(bindings->rangeAutoTrack, (value & 0xFF) != 0);
    case swRecPpExt:
        return p->setBoundValue<int>(bindings->recPpExt, int(uint32_t(value)));
    case swFreqOffset:
        return p->setBoundValue<int>(bindings->freqOffset, int(uint32_t(value)));
    case swWindowStart: {
        double d = 0;
        std::memcpy(&d, &value, sizeof d);
        return p->setBoundValue<double>(bindings->winStart, d);
    }
    default:
        return false;
    }
}

hwLocatorBase::vBool hwLocatorTesseline::getAutoTracking() const {
    lcp::connParameters* p = activeParameters();
    if (!connected() || !p)
        return {};
    bool ok = false;
    const bool v = p->getBoundValue<bool>(bindings->autoTracking, false, &ok);
    return {v, ok};
}

void hwLocatorTesseline::setAutoTracking(bool on) {
    lcp::connParameters* p = activeParameters();
    if (connected() && p)
        p->setBoundValue<bool>(bindings->autoTracking, on);
}

bool hwLocatorTesseline::executeCommand(unsigned command) {
    return doCommand(command) != 0;
}

int hwLocatorTesseline::doCommand(unsigned command) {
    lcp::connParameters* p = activeParameters();
    switch (command) {
    case cmdStopDriveFirst:
    case cmdStopDriveSecond:
        if (p)
            p->setBoundValue<int>(bindings->stopDrive, int(command));
        return 0;
    case cmdToReleasePoint:
        if (auto options = hwLocatorBase::getHardwareOptions()) {
            setTargetAzimuth(options->getDouble("releasepoint.az", missing));
            setTargetElevation(options->getDouble("releasepoint.el", missing));
        }
        return 0;
    case cmdCalibrationRunning:
        return p && p->getBoundValue<bool>(bindings->calibration, false) ? 1 : 0;
    case cmdStartCalibration:
        if (p)
            p->setBoundValue<bool>(bindings->calibration, true);
        return 1;
    case cmdStartFlip:
        return startFlip() ? 1 : 0;
    case cmdFlipRunning:
        return isFlipRunning() ? 1 : 0;
    default:
        return 0;
    }
}

// ---- Flip ----------------------------------------------------------------------

bool hwLocatorTesseline::startFlip() {
    return flip.startFlip(nowMs());
}

void hwLocatorTesseline::cmdCoreWorkerProc() {
    auto set = hwLocatorBase::getHardware();
    if (!set)
        return;
    kvApp::taskControl* tasks = set->getApp()->getTaskControl();
    auto task =
        tasks ? tasks->createTask(KV_TR("hardware::hwLocatorTesseline", "Tesseline locator commands core"))
              : nullptr;
    if (!task || !task->waitRun([this] { return stopRequested.load(); }))
        return;
    while (!stopRequested.load() && !tasks->isShuttingDown()) {
        task->sleep(isFlipRunning() ? 10 : 200, 100);
        if (flip.isDue(nowMs()))
            flip.step(nowMs());
    }
}

// ---- Data from the locator ---------------------------------------------------------

void hwLocatorTesseline::telemetrySamples(const std::vector<int16_t>& samples, int32_t sampleRate) {
    if (getSimulationMode())
        return;
    std::vector<int8_t> bytes(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        bytes[i] = int8_t(samples[i] / 256);
    if (auto set = hwLocatorBase::getHardware())
        if (simulator::streamWriter* writer = set->getStreamWriter(); writer && writer->isEnabled()) {
            const auto payload = locatorRecords::telemetry(sampleRate, bytes.data(), bytes.size());
            writer->writeRecord(this, simulator::locatorKindTelemetry, {{payload.data(), payload.size()}});
        }
    kvBaseTypes::telemetryAttributes_t attributes;
    attributes.sampleRate = sampleRate;
    distributeTelemetry(bytes.data(), uint32_t(bytes.size()), attributes);
    if (telemetryView)
        telemetryView->putSamples(bytes.data(), bytes.size());
}

void hwLocatorTesseline::dataWindow(const std::vector<uint8_t>& firstBlock,
                                    const std::vector<uint8_t>& secondBlock,
                                    const lcp::dataWindowHeader_t& header) {
    if (getSimulationMode())
        return;
    if (auto set = hwLocatorBase::getHardware())
        if (simulator::streamWriter* writer = set->getStreamWriter(); writer && writer->isEnabled()) {
            const auto payload = locatorRecords::window(header, firstBlock, secondBlock);
            writer->writeRecord(this, simulator::locatorKindWindow, {{payload.data(), payload.size()}});
        }
    setOscilloscopeData(secondBlock, firstBlock, header);
}

void hwLocatorTesseline::spectrumData(double startFrequency, double stopFrequency, double minLevel,
                                      double maxLevel, const uint8_t* levels, uint16_t count) {
    if (getSimulationMode())
        return;
    if (tunerChannel)
        tunerChannel->storeSpectrum(startFrequency, stopFrequency, minLevel, maxLevel, levels, count);
    if (auto set = hwLocatorBase::getHardware())
        if (simulator::streamWriter* writer = set->getStreamWriter(); writer && writer->isEnabled()) {
            const auto payload =
                locatorRecords::spectrum(startFrequency, stopFrequency, minLevel, maxLevel, levels, count);
            writer->writeRecord(this, simulator::locatorKindSpectrum, {{payload.data(), payload.size()}});
        }
}

void hwLocatorTesseline::remoteLog(unsigned char severity, const std::string& text) const {
    // The locator's own level decides, not this module's group: only the
    // logger's level is checked, and an unknown level is always written.
    const int32_t level = severity >= 1 && severity <= 6 ? int32_t(severity) : int32_t(kvLog::none);
    if (level != kvLog::none && kvLog::processLoggerMaxSeverity() < level)
        return;
    kvLog::recordBuilder(level, __PRETTY_FUNCTION__, __LINE__, __FILE__,
                         static_cast<const hwLocatorBase*>(this))
            .stream()
        << "Remote log (" << componentName << "): " << text;
}

// ---- Recording and replay ------------------------------------------------------

// What the replay of the device's records rebuilds: the simulated client's
// parameters, the telemetry, the window and the channel's spectrum.
class hwLocatorTesseline::replayTarget : public locatorReplayTarget {
public:
    explicit replayTarget(hwLocatorTesseline& device) : device(device) {}

    void replayTelemetry(int32_t sampleRate, const int8_t* samples, uint32_t count) override {
        kvBaseTypes::telemetryAttributes_t attributes;
        attributes.sampleRate = sampleRate;
        attributes.replayed = 1;
        device.distributeTelemetry(samples, count, attributes);
        if (device.telemetryView)
            device.telemetryView->putSamples(samples, size_t(count));
    }
    void replayWindow(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
                      const lcp::dataWindowHeader_t& header) override {
        device.setOscilloscopeData(second, first, header);
    }
    void replayParameterValue(lcp::cfgType_t tree, uint16_t id, const std::vector<uint8_t>& data) override {
        if (!device.simulatedClient ||
            !device.simulatedClient->getConnParameters()->injectValue(id, tree, data))
            KVLOG_LOCATOR(::kvLog::warning, &device)
                << "Parameter value not accepted: "
                << "  cfgt = " << uint16_t(tree) << "  idx = " << id << "  dlen = " << data.size();
    }
    void replayParameterDescription(lcp::cfgType_t tree,
                                    std::shared_ptr<lcp::parameterDescription> description) override {
        if (!device.simulatedClient)
            return;
        KVLOG_LOCATOR(::kvLog::verbose, &device)
            << "putting: type = " << description->getValueType() << "  cfgt = " << uint16_t(tree)
            << "  listIdx = " << description->getListId() << "  size = " << int(description->getValueSize())
            << "  parentindex = " << description->getParentId()
            << "  maxbuf = " << hwLocatorBase::hexPairsText(description->getMin().data(), ':')
            << "  minbuf = " << hwLocatorBase::hexPairsText(description->getMax().data(), ':')
            << "  mnemo = " << description->getName() << "  name = " << description->getDescription();
        device.simulatedClient->getConnParameters()->storeDescription(description, tree);
    }
    void replayListItem(lcp::cfgType_t tree, uint16_t listId, uint16_t index, lcp::listItem_t item) override {
        if (device.simulatedClient)
            device.simulatedClient->getConnParameters()->addListItem(tree, listId, index, std::move(item));
    }
    void replaySpectrum(double startFrequency, double stopFrequency, double minLevel, double maxLevel,
                        const uint8_t* levels, uint16_t count) override {
        if (device.tunerChannel)
            device.tunerChannel->storeSpectrum(startFrequency, stopFrequency, minLevel, maxLevel, levels,
                                               count);
    }

private:
    hwLocatorTesseline& device;
};

void hwLocatorTesseline::setSimulationMode(bool on) {
    if (on && simulatedClient)
        simulatedClient->resetParameters();
    simulator::componentInterface::setSimulationMode(on);
}

void hwLocatorTesseline::recordParameter(const lcp::transValue& value,
                                         const lcp::parameterDescription& description, lcp::cfgType_t tree) {
    if (getSimulationMode())
        return;
    auto set = hwLocatorBase::getHardware();
    if (simulator::streamWriter* writer = set ? set->getStreamWriter() : nullptr)
        recorder.recordParameter(*writer, activeParameters(), value, description, tree);
}

void hwLocatorTesseline::simulateMessage(uint32_t kind, const void* data, size_t size) {
    replayLocatorRecord(kind, data, size, *replay);
}

} // namespace hardware
