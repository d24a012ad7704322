#pragma once
// The maximum-wind levels of the prepared table as FM 35 and BUFR report
// them: two lists split at 100 hPa, ordered by speed (FM 35) or height
// (BUFR), each entry with the wind shear in the kilometre below and above.
#include "utilities/validatableValue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats {

namespace tae3 {
class tae3Table;
}

struct fmtMaxWindItem_t {
    uint64_t levelIndex = 0;                          // into the table's levels
    kvBaseTypes::validatableValue<double> shearBelow; // m/s over the kilometre below
    kvBaseTypes::validatableValue<double> shearAbove; // and above
    uint64_t nearestRecord = 0; // the record whose calculated pressure is nearest the level's
    bool first = false;         // headed the list in speed order
    bool isMaxWind = false;     // a maximum wind proper (not only a wind maximum)
};

class fmtMaxWindList_t {
public:
    explicit fmtMaxWindList_t(const tae3::tae3Table& table) : table_(&table) {}

    std::vector<fmtMaxWindItem_t> items;
    // The first entry is the last level of the sounding (FM 35 writes 66 for it).
    bool topMark = false;

    // FM 35: strongest first (speeds rounded to whole m/s, then the lower
    // first), and only maximum winds proper move forward; BUFR: by height,
    // lowest first; other kinds keep the order. Then the top mark is set anew.
    void sort(uint32_t kind);
    size_t countMaxMarked() const;
    const tae3::tae3Table& table() const { return *table_; }

private:
    const tae3::tae3Table* table_;
};

} // namespace formats
