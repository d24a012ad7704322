#pragma once
// Bases of tuners and tuner channels: the interface through which sessions,
// the tuner panel, the frequency dial, the spectrum view and the pairing list
// query and steer any tuner or channel; the answers a device class inherits
// for controls it does not have (not valid, false, nothing done); and the
// road of raw telemetry from a channel to its registered receivers.
#include "hardware/hwComponents/hwComponentBase.h"
#include "hardware/telemetryReceivers.h"
#include "utilities/validatableValue.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hardware {

class hwTunerChannelBase;

// One channel spectrum: values from the first to the last frequency; a
// value's radio frequency is the offset plus its place in that range.
struct tunerChannelInfo_t {
    int32_t counter = 0; // 0: none yet; changes with every new spectrum
    double firstFrequency = 0.0;
    double lastFrequency = 0.0;
    double offsetFrequency = 0.0;
    std::vector<double> values;
};

// A device a tuner's network search found.
struct tunerDeviceInfo_t {
    std::string uid;
    std::string address;
    std::string serial;
    std::string name;
    std::string manufactured;
};

// dBm marks of the signal gauge.
struct rssiScale_t {
    bool valid = false;
    double bottom = 0.0;
    double firstMark = 0.0;
    double highMark = 0.0;
    double top = 0.0;
    double secondMark = 0.0;
    double thirdMark = 0.0;
};

// Whether the station is powered and its tuner reachable (getStationState).
struct stationState_t {
    bool powerOn = false;
    bool online = false;
};

// Pairing states (getPairingState).
enum pairingState_t : int {
    pairingUnpaired = 0,
    pairingInProgress = 1,
    pairingFailed = 2,
    pairingPaired = 3,
    pairingUnknown = 4,
};

// The state's text in the context "hardware"; an empty text for another state.
dt::trString pairingStateText(unsigned state);

// The four modes of a two-switch control (LNA, attenuator): 0 both on, 1 the
// first off and the second on, 2 the first on and the second off, 3 both off.
int modeFromSwitches(bool first, bool second);
// Leaves both switches as they are for a mode outside 0 to 3.
void switchesFromMode(int mode, bool& first, bool& second);

class hwTunerBase : public hwComponentBase {
public:
    // The component id is "tuner." followed by the uid.
    hwTunerBase(std::string uid, std::weak_ptr<zmBaseStationHardware> hardware);
    ~hwTunerBase() override;

    dt::trString getDescription() const override;
    std::string getClassName() const override;

    // Empty for an index the tuner does not have.
    virtual std::shared_ptr<hwTunerChannelBase> getChannel(int index);
    virtual int getChannelsCount() const;
    virtual std::string getUid() const;
    virtual void setUid(const std::string& uid);
    // Not valid until the device reported it.
    virtual kvBaseTypes::validatableValue<bool> getPowerState() const;
    virtual void setPower(bool on);
    // Non-zero keeps the station powered (set while a sonde flies).
    virtual void setPowerOffLock(int value);
    virtual bool hasPowerControl() const;
    virtual bool isLinkConnected() const;
    // By default: powered when the power state is valid and on, online while
    // the link is connected.
    virtual stationState_t getStationState() const;
    virtual int getFoundDevicesCount() const;
    virtual tunerDeviceInfo_t getFoundDevice(int index) const;
    virtual int getPairingState(const std::string& deviceUid) const;
    virtual int startPairing(const std::string& deviceUid);
    virtual int cancelPairing(const std::string& deviceUid);
    virtual int unpair(const std::string& deviceUid);
    virtual bool hasPairing() const;
    virtual void auxTunerOperation();

private:
    mutable std::mutex uidMutex_;
    std::string uid_;
};

class hwTunerChannelBase : public telemetryReceivers {
public:
    // The parent may be null; the tuner owns its channels.
    explicit hwTunerChannelBase(hwTunerBase* tuner);
    virtual ~hwTunerChannelBase();
    hwTunerChannelBase(const hwTunerChannelBase&) = delete;
    hwTunerChannelBase& operator=(const hwTunerChannelBase&) = delete;

    virtual void setFrequency(double hz);
    virtual kvBaseTypes::validatableValue<int> getLnaMode() const;
    virtual void setLnaMode(int mode);
    virtual bool hasLnaControl() const;
    virtual kvBaseTypes::validatableValue<bool> getAfc() const;
    virtual void setAfc(bool on);
    virtual bool hasAttControl() const;
    virtual bool hasAgcControl() const;
    virtual kvBaseTypes::validatableValue<bool> getAgc() const;
    // 0 to 1.
    virtual kvBaseTypes::validatableValue<double> getGainLevel() const;
    virtual void setAgc(bool on);
    virtual kvBaseTypes::validatableValue<double> getManualGain() const;
    virtual void setManualGain(double level);
    virtual kvBaseTypes::validatableValue<int> getAttMode() const;
    virtual void setAttMode(int mode);
    virtual kvBaseTypes::validatableValue<bool> getAuxFlag() const;
    // Hz.
    virtual kvBaseTypes::validatableValue<double> getFrequency() const;
    virtual kvBaseTypes::validatableValue<double> getMinFrequency() const;
    virtual kvBaseTypes::validatableValue<double> getMaxFrequency() const;
    virtual kvBaseTypes::validatableValue<float> getAfcLevel() const;
    virtual kvBaseTypes::validatableValue<float> getAuxLevel1() const;
    // dBm.
    virtual kvBaseTypes::validatableValue<float> getRssi() const;
    virtual kvBaseTypes::validatableValue<float> getAuxLevel2() const;
    virtual kvBaseTypes::validatableValue<float> getAuxLevel3() const;
    virtual rssiScale_t getRssiScale() const;
    virtual bool hasAfcControl() const;
    // True when the channel keeps a spectrum (getSpectrum) worth a display.
    virtual bool hasSpectrum() const;
    // True when info was filled with a spectrum newer than its counter.
    virtual bool getSpectrum(tunerChannelInfo_t& info);
    virtual void auxChannelOperation();

    hwTunerBase* getTuner() const { return tuner_; }

    // From the device's packet thread: every receiver (the meteo sessions
    // linked to the channel) gets the block with the sample rate 48000, live.
    void deliverTelemetry(const int8_t* data, uint32_t size);
    // True while the channel's telemetry comes from a recording, which may
    // wait for its receivers instead of being lost to them.
    virtual bool deliversRecording() const { return false; }

protected:
    // The stored values behind the getters that a device class does not
    // override; several getters of one value type share one.
    void storeAfc(kvBaseTypes::validatableValue<bool> value);
    void storeSignalLevel(kvBaseTypes::validatableValue<float> value);
    void storeFrequency(kvBaseTypes::validatableValue<double> value);
    void storeSwitchMode(kvBaseTypes::validatableValue<int> value);

private:
    mutable std::mutex storedMutex_; // guards the four below
    kvBaseTypes::validatableValue<bool> afc_;
    kvBaseTypes::validatableValue<float> signalLevel_;
    kvBaseTypes::validatableValue<double> frequency_;
    kvBaseTypes::validatableValue<int> switchMode_;
    hwTunerBase* const tuner_;
};

} // namespace hardware
