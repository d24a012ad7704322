#include "utilities/sunFollowTable.h"

#include <cstddef>

namespace tables {

namespace {

kvBaseTypes::zmFieldDescriptorStruct angleColumn(size_t valueOffset, size_t flagOffset, const char* code,
                                                 const char* caption) {
    return kvBaseTypes::zmFieldDescriptorStruct(
        static_cast<int32_t>(valueOffset), static_cast<int32_t>(flagOffset), sizeof(double),
        kvBaseTypes::zmFieldDescriptorStruct::kindFloat, code, caption, 0);
}

} // namespace

#define KV_SUN_COLUMN(value, code, caption)                                                                  \
    angleColumn(offsetof(sunFollowTableRec_t, value), offsetof(sunFollowTableRec_t, value##Valid), code,     \
                caption)

sunFollowTable::sunFollowTable() {
    auto& d = rows_.descriptorList();
    d.push_back(KV_SUN_COLUMN(sunAz, "sunAz", "Sun azimuth"));
    d.push_back(KV_SUN_COLUMN(sunEl, "sunEl", "Sun elevation"));
    d.push_back(KV_SUN_COLUMN(locAz, "locAz", "Locator azimuth"));
    d.push_back(KV_SUN_COLUMN(locEl, "locEl", "Locator elevation"));
    d.push_back(KV_SUN_COLUMN(locAzShifted, "locAzS", "Locator azimuth shifted"));
    d.push_back(KV_SUN_COLUMN(locElShifted, "locElS", "Locator elevation shifted"));
}

#undef KV_SUN_COLUMN

void sunFollowTable::clear() {
    rows_.records().clear();
    ++changeCounter_;
}

void sunFollowTable::applyShifts(sunFollowTableRec_t& row) const {
    if (row.locAzValid) {
        row.locAzShifted = row.locAz + azimuthShift_;
        row.locAzShiftedValid = true;
    }
    if (row.locElValid) {
        row.locElShifted = row.locEl + elevationShift_;
        row.locElShiftedValid = true;
    }
}

void sunFollowTable::addRow(const sunFollowTableRec_t& row) {
    sunFollowTableRec_t copy = row;
    applyShifts(copy);
    rows_.records().push_back(copy);
    ++changeCounter_;
}

void sunFollowTable::setShifts(double azimuthShift, double elevationShift) {
    ++changeCounter_;
    azimuthShift_ = azimuthShift;
    elevationShift_ = elevationShift;
    for (auto& row : rows_.records())
        applyShifts(row);
}

} // namespace tables
