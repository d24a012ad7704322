#pragma once
// Base of tracking locators: a steerable antenna that follows the sonde,
// measures its azimuth, elevation and range, receives its telemetry and shows
// a data window of the received signal. The base fixes the interface the
// sessions, the tuner panel and the locator windows use, answers "not
// available" to every query a device does not override, converts device
// angles to geographic ones through the device's own conversions, and keeps
// three shared things: the telemetry receivers with optional blanking, the
// latest data window with a change counter, and the status texts.
//
// Three independent locks (receivers, data window, status texts); no
// operation holds two of them.
#include "hardware/hwComponents/hwComponentBase.h"
#include "hardware/telemetryReceivers.h"
#include "locatorControlProtocol/lcp/conns/clientTools/dataWindowHeader.h"
#include "utilities/keyedTextTable.h"
#include "utilities/telemetryRecord.h"
#include "utilities/validatableValue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvOptions {
class kvOptDescriptors;
}

namespace hardware {

class hwLocatorBase : public hwComponentBase, public telemetryReceivers {
public:
    using vDouble = kvBaseTypes::validatableValue<double>;
    using vInt = kvBaseTypes::validatableValue<int>;
    using vBool = kvBaseTypes::validatableValue<bool>;
    using vU64 = kvBaseTypes::validatableValue<uint64_t>;

    // The component id is "tuner." followed by the name, like a tuner's.
    hwLocatorBase(std::string name, std::weak_ptr<zmBaseStationHardware> hardware);
    ~hwLocatorBase() override;

    // True while the locator is connected and its parameters are known.
    virtual bool isOnline() const;
    // The window markers, in the header's axis units; the result is 0.
    virtual int setWindowWidth(double width);
    virtual int setWindowStart(double start);

    // Device angles, degrees.
    virtual vDouble getAzimuth() const;
    virtual vDouble getAzimuthMin() const;
    virtual vDouble getAzimuthMax() const;
    virtual vDouble getTargetAzimuth() const;
    virtual bool setTargetAzimuth(double azimuth);
    virtual vDouble getElevation() const;
    virtual vDouble getElevationMin() const;
    virtual vDouble getElevationMax() const;
    virtual vDouble getTargetElevation() const;
    virtual bool setTargetElevation(double elevation);
    // Geographic angles now, through the device's conversions.
    virtual vDouble getGeoAzimuth() const;
    virtual vDouble getGeoElevation() const;
    virtual vDouble range() const;
    virtual bool setTargetGeo(double geoAzimuth, double geoElevation);
    // The elevation may be NaN.
    virtual vDouble deviceToGeoAzimuth(double azimuth, double elevation) const;
    virtual vDouble deviceToGeoElevation(double elevation) const;
    virtual vDouble geoToDeviceAzimuth(double geoAzimuth) const;
    virtual vDouble geoToDeviceElevation(double geoElevation) const;
    virtual vDouble getEsaX() const;
    virtual vDouble getEsaY() const;
    virtual vDouble getEsaMax() const;
    // Kinds, commands and power modes belong to the device.
    virtual vU64 getSwitch(unsigned kind) const;
    virtual bool setSwitch(unsigned kind, uint64_t value);
    virtual bool hasExtendedControl() const;
    virtual vInt getTransmitterPower() const;
    virtual void setTransmitterPower(int mode);
    virtual vInt getPhase(int index) const;
    virtual vInt getPhaseRange() const;
    virtual vInt getPhasesCount() const;
    virtual std::shared_ptr<kvOptions::kvOptDescriptors> getParametersTree(int kind, bool create);
    virtual bool executeCommand(unsigned command);
    virtual vBool getAutoTracking() const;
    virtual void setAutoTracking(bool on);
    // Range, geographic azimuth and elevation when all three are valid; else
    // false with out untouched.
    virtual bool getRae(kvBaseTypes::RaeVector_t& out) const;

    // Zero bytes instead of the data while blanking is set.
    void distributeTelemetry(const int8_t* data, uint32_t count,
                             const kvBaseTypes::telemetryAttributes_t& attributes);

    void setOscilloscopeData(const std::vector<uint8_t>& channelA, const std::vector<uint8_t>& channelB,
                             const lcp::dataWindowHeader_t& header);
    // True with copies when the frame changed since seen (which then follows).
    bool getOscilloscopeData(std::vector<uint8_t>& channelA, std::vector<uint8_t>& channelB,
                             lcp::dataWindowHeader_t& header, int32_t& seen) const;

    void setStatusTexts(const zmDecoders::keyedTextTable& texts);
    // True with a copy when the table changed since seen.
    bool getStatusTexts(zmDecoders::keyedTextTable& out, int32_t& seen) const;
    void clearStatusTexts();

    // "0A:1B:..." : the eight bytes as upper-case hex pairs joined by separator.
    static std::string hexPairsText(const uint8_t bytes[8], char separator);

    // Set and cleared by the device while its transmitter blanks the receiver.
    std::atomic<bool> blanking{false};

private:
    mutable std::mutex oscilloscopeMutex_;
    std::vector<uint8_t> channelA_;
    std::vector<uint8_t> channelB_;
    lcp::dataWindowHeader_t header_; // highlightBegin/End are the window start and end markers
    int32_t oscilloscopeCounter_ = 0;

    mutable std::mutex statusMutex_;
    zmDecoders::keyedTextTable statusTexts_;
};

} // namespace hardware
