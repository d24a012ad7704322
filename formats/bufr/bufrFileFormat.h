#pragma once
// FM 94 BUFR edition 4: one sounding as one message of WMO sequence
// 3 09 052 (TEMP data: launch site and time, clouds, sea temperature, the
// levels with their drift, the wind shear at the maximum winds) after the
// radiosonde, balloon and ground-system sequence 3 01 128, the release and
// antenna heights and the two orientation corrections. Binary, export only.
//
// The message is assembled in memory and written in one piece, so a failed
// save writes nothing. Times are UTC whatever the tables' time zone. A value
// that does not fit its element is written as missing and logged.
#include "formats/formatBase.h"
#include "utilities/validatableValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvOptions {
class optionsInterface;
}

namespace formats {

class bufrBitWriter;
struct fmtPreparedLevel_t;
namespace tae3 {
class tae3Table;
}

// F X Y of a descriptor, two octets: F x 64 + X, then Y.
struct bufrDescriptor_t {
    uint8_t f = 0;
    uint8_t x = 0;
    uint8_t y = 0;
};

class bufrFileFormat : public formatBase {
public:
    static constexpr const char* className = "formats::bufrFileFormat";

    bufrFileFormat();
    ~bufrFileFormat() override;

    static const fmtBasicInfo_t& staticBasicInfo();
    static std::unique_ptr<formatBase> factory();

    // Holds the telemetry's reader lock throughout; false (nothing written)
    // without levels or when the stream fails.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }
    // Section 1 and code-table options of the session ("bufr.*").
    void
    registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) override;

    // The message of a prepared table of the BUFR kind, the sounding's update
    // number advanced; empty when an element could not be written. The caller
    // holds the telemetry's reader lock.
    std::string encode(const tae3::tae3Table& table, fmtIOContext_t& context);

    // The 0 08 042 bits of a level's flags.
    static uint32_t levelSignificance(uint32_t levelFlags);

private:
    struct bufrElement_t {
        bufrDescriptor_t descriptor;
        bool (bufrFileFormat::*write)();
    };

    std::string buildMessage(uint32_t updateNumber);
    uint32_t nextUpdateNumber();

    bool writeRadiosondeRegistration();
    bool writeReleaseHeight();
    bool writeAntennaHeight();
    bool writeNothing();
    bool writeOrientationCorrection();
    bool writeTempSequence();
    bool writeRegionalGroup();

    // Element values: a code (negative: unknown, missing without a word) and a
    // scaled value with its offset; either is missing, and logged, when it does not fit.
    void code(int64_t value, unsigned width, const char* element);
    void value(double scaled, unsigned width, const char* element);
    void displacement(const kvBaseTypes::validatableValue<double>& position, double origin, double offset,
                      unsigned width, const char* element);

    int64_t attributeInteger(const char* key, int64_t fallback) const;
    double attributeDouble(const char* key, double fallback) const;
    std::string attributeText(const char* key) const;
    int64_t sondeCode(const char* name) const;

    // State of one save.
    bufrBitWriter* bitWriter_ = nullptr;
    const tae3::tae3Table* table_ = nullptr;
    std::shared_ptr<kvOptions::optionsInterface> options_;
    fmtIOContext_t* ioContext_ = nullptr;
    bool regionalOn_ = false;
    std::string regionalText_;
    double lat0_ = 0; // launch position, origin of the displacements
    double lon0_ = 0;
};

} // namespace formats
