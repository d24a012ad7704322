#pragma once
// The legacy data file ("ZMDF", version 17): an older sounding data file,
// read only. Its body (plain, or zlib-compressed behind the header) holds
// named attribute values, the record layout, the records, the special points
// and named DOR values; an import replaces the telemetry table's contents and,
// in the session's own flow, completes the session.
//
// Every count and length the file gives is checked against its limit and
// against the bytes still to come before anything is allocated for it.
#include "formats/formatBase.h"
#include "formats/zmdf/zmdfConverters.h"

#include <cstdint>
#include <iosfwd>

namespace formats {

class zmdfLegacyFormat : public formatBase {
public:
    static constexpr const char* className = "formats::zmdfLegacyFormat";

    static constexpr uint32_t maxCompressedBytes = 4u * 1024 * 1024;
    static constexpr uint32_t maxBodyBytes = 8u * 1024 * 1024;
    static constexpr uint32_t maxRecords = 20000;
    static constexpr uint32_t maxFields = 200;
    static constexpr uint32_t maxPointGroupsValue = 10;
    static constexpr uint32_t maxDorEntries = 20000;
    static constexpr uint32_t maxDorBytes = 100000;
    static constexpr uint32_t maxPointsPerGroup = 1000;
    static constexpr uint32_t maxMarkerTexts = 100;

    static const fmtBasicInfo_t& staticBasicInfo();
    static std::unique_ptr<formatBase> factory();

    bool loadFromStream(std::iostream& in, fmtIOContext_t& context) override;
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    bool checkConfiguration(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

private:
    // The version-17 body from the stream's first byte.
    bool fileImportMDRfromZMDFv2(std::istream& in, fmtIOContext_t& context);

    zmdf::converterTable_t converters_;
};

} // namespace formats
