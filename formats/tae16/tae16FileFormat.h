#pragma once
// The TAE-16 table: a sounding's levels as cells of seven values (height,
// pressure, temperature, humidity, dew-point deficit, wind direction and
// speed) laid out in two columns, section by section: standard surfaces with
// the ground layer, standard heights, temperature and humidity points, wind
// points, tropopauses, maximum winds with the highest winds. Every label goes
// through the application's translator, so the table speaks the interface's
// language. Export only.
#include "formats/formatBase.h"
#include "formats/telegramTextWriter.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace formats {

struct fmtPreparedLevel_t;

class tae16FileFormat : public formatBase {
public:
    static constexpr const char* className = "formats::tae16FileFormat";

    struct cell_t {
        std::string text; // with descriptions also the embedded control bytes
        size_t width = 0; // UTF-8 characters of the visible text
    };
    struct column_t {
        std::vector<cell_t> cells;
        std::string title;
        size_t width = 0; // the widest of title and cells
    };

    static const fmtBasicInfo_t& staticBasicInfo();
    static std::unique_ptr<formatBase> factory();

    // Holds the telemetry's reader lock throughout; false, with no error
    // text, when the table has no levels.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

    // Row kinds 0..9 (ground layer ... highest wind); empty outside.
    static std::string rowKindName(int32_t kind, bool plural);

private:
    void setColumnTitle(column_t& column, const std::string& title);
    void writeRowCell(column_t& column, const fmtPreparedLevel_t& level, const telegramGroupLink_t& link,
                      int32_t kind, double baseHeight);
    void equalizeColumns(column_t& left, column_t& right) const;
    void appendColumn(column_t& target, column_t& source) const;
    void writeColumnPair(std::ostream& out, column_t& left, column_t& right) const;

    // State of one write.
    telegramGroupLink_t sectionLink_;
    std::unique_ptr<telegramTextWriter> writer_;
    std::string blankCell_;
    std::stringstream scratch_;
};

} // namespace formats
