#pragma once
// The hardware behind the tuner panel and the frequency dial in their tests:
// a tuner channel whose answers the test sets and which records what it is
// told, a locator with tracking, commands and their running states, and an
// application whose one session is linked to a set with them ("panelTuner":
// the channel alone; "panelLocator": the channel and the locator; the
// base-station tuner's own type: its real channel, fed with board status
// reports).
#include "hwLocatorTesseline/hwLocatorTesseline.h"
#include "hardware/hwSetFactory.h"
#include "hardware/hwTestSupport.h"
#include "hardware/ostra-eth-sb/osvcTestSupport.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/sessionFactory.h"
#include "support/testLocator.h"
#include "support/waitUntil.h"

#include <QCoreApplication>

#include <cstring>

#include <memory>
#include <string>
#include <vector>

namespace kvTest {

inline constexpr const char* panelTunerType = "panelTuner";
inline constexpr const char* panelLocatorType = "panelLocator";

// Answers what the test stores; every command is recorded. Used on the GUI
// thread only.
class panelChannel : public hardware::hwTunerChannelBase {
public:
    using vDouble = kvBaseTypes::validatableValue<double>;
    using vFloat = kvBaseTypes::validatableValue<float>;
    using vBool = kvBaseTypes::validatableValue<bool>;
    using vInt = kvBaseTypes::validatableValue<int>;

    explicit panelChannel(hardware::hwTunerBase* tuner) : hardware::hwTunerChannelBase(tuner) {
        scale = {true, -120, -110, -40, -10, -80, -60};
    }

    void setFrequency(double hz) override {
        sentFrequencies.push_back(hz);
        frequency = {hz, true};
    }
    vDouble getFrequency() const override { return frequency; }
    vDouble getMinFrequency() const override { return minimum; }
    vDouble getMaxFrequency() const override { return maximum; }
    vFloat getRssi() const override { return rssi; }
    vFloat getAfcLevel() const override { return afcLevel; }
    hardware::rssiScale_t getRssiScale() const override { return scale; }
    vBool getAfc() const override { return afc; }
    void setAfc(bool on) override { sentAfc.push_back(on); }
    bool hasLnaControl() const override { return lnaControl; }
    bool hasAttControl() const override { return attControl; }
    bool hasAgcControl() const override { return agcControl; }
    vBool getAgc() const override { return agc; }
    void setAgc(bool on) override { sentAgc.push_back(on); }
    vInt getLnaMode() const override { return lna; }
    void setLnaMode(int mode) override { sentLna.push_back(mode); }
    vInt getAttMode() const override { return att; }
    void setAttMode(int mode) override { sentAtt.push_back(mode); }

    vDouble frequency{403.0e6, true};
    vDouble minimum{400.0e6, true};
    vDouble maximum{406.0e6, true};
    vFloat rssi;
    vFloat afcLevel;
    hardware::rssiScale_t scale;
    vBool afc;
    vBool agc;
    vInt lna;
    vInt att;
    bool lnaControl = true;
    bool attControl = true;
    bool agcControl = false;
    std::vector<double> sentFrequencies;
    std::vector<bool> sentAfc;
    std::vector<bool> sentAgc;
    std::vector<int> sentLna;
    std::vector<int> sentAtt;
};

class panelTuner : public hardware::hwTunerBase {
public:
    using hardware::hwTunerBase::hwTunerBase;
    std::shared_ptr<hardware::hwTunerChannelBase> getChannel(int index) override {
        return index == 0 ? channel : nullptr;
    }
    int getChannelsCount() const override { return 1; }
    std::shared_ptr<panelChannel> channel;
};

class panelLocator : public testLocator {
public:
    using testLocator::testLocator;
    bool executeCommand(unsigned command) override {
        if (command == hardware::cmdCalibrationRunning)
            return calibrating;
        if (command == hardware::cmdFlipRunning)
            return flipping;
        commands.push_back(command);
        return true;
    }
    vBool getAutoTracking() const override { return tracking; }
    void setAutoTracking(bool on) override { sentTracking.push_back(on); }

    bool calibrating = false;
    bool flipping = false;
    vBool tracking;
    std::vector<unsigned> commands;
    std::vector<bool> sentTracking;
};

inline hardware::zmBaseStationHardware::devices_t
makePanelDevices(const std::string& type, const std::string& uid,
                 const std::weak_ptr<hardware::zmBaseStationHardware>& set) {
    if (type != panelTunerType && type != panelLocatorType)
        return hardware::zmBaseStationHardware::makeKnownDevices(type, uid, set);
    auto tuner = std::make_shared<panelTuner>(uid, set);
    tuner->channel = std::make_shared<panelChannel>(tuner.get());
    std::shared_ptr<hardware::hwLocatorBase> locator;
    if (type == panelLocatorType)
        locator = std::make_shared<panelLocator>("loc0", set);
    return {tuner, locator};
}

// One session linked to channel 0 of the set "hw0" of the given type.
class tunerPanelTest : public hardwareAppTest {
protected:
    meteoSession::MeteoSessionController& startWith(const std::string& tunerType,
                                                     const std::function<void()>& moreOptions = {}) {
        storeOption("app.meteosessions", int64_t(1));
        storeOption("app.hardwares", int64_t(1));
        storeOption("hw0.tunertype", tunerType);
        storeOption("msess0.hardware", std::string("hw0"));
        storeOption("msess0.tunerchannel", int64_t(0));
        if (moreOptions)
            moreOptions();
        kvApp::kvApplication::startOptions_t start;
        start.hardwareFactory = hardware::makeHardwareSetFactory(makePanelDevices);
        start.sessionFactory = meteoSession::makeSessionFactory();
        startApp(std::move(start)).run();
        session = app_->getSession(0);
        EXPECT_TRUE(session);
        return *session;
    }

    void TearDown() override {
        session.reset();
        hardwareAppTest::TearDown();
    }

    // A status report of the base-station board, as its connector hands it in.
    bool boardStatus(uint32_t frequency, float rssi, uint8_t lnaSwitches, uint8_t attSwitches) {
        auto tuner = std::dynamic_pointer_cast<bsOstraEth::hwTunerClassOstraEthSb>(
            session->getHardware()->getTuner());
        if (!tuner)
            return false;
        osvcProtocol::osvcTunerInfoRecord r;
        r.length = sizeof r;
        r.frequency = frequency;
        r.lna1 = lnaSwitches & 1;
        r.lna2 = (lnaSwitches >> 1) & 1;
        r.att1 = attSwitches & 1;
        r.att2 = (attSwitches >> 1) & 1;
        r.afc = 1;
        r.rssi = rssi;
        std::vector<uint8_t> payload(sizeof r);
        std::memcpy(payload.data(), &r, sizeof r);
        const std::vector<uint8_t> frame = boardFrame(osvcProtocol::ptTunerStatus, payload);
        osvcProtocol::osvcPacket packet{frame.data()};
        return tuner->PacketReceiveCallback(&packet);
    }

    panelChannel& channel() {
        return *std::dynamic_pointer_cast<panelChannel>(session->getTunerChannel().lock());
    }
    panelLocator& locator() { return *std::dynamic_pointer_cast<panelLocator>(session->getLocator().lock()); }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
};

} // namespace kvTest
