#pragma once
// The station's object for one tracking locator: a locator (antenna angles,
// range, data window, power, commands, options, parameter trees), the
// hardware set's tuner with the locator's one receiver channel (no power
// switch, no pairing), the receiver of the locator's telemetry, windows and
// spectra, and a component of the hardware log. It owns the TCP client to
// the real locator, the locator finder, the tuner channel, the flip sequence
// (locatorFlipSequence.h) with the thread of its command core, and the
// recorder of its parameters (locatorRecording.h, which also reads its
// records back on replay). Every operation works on the active connection:
// the simulated one while a replay drives the device, the TCP client
// otherwise; the locator's parameters are reached by name.
// Its options and parameter trees are in hwLocatorTesselineTrees.cpp, the
// data it receives and their recording and replay in
// hwLocatorTesselineData.cpp.
//
// The found list's lock is a leaf; the recorder's order is in locatorRecording.h.
#include "hardware/hwLocatorBase.h"
#include "hwLocatorTesseline/locatorDiscovery/discoveryFrame.h"
#include "hwLocatorTesseline/locatorFlipSequence.h"
#include "hwLocatorTesseline/locatorRecording.h"
#include "hardware/hwTunerBase.h"
#include "hardware/simulating/componentInterface.h"
#include "locatorControlProtocol/lcp/conns/clientTools/paramBinding.h"
#include "locatorControlProtocol/lcp/proto/telemetryReceiver.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvApp {
class taskElement;
}
namespace kvOptions {
class kvOptDescriptors;
}
namespace lcp {
class locatorConnection;
class locatorConnectionBase;
class connParameters;
} // namespace lcp
namespace lfinder {
class locatorFinder;
}
namespace ltcp {
class locatorTcpClient;
}
namespace lsim {
class locatorSimulatedClient;
}

