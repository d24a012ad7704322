#pragma once
// The isobar journal: the station's monthly workbook of isobaric-surface
// values, made from a template workbook (xlsx) that the station configures
// as a file path. Every XML part of the template is copied with its tags
// ("$tag$") replaced by values of the month: heights, temperatures and
// dew-point deficits at the standard surfaces, surface values, launch days
// and times, month, year and station texts; every other part is copied as
// it is. Entries are deflated at level 9. Export only; monthly.
//
// A tag is taken only outside formula elements (<f>) and only when it holds
// at most 20 letters, digits, '.' or '_': absolute references ($A$1) and
// other dollar signs stay as they are.
#include "formats/climat/climatBasic.h"

#include <cstdint>
#include <string>
#include <vector>

namespace formats {

class isoJournal : public monthlyFormat {
public:
    static constexpr const char* className = "formats::isoJournal";
    static constexpr const char* defaultTemplate = "./zmSysData/isobarsJournal.xlsx";
    static constexpr size_t maxTagLength = 20;

    static const fmtBasicInfo_t& staticBasicInfo();
    static std::unique_ptr<formatBase> factory();

    // The workbook goes to out only when the whole of it was made.
    bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) override;
    std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) override;
    const fmtBasicInfo_t& getBasicInfo() const override { return staticBasicInfo(); }

    // The value of one tag (the text between its dollar signs) for the month
    // being written; "TAG[<tag>]" for a tag that names nothing.
    std::string tagValue(const std::string& tag) const;
    // The XML part with its tags replaced.
    std::string replaceAllTags(const std::string& part) const;

    // The month the tags read; set by the writer for one write, or by a caller
    // that fills it itself (the tables sorted by time).
    void setMonth(const climatBasic* month);

private:
    std::vector<uint64_t> days925_; // positions in the month's sorted tables that reached 925 hPa
    std::vector<uint64_t> days200_; // ... 200 hPa
    const climatBasic* month_ = nullptr;
};

} // namespace formats
