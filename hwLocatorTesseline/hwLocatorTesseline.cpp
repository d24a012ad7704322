/*
 * Drives a Tesseline locator and its single tuner channel through named parameters of a
 * connection, either TCP or simulated, chosen anew at each access. Readings come back with a
 * validity mark; target, window, switch and command calls write into the same parameter set. The
 * angle methods convert between device and geographic directions with the azimuth and elevation
 * offsets. The finder's callback collects the locators that answer and can point the TCP client at
 * the selected one. A separate thread advances the flip. A device built without a connection task
 * has no clients, so the accessors must cope with null.
 */
#include "hwLocatorTesseline/hwLocatorTesseline.h"

#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "application/taskElement.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwComponents/hwComponentTelemetryView.h"
#include "hwLocatorTesseline/locatorDiscovery/locatorFinder.h"
#include "hwLocatorTesseline/locatorLogGroup.h"
#include "hwLocatorTesseline/locatorSimulatedClient.h"
#include "hwLocatorTesseline/locatorTcpClient.h"
#include "hwLocatorTesseline/tesseLineTunerChannel.h"
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"
#include "options/kvOptionsLinkedCollection.h"
#include "platform/platformInfo.h"
#include "utilities/translationMarks.h"

#include <cmath>
#include <cstring>

namespace hardware {

logGroup_t& locatorLogGroup() {
    // A function-local static is built at the first call, so code that runs while the program
    // loads can use the group whatever the order of initialisation.
    static logGroup_t group("hwLocTs", "Tesseline locator hardware", 4);
    return group;
}

// Registered with the program's groups as the device's code loads.
KV_USE_LOG_GROUP(locatorLogGroup());

namespace {

// Lowest target angle accepted, in degrees: setTargetAzimuth and setTargetElevation take -720
// itself and refuse anything below it.
constexpr double targetLimit = -720.0;

std::string uidOfSet(const std::weak_ptr<zmBaseStationHardware>& hardware) {
    // Called while the base classes are being built; a set that is already gone gives an empty uid
    // instead of failing the construction.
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
      bindings(std::make_unique<bindings_t>()), replay(makeReplayTarget(*this)) {
    auto set = hardware.lock();
    // Without a set the channel stays null, and getChannel(0) then returns null too.
    if (set)
        tunerChannel = std::make_shared<tesseLineTunerChannel>(this, *set->getApp());
    // Created before the task check below, so the view exists even when the constructor returns
    // early and the destructor can use the pointer unconditionally.
    telemetryView = std::make_shared<hwComponentTelemetryView>(hardware, "teleView");
    if (set)
        set->addComponent(telemetryView);
    kvApp::taskControl* tasks = set ? set->getApp()->getTaskControl() : nullptr;
    auto task = tasks
                    ? tasks->createTask(KV_TR("hardware::hwLocatorTesseline", "Tesseline locator connection"))
                    : nullptr;
    if (!task)
        return; // shut-down has begun: no threads, clients, finder or options
    // With query true the callback only agrees to a stop; with query false it also asks the client
    // to stop. The client is tested because the callback is installed before the client is
    // created.
    task->setStopCallback([this](bool query, bool, dt::trString*) {
        if (!query && tcpClient)
            tcpClient->requestStop();
        return true;
    });
    commandThread = std::make_unique<std::thread>([this] { cmdCoreWorkerProc(); });
    tcpClient = std::make_unique<ltcp::locatorTcpClient>("localhost", 0, task, hardware,
                                                         [tasks] { return tasks->isShuttingDown(); });
    // Built along with the TCP client whatever the present mode, so activeConnection can change
    // over at any call without creating anything.
    simulatedClient = std::make_unique<lsim::locatorSimulatedClient>();
    buildSubscriptionRow(*tcpClient);
    tcpClient->setMessageHandler(
        [this](unsigned char severity, const std::string& text) { remoteLog(severity, text); });
    tcpClient->setTelemetryReceiver(this);
    buildConfigDescriptors();
    // The finder's shut-down test holds the set weakly, so the finder does not prolong its life; a
    // set that is gone counts as shutting down.
    std::weak_ptr<zmBaseStationHardware> weak = hardware;
    finder = std::make_unique<lfinder::locatorFinder>(
        [this] { return finderTask(KV_TR("hardware::hwLocatorTesseline", "Locator netfinder service")); },
        [this] { return finderTask(KV_TR("hardware::hwLocatorTesseline", "Locator UDP svc")); },
        [weak] {
            auto s = weak.lock();
            kvApp::taskControl* t = s ? s->getApp()->getTaskControl() : nullptr;
            return !t || t->isShuttingDown();
        });
    finder->setFoundCallback([this](const lfinder::locaterFinded_t& record, std::string, unsigned short) {
        onLocatorFound(record);
    });
    applyOptions(optAll);
    readOffsets();
}

hwLocatorTesseline::~hwLocatorTesseline() {
    // Ends the command loop and is also the cancel condition given to waitRun, there and in
    // finderTask. It must be set before the join, which would otherwise wait for a thread nobody
    // told to stop.
    stopRequested.store(true);
    if (commandThread && commandThread->joinable())
        commandThread->join();
    commandThread.reset();
    // The clients and the finder call back into the device: they go first.
    finder.reset();
    tcpClient.reset();
    simulatedClient.reset();
    // The set may be gone before the device; then there is no component list left to take the view
    // from.
    if (auto set = hwLocatorBase::getHardware())
        set->removeComponent(telemetryView.get());
}

std::shared_ptr<void> hwLocatorTesseline::finderTask(const dt::trString& name) {
    auto set = hwLocatorBase::getHardware();
    kvApp::taskControl* tasks = set ? set->getApp()->getTaskControl() : nullptr;
    auto task = tasks ? tasks->createTask(name) : nullptr;
    // The finder gets null when the set is gone, no task could be created, or the wait for
    // permission to run failed; the destructor's stop flag cancels that wait. Otherwise the
    // returned pointer keeps the task alive for as long as the finder holds it.
    if (!task || !task->waitRun([this] { return stopRequested.load(); }))
        return nullptr;
    return task;
}

dt::trString hwLocatorTesseline::getDescription() const {
    return KV_TR("hardware::hwLocatorTesseline", "Tesseline locator");
}

dt::trString hwLocatorTesseline::getSimulatorInterfaceName() const {
    return KV_TR("hardware::hwLocatorTesseline", "Locator with LCP interface");
}

lcp::locatorConnectionBase* hwLocatorTesseline::activeConnection() const {
    // Nothing is cached, so a change of simulation mode takes effect at the next access. The
    // result is null for a device whose constructor returned early.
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
    // Without a connection the caller gets its own default and ok false; otherwise the parameter
    // set decides both.
    if (!params) {
        if (ok)
            *ok = false;
        return def;
    }
    return params->getBoundValue<double>(binding, def, ok);
}

bool hwLocatorTesseline::isOnline() const {
    lcp::locatorConnectionBase* connection = activeConnection();
    // Online means that the connection is ready; the parameters may still be loading, in which
    // case only the registration below is put off.
    if (!connection || !connection->isReady())
        return false;
    lcp::connParameters* params = connection->getConnParameters();
    bool expected = false;
    // Set before the call: the tree it builds asks isOnline again.
    if (params && params->isLoaded() && configsRegistered.compare_exchange_strong(expected, true))
        configsRegistered.store(const_cast<hwLocatorTesseline*>(this)->registerConfigs());
    return true;
}

// ---- Found locators -------------------------------------------------------------

void hwLocatorTesseline::onLocatorFound(const lfinder::locaterFinded_t& found) {
    if (found.family != familyName)
        return;
    lfinder::locaterFinded_t record = found;
    // Added to the copy that is stored, so selectedLocatorText and getFoundDevice show the uptime
    // as part of the name.
    record.name += ", uptime(" + std::to_string(record.uptime) + " sec)";
    if (auto options = hwLocatorBase::getHardwareOptions()) {
        const std::string selected = options->getString("tuneruid", std::string());
        const bool any = selected == "any";
        if (any || selected == record.uid) {
            // The first locator to answer takes the place of "any" in the options; from then on
            // only answers with its uid match.
            if (any)
                options->setString("tuneruid", record.uid, false);
            // Locators answer repeatedly, so the connection options are applied again only when
            // the address differs from the client's. Port and host are both stored before
            // applyOptions runs, so it can't meet a new port with an old host.
            if (tcpClient && (tcpClient->getPort() != record.tcpPort || tcpClient->getHost() != record.ip)) {
                options->setLLong("tcp.port", record.tcpPort);
                options->setString("tcp.host", record.ip, false);
                applyOptions(optConnection);
            }
        }
    }
    // Taken only for the list update; the option calls above run without the mutex.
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
    // An unknown uid gives a default record, which selectedLocatorText recognises by its empty ip.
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
    // Checked under this lock because the list may have changed since the caller asked for the
    // count; a bad index gives an empty description.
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
    // Offline gives an invalid value, not a valid "off".
    return {online, online};
}

// ---- Operations -------------------------------------------------------------------

hwLocatorBase::vDouble hwLocatorTesseline::aboveThreshold(lcp::paramBinding& binding) const {
    // Shared by the angle and Esa getters. A value counts only above -999: -998.5 is valid, -999
    // is not. The fallback passed to readDouble must therefore stay at or below -999, or a failed
    // read would pass as a measurement.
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
    // Needs a parameter set but doesn't ask whether the device is connected; the result is that of
    // the parameter write.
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
    // The base class is told even when there is no parameter set; the returned 1 or 0 speaks of
    // the device parameter alone.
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
    // Zero counts as no range, and so does a failed read, provided that missing is negative. The
    // log line above is written in those cases as well.
    if (index <= 0)
        return {};
    return {metres, true};
}

double hwLocatorTesseline::azimuthOffset() const {
    // With offsetUse on, the stored offset replaces the locator's own configuration value, so the
    // angle conversions work even when that parameter can't be read.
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
    // NaN asks for the antenna's present elevation; any other he is taken as given, for converting
    // a direction the antenna is not at now.
    vDouble e = std::isnan(he) ? getElevation() : vDouble{he, true};
    // Adding two turns keeps the fmod result from going negative for sums down to -720. Azimuth
    // 300 with offset 100 gives 1120 and so 40; past the zenith that becomes 220.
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
    // With the offset added, the angle is counted from the zenith: 0 means straight up, 90
    // degrees. Both 30 and -30 give 60, as the antenna reaches that elevation from either side;
    // deviceToGeoAzimuth tells the two apart by the half turn.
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
    // While the antenna stands at a negative device azimuth, or its azimuth is unknown, the answer
    // is taken one turn lower: geographic 100 with offset 20 gives 80 and then -280. The fmod at
    // the end keeps the sign, so -280 stays as it is.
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
    // For offset 10 and geographic elevation 60, an antenna at -50 is over the zenith (sum -40)
    // and gets h = -30, device -40; one at 20 gets h = 30, device 20. Both convert back to 60.
    // With no valid present elevation the near side is assumed.
    const bool overZenith = he.valid && elOffset + he.value < 0;
    const double h = overZenith ? geoElevation - 90.0 : 90.0 - geoElevation;
    return {h - elOffset, true};
}

bool hwLocatorTesseline::setTargetGeo(double geoAzimuth, double geoElevation) {
    const double azOffset = azimuthOffset();
    const vDouble he = geoToDeviceElevation(geoElevation);
    if (azOffset <= -360.0 || !he.valid)
        return false; // without the antenna's offsets the targets would be meaningless
    // The results of the two writes are not passed on: true means that the offsets were known and
    // both targets were handed over.
    setTargetAzimuth(geoAzimuth - azOffset);
    setTargetElevation(he.value);
    return true;
}

hwLocatorBase::vInt hwLocatorTesseline::getPhase(int index) const {
    // Indexes start at 0, so index 0 reads Phase_1; the bounds are tested before the array is
    // touched.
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
    // An unreadable automatic flag counts as manual, whereas an unreadable value makes the whole
    // mode invalid, because the mode is formed from both.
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
    // Modes 0 and 1 both just turn automatic control on and leave the value parameter alone. Mode
    // 2 is manual on and mode 3 manual off.
    if (mode == 0 || mode == 1)
        return params->setBoundValue<bool>(automatic, true);
    if (mode == 2 || mode == 3) {
        // Automatic control is switched off first, so the value is written under manual control:
        // mode 3 from automatic writes false to the flag and then false to the value. The result
        // is that of the value write.
        if (isAutomatic)
            params->setBoundValue<bool>(automatic, false);
        return params->setBoundValue<bool>(value, mode == 2);
    }
    // Any other mode writes nothing and reports whether automatic control is on.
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
    // Switches of different types travel as one 64-bit number, which setSwitch unpacks by the same
    // kind. A value that couldn't be read comes back with its valid mark false.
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
        // Going through uint32_t stops sign extension: -1 becomes 0xFFFFFFFF with the upper half
        // zero, and setSwitch turns it back into -1.
        v = uint32_t(p->getBoundValue<int>(bindings->recPpExt, 0, &ok));
        break;
    case swFreqOffset:
        v = uint32_t(p->getBoundValue<int>(bindings->freqOffset, 0, &ok));
        break;
    case swWindowStart: {
        const double d = std::trunc(p->getBoundValue<double>(bindings->winStart, 0.0, &ok));
        // The number carries the bit pattern of the double, not its integer value; 12.7 is first
        // cut to 12.0 and then copied bit for bit.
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
        // Only the low byte decides: 0x100 switches tracking off, 0x101 switches it on.
        return p->setBoundValue<bool>(bindings->rangeAutoTrack, (value & 0xFF) != 0);
    case swRecPpExt:
        return p->setBoundValue<int>(bindings->recPpExt, int(uint32_t(value)));
    case swFreqOffset:
        return p->setBoundValue<int>(bindings->freqOffset, int(uint32_t(value)));
    case swWindowStart: {
        double d = 0;
        // The caller must pass the bits of a double, as getSwitch returns them; a plain integer 12
        // would be read as a number next to zero. Nothing is cut to a whole number here.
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
    // True repeats doCommand's non-zero answer, which is not a general mark of success: the
    // stop-drive and release-point commands return 0 even after writing.
    return doCommand(command) != 0;
}

int hwLocatorTesseline::doCommand(unsigned command) {
    lcp::connParameters* p = activeParameters();
    switch (command) {
    case cmdStopDriveFirst:
    case cmdStopDriveSecond:
        // The command's own number is the value sent, so renumbering these two constants would
        // change what the locator receives.
        if (p)
            p->setBoundValue<int>(bindings->stopDrive, int(command));
        return 0;
    case cmdToReleasePoint:
        if (auto options = hwLocatorBase::getHardwareOptions()) {
            // An option that isn't set arrives as missing and is to be refused by the targetLimit
            // test in the setters, so missing has to stay below -720. Each angle is checked by
            // itself, so one may be set without the other.
            setTargetAzimuth(options->getDouble("releasepoint.az", missing));
            setTargetElevation(options->getDouble("releasepoint.el", missing));
        }
        return 0;
    case cmdCalibrationRunning:
        // Reads back the same parameter that cmdStartCalibration sets; without a parameter set the
        // answer is "not running".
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
    // Only starts the flip; its steps are made by cmdCoreWorkerProc on the command thread. Both
    // must use the same clock, since isDue and step get their time from nowMs as well.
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
    // Waits for permission to run, and gives up when the destructor sets the stop flag. If the
    // thread ends here, a flip that is started gets no steps from it.
    if (!task || !task->waitRun([this] { return stopRequested.load(); }))
        return;
    while (!stopRequested.load() && !tasks->isShuttingDown()) {
        // The pause is chosen anew on each pass: 10 while a flip is running, 200 otherwise, so an
        // idle device seldom wakes the thread.
        task->sleep(isFlipRunning() ? 10 : 200, 100);
        // Steps follow the flip's own timing rather than the number of wake-ups; a pass that comes
        // too early does nothing.
        if (flip.isDue(nowMs()))
            flip.step(nowMs());
    }
}

} // namespace hardware
