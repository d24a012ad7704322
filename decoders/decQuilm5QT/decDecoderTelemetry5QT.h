#pragma once
// The 5QT sonde decoder: frames of the S7 family's radio format in several
// types of different length, named by the low four bits of byte 4. The
// frames carry no position: every record gets the range, azimuth and
// elevation of the locator the session is linked to. The decoder also warns
// the operator when the sonde's battery runs low before launch.
#include "decoders/decoderRegistration.h"
#include "decoders/ovkFrameDecoder.h"
#include "options/fastOptionsBase.h"
#include "utilities/extendedTelemetry.h"
#include "utilities/telemetryRecord.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kvOptions {
class kvOptionDescriptor;
}

namespace zmDecoders {

namespace ovk5QT {

inline constexpr int headerBytes = 5;
inline constexpr int longestFrame = 41;
inline constexpr const char* batteryOptionKey = "probe.bat.vmin";
inline constexpr double defaultBatteryMin = 3.8; // V

// The frame length of a type byte (low four bits): 34, 41, 8, 0, 24 for types
// 1 to 5; 0 for the others, which cannot be decoded.
int frameBytesOfType(uint8_t typeByte);
// Type 1 is sent most significant byte first: its multi-byte fields (the CRC
// included) are turned into little-endian order in place; other types are
// left alone. Applying it twice restores the frame.
void toLittleEndian(uint8_t* frame);

// The sensor and additional-parameter fields of a frame, as read from the
// offsets of its type (after toLittleEndian).
struct fields_t {
    bool hasSensors = false;
    int16_t temperature = 0; // 0.01 degC
    int32_t humidity = 0;    // 0.01 %
    bool hasParameter = false;
    uint8_t parameterId = 0;
    uint32_t parameterWord = 0;
};
fields_t readFields(const uint8_t* frame);

// The extended info of a 5QT additional parameter.
void additionalParameter(uint8_t id, uint32_t word, kvBaseTypes::extendedTelemetryRecord& out);
int64_t sondeCode(const std::string& key);

} // namespace ovk5QT

class TelemetryDecoder5QT final : public ovkFrameDecoder, public kvOptions::fastOptionsBase {
public:
    explicit TelemetryDecoder5QT(decoderSession* session, const decoderRunOptions_t& run = {});
    ~TelemetryDecoder5QT() override;

    static decoderRegistration_t registration();

    // Worker thread (the first check of the options loads it).
    void optionsChanged() override;
    // Declares "probe.bat.vmin" in the session's configuration; the
    // declaration is withdrawn when the decoder goes.
    void buildConfigDescriptors();

    double batteryMinVoltage() const { return batteryMinVoltage_.load(); }

protected:
    int frameBytesOf(const uint8_t* header) const override;
    void timingReset() override;
    void frameDemodulated(uint8_t* packet) override;
    void beforeDecodePass() override;
    // The whole frame alike, sync word and CRC included.
    bool isRepeat(const uint8_t* packet, const uint8_t* last) const override;
    void logUniquePacket(const uint8_t* packet) override;
    int fillRecord(const uint8_t* packet, kvBaseTypes::zmTelemetryRecordStruct& record) override;

private:
    void referenceTimeOf(kvBaseTypes::zmTelemetryRecordStruct& record);
    void checkBattery(double volts);
    void postBatteryWarning(double volts);

    const std::function<double()> referenceTime_;
    const std::function<void(const std::string&)> sondeWarning_;
    double timeOffset_ = 0; // worker; 0: not fixed since the last timing reset
    std::atomic<double> batteryMinVoltage_{ovk5QT::defaultBatteryMin};
    bool batteryLow_ = false; // worker
    std::shared_ptr<kvOptions::kvOptionDescriptor> declared_;
};

} // namespace zmDecoders