namespace hardware {

class hwComponentTelemetryView;
class tesseLineTunerChannel;

// Bits of applyOptions.
enum locatorOptionFlags : uint32_t {
    optConnection = 1,
    optDebug = 2,
    optTelemetry = 4,
    optAll = 7,
};

// Commands of executeCommand.
enum locatorCommand : unsigned {
    cmdStopDriveFirst = 1,
    cmdStopDriveSecond = 2,
    cmdToReleasePoint = 3,
    cmdCalibrationRunning = 4,
    cmdStartCalibration = 5,
    cmdStartFlip = 6,
    cmdFlipRunning = 7,
};

// Kinds of getSwitch and setSwitch: the range-scan parameters.
enum locatorSwitch : unsigned {
    swStartRangeScan = 1,
    swRangeAutoTrack = 2,
    swRecPpExt = 3,
    swFreqOffset = 4,
    swWindowStart = 5,
};

class hwLocatorTesseline : public hwLocatorBase,
                           public hwTunerBase,
                           public lcp::telemetryReceiver,
                           public simulator::componentInterface {
public:
    static constexpr const char* trContext = "hardware::hwLocatorTesseline";
    static constexpr const char* locatorTypeName = "tesse-line";
    static constexpr const char* familyName = "tesseline";
    static constexpr const char* componentType = "lcpLocator";
    static constexpr const char* componentName = "TesselineLoc";
    static constexpr double missing = -1000.0;
    static constexpr double metresPerRangeStep = 299792458.0 / 60020400.0;
    static constexpr int phaseMax = 30000000;
    static constexpr int phaseCount = 4;
    static constexpr uint16_t defaultTcpPort = 8798;

    // The name is not used: the component names are fixed. The set must be
    // alive.
    hwLocatorTesseline(const std::string& name, std::weak_ptr<zmBaseStationHardware> hardware);
    ~hwLocatorTesseline() override;

    // The device of the locator type for a set's device maker; none for
    // another type.
    static std::shared_ptr<hwLocatorTesseline> create(const std::weak_ptr<zmBaseStationHardware>& set);

    // ---- Component --------------------------------------------------------
    dt::trString getDescription() const override;

    // ---- Locator ----------------------------------------------------------
    bool isOnline() const override;
    int setWindowWidth(double width) override;
    int setWindowStart(double start) override;
    vDouble getAzimuth() const override;
    vDouble getTargetAzimuth() const override;
    bool setTargetAzimuth(double azimuth) override;
    vDouble getElevation() const override;
    vDouble getTargetElevation() const override;
    bool setTargetElevation(double elevation) override;
    vDouble range() const override;
    bool setTargetGeo(double geoAzimuth, double geoElevation) override;
    vDouble deviceToGeoAzimuth(double azimuth, double elevation) const override;
    vDouble deviceToGeoElevation(double elevation) const override;
    vDouble geoToDeviceAzimuth(double geoAzimuth) const override;
    vDouble geoToDeviceElevation(double geoElevation) const override;
    vDouble getEsaX() const override;
    vDouble getEsaY() const override;
    vDouble getEsaMax() const override;
    vU64 getSwitch(unsigned kind) const override;
    bool setSwitch(unsigned kind, uint64_t value) override;
    bool hasExtendedControl() const override { return true; }
    vInt getTransmitterPower() const override;
    void setTransmitterPower(int mode) override;
    vInt getPhase(int index) const override;
    vInt getPhaseRange() const override { return {phaseMax, true}; }
    vInt getPhasesCount() const override { return {phaseCount, true}; }
    std::shared_ptr<kvOptions::kvOptDescriptors> getParametersTree(int kind, bool withRoot) override;
    bool executeCommand(unsigned command) override;
    vBool getAutoTracking() const override;
    void setAutoTracking(bool on) override;
    // The numeric answer of a command (calibration running, flip started ...).
    int doCommand(unsigned command);

    // ---- Telemetry receiver -----------------------------------------------
    void telemetrySamples(const std::vector<int16_t>& samples, int32_t sampleRate) override;
    void dataWindow(const std::vector<uint8_t>& firstBlock, const std::vector<uint8_t>& secondBlock,
                    const lcp::dataWindowHeader_t& header) override;
    void spectrumData(double startFrequency, double stopFrequency, double minLevel, double maxLevel,
                      const uint8_t* levels, uint16_t count) override;

    // ---- Replay hook and recording ----------------------------------------
    dt::trString getSimulatorInterfaceName() const override;
    void simulateMessage(uint32_t kind, const void* data, size_t size) override;
    // Switching on empties the simulated client's store first.
    void setSimulationMode(bool on) override;
    // The parameters trap: records descriptions, lists (once per log file)
    // and every value the locator sends into the hardware log. Fully locked
    // (locatorParameterRecorder): callers may be on any thread.
    void recordParameter(const lcp::transValue& value, const lcp::parameterDescription& description,
                         lcp::cfgType_t tree);

    // ---- Tuner ------------------------------------------------------------
    // The locator's receiver channel, its power (on while online) and the
    // locators found; it has no power switch and pairs with nothing, so the
    // base's inert pairing calls stay.
    std::shared_ptr<hwTunerChannelBase> getChannel(int index) override;
    int getChannelsCount() const override { return 1; }
    kvBaseTypes::validatableValue<bool> getPowerState() const override;
    bool hasPowerControl() const override { return false; }
    bool isLinkConnected() const override { return isOnline(); }
    int getFoundDevicesCount() const override;
    tunerDeviceInfo_t getFoundDevice(int index) const override;
    bool hasPairing() const override { return false; }

    // ---- Own --------------------------------------------------------------
    // The simulated client while replaying, else the TCP client; null when
    // the device was built during shut-down.
    lcp::locatorConnectionBase* activeConnection() const;
    ltcp::locatorTcpClient* getTcpClient() const { return tcpClient.get(); }
    lfinder::locatorFinder* getFinder() const { return finder.get(); }
    std::shared_ptr<tesseLineTunerChannel> getTunerChannel() const { return tunerChannel; }
    void applyOptions(uint32_t flags);
    void readOffsets();
    bool startFlip();
    bool isFlipRunning() const { return flip.isRunning(); }
    // The finder's found callback.
    void onLocatorFound(const lfinder::locaterFinded_t& record);
    lfinder::locaterFinded_t findFoundLocator(const std::string& uid) const;
    std::string selectedLocatorText() const;
    // Writes every connection message to the program log.
    void remoteLog(unsigned char severity, const std::string& text) const;
    // An automatic switch with a manual value (transmitter power level,
    // near/far zone) as one mode, counted like the tuner bases' two-switch
    // modes: 0 and 1 automatic with the value on and off, 2 and 3 manual.
    static vInt readAutoSwitch(lcp::connParameters* params, lcp::paramBinding& automatic,
                               lcp::paramBinding& value);
    // The result of the last write; for a mode outside 0 to 3, whether
    // automatic control is on.
    static bool writeAutoSwitch(lcp::connParameters* params, lcp::paramBinding& automatic,
                                lcp::paramBinding& value, int mode);
    // A parameter of the active connection as a double (the device's own reads).
    double readDouble(lcp::paramBinding& binding, double def, bool* ok = nullptr) const;
    // The parameter set of the active connection; null without one.
    lcp::connParameters* activeParameters() const;

private:
    struct bindings_t;
    class replayTarget;
    static std::unique_ptr<locatorReplayTarget> makeReplayTarget(hwLocatorTesseline& device);

    bool connected() const { return isOnline(); }
    vDouble aboveThreshold(lcp::paramBinding& binding) const;
    // Antenna offsets: the options' when they are in use, else the locator's.
    double azimuthOffset() const;
    double elevationOffset() const;
    bool registerConfigs();
    void buildConfigDescriptors();
    void buildSubscriptionRow(lcp::locatorConnection& connection);
    void cmdCoreWorkerProc();
    std::shared_ptr<kvOptions::kvOptDescriptors> treeSet(int tree, bool withRoot);
    std::shared_ptr<void> finderTask(const dt::trString& name);

    std::unique_ptr<lfinder::locatorFinder> finder;
    std::unique_ptr<ltcp::locatorTcpClient> tcpClient;
    std::unique_ptr<lsim::locatorSimulatedClient> simulatedClient;
    std::unique_ptr<std::thread> commandThread;
    std::atomic<bool> stopRequested{false};
    std::shared_ptr<tesseLineTunerChannel> tunerChannel;
    std::shared_ptr<hwComponentTelemetryView> telemetryView;
    std::atomic<double> offsetAz{0.0};
    std::atomic<double> offsetEl{0.0};
    std::atomic<bool> offsetUse{false};
    std::unique_ptr<bindings_t> bindings;
    mutable std::atomic<bool> configsRegistered{false};
    mutable std::mutex foundMutex;
    std::vector<lfinder::locaterFinded_t> foundLocators;
    locatorParameterRecorder recorder{*this, static_cast<const hwLocatorBase*>(this)};
    locatorFlipSequence flip{*this};
    std::unique_ptr<locatorReplayTarget> replay;
};

} // namespace hardware
