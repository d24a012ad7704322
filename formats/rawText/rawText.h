#pragma once
// The raw text dump: the whole telemetry table of a sounding as delimited
// text (station and surface header, column codes, one line per record with
// the flight's start and end marked, then the legend of the column codes),
// CR LF line ends, numbers with '.' whatever the locale. Export only.
#include "formats/formatBase.h"

namespace formats {

class rawText : public formatBase {
public:
    static constexpr const char* className = "formats::rawText";

    static const fmtBasicInfo_t& staticBasicInfo();
    static std::unique_ptr<formatBase> factory();

    // Holds the table's reader lock throughout; false only without a table.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    // "name", "exportable" and "delimiter" (a tab by default; any text).
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }
};

} // namespace formats
