#pragma once
// The CLIMAT TEMP table: the month's mean upper-air values of the station
// (surface and standard isobaric surfaces: height, pressure, temperature, dew
// point and deficit, wind components, vector and scalar wind, steadiness) and
// how many soundings each mean rests on, as a readable fixed-column text. All
// launch hours of the month are averaged together. Export only; monthly.
#include "formats/climat/climatBasic.h"
#include "utilities/trString.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace formats {

class climatTemp : public monthlyFormat {
public:
    static constexpr const char* className = "formats::climatTemp";

    static const fmtBasicInfo_t& staticBasicInfo();
    static std::unique_ptr<formatBase> factory();

    // False, with the month's error (and result code), when the month cannot be prepared.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    // The table of a prepared month (refTable set), its texts through label.
    using translator_t = std::function<std::string(const dt::trString&)>;
    static void writeMonth(std::ostream& out, const climatBasic& month, const translator_t& label);
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }
};

} // namespace formats
