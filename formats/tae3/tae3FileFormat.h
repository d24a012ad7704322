#pragma once
// The TAE-03 table: a sounding's levels in fixed columns under Russian
// headings (code, height km, pressure, temperature, humidity, lapse rate,
// wind, dew-point deficit), with a standard or an extended header block and
// the configuration's head and tail texts. Written in Russian whatever the
// interface language; the standard header gives UTC times, the extended one
// the tables' time zone. Export only.
#include "formats/formatBase.h"

#include <string>

namespace formats {

class tae3FileFormat : public formatBase {
public:
    static constexpr const char* className = "formats::tae3FileFormat";

    // "codingFormat"
    enum coding_t : int32_t { codingLetters = 0, codingDigits = 1 };
    // "headerType"
    enum header_t : int32_t { headerStandard = 0, headerExtended = 1 };

    static const fmtBasicInfo_t& staticBasicInfo();
    static std::unique_ptr<formatBase> factory();

    // Holds the telemetry's reader lock until the header block is written.
    // False, with "Not enough data for building table", when the table has no levels.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }
};

} // namespace formats
