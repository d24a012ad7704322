#pragma once
// The EOL export files: the coordinates file (flight time, range, azimuth
// and elevation a record), the information file (station, surface, launch,
// sonde and calibration facts, "key:<TAB>value" a line) and the
// temperature/humidity table (flight time, temperature, humidity a record).
// Fields are TAB-separated, lines end in CR LF, numbers carry '.' whatever
// the locale.
#include "formats/formatBase.h"

#include <memory>
#include <string>

namespace kvOptions {
class optionsInterface;
}

namespace formats {

namespace eol {

// What the three writers share: the options collection of the sounding and
// the reader lock of its telemetry, the decision to write at all, and the
// configuration options.
class eolFormatBase : public formatBase {
public:
    // group: the configuration options' group; withEnd: "endType";
    // withTemperature: "tempType".
    eolFormatBase(const char* group, bool withEnd, bool withTemperature)
        : group_(group), withEnd_(withEnd), withTemperature_(withTemperature) {}

    // False, writing nothing, without an options collection or with fewer
    // than two records in the work range.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;

protected:
    // Appends the file's text to out.
    virtual bool write(std::string& out, fmtIOContext_t& context, kvOptions::optionsInterface& options) = 0;
    // The first and last record written: the work range, or up to the table's
    // end when the configuration's "endType" is not 0.
    static void recordRange(const fmtIOContext_t& context, size_t& first, size_t& last);

private:
    const char* group_;
    bool withEnd_;
    bool withTemperature_;
};

} // namespace eol

class eolCrdFormat : public eol::eolFormatBase {
public:
    static constexpr const char* className = "formats::eolCrdFormat";
    eolCrdFormat() : eolFormatBase("3|EOL CRD file format", true, false) {}
    static const fmtBasicInfo_t& staticBasicInfo();
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

protected:
    bool write(std::string& out, fmtIOContext_t& context, kvOptions::optionsInterface& options) override;
};

class eolInfoFormat : public eol::eolFormatBase {
public:
    static constexpr const char* className = "formats::eolInfoFormat";
    eolInfoFormat() : eolFormatBase("3|EOL INFO file format", false, false) {}
    static const fmtBasicInfo_t& staticBasicInfo();
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

protected:
    bool write(std::string& out, fmtIOContext_t& context, kvOptions::optionsInterface& options) override;
};

class eolTuFormat : public eol::eolFormatBase {
public:
    static constexpr const char* className = "formats::eolTuFormat";
    eolTuFormat() : eolFormatBase("3|EOL TU file format", true, true) {}
    static const fmtBasicInfo_t& staticBasicInfo();
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

protected:
    bool write(std::string& out, fmtIOContext_t& context, kvOptions::optionsInterface& options) override;
};

} // namespace formats
