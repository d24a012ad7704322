#include "utilities/sunFollowTable.h"

#include <gtest/gtest.h>

#include <cstring>

using tables::sunFollowTable;
using tables::sunFollowTableRec_t;

namespace {

sunFollowTableRec_t locatorRow(double az, bool azValid, double el, bool elValid) {
    sunFollowTableRec_t r;
    r.locAz = az;
    r.locAzValid = azValid;
    r.locEl = el;
    r.locElValid = elValid;
    return r;
}

// Reads a double column of a row through its descriptor, as a table view does.
double columnValue(const sunFollowTable& t, size_t row, const char* code, bool* valid) {
    const auto* d = t.rows().findDescriptor(code);
    EXPECT_NE(d, nullptr) << code;
    const auto* bytes = static_cast<const uint8_t*>(t.rows().record(row));
    double v = 0;
    std::memcpy(&v, bytes + d->valueOffset, sizeof(v));
    *valid = bytes[d->flagOffset] != 0;
    return v;
}

} // namespace

TEST(SunFollowTable, StartsEmptyWithSixColumns) {
    const sunFollowTable t;
    EXPECT_EQ(t.changeCounter(), 0u);
    EXPECT_EQ(t.rows().size(), 0u);
    EXPECT_EQ(t.azimuthShift(), 0);
    const auto& d = t.rows().allDescriptors();
    ASSERT_EQ(d.size(), 6u);
    const char* codes[] = {"sunAz", "sunEl", "locAz", "locEl", "locAzS", "locElS"};
    const char* captions[] = {"Sun azimuth",       "Sun elevation",           "Locator azimuth",
                              "Locator elevation", "Locator azimuth shifted", "Locator elevation shifted"};
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i].code, codes[i]);
        EXPECT_EQ(d[i].caption, captions[i]);
        EXPECT_EQ(d[i].kind, kvBaseTypes::zmFieldDescriptorStruct::kindFloat);
        EXPECT_EQ(d[i].size, 8);
        EXPECT_EQ(d[i].flagOffset, d[i].valueOffset + 8); // flag right behind the value
        EXPECT_EQ(d[i].viewFlags, 0);
    }
    EXPECT_EQ(d[0].valueOffset, static_cast<int32_t>(offsetof(sunFollowTableRec_t, sunAz)));
}

TEST(SunFollowTable, SetShiftsRecomputesPresentAnglesOnly) {
    sunFollowTable t;
    t.addRow(locatorRow(100, true, 10, true));
    sunFollowTableRec_t noElevation = locatorRow(200, true, 0, false);
    noElevation.locElShifted = 77;
    noElevation.locElShiftedValid = true;
    t.addRow(noElevation);
    const uint32_t before = t.changeCounter();

    t.setShifts(1.5, -0.25);
    EXPECT_EQ(t.changeCounter(), before + 1);

    bool valid = false;
    EXPECT_DOUBLE_EQ(columnValue(t, 0, "locAzS", &valid), 101.5);
    EXPECT_TRUE(valid);
    EXPECT_DOUBLE_EQ(columnValue(t, 0, "locElS", &valid), 9.75);
    EXPECT_TRUE(valid);
    EXPECT_DOUBLE_EQ(columnValue(t, 1, "locAzS", &valid), 201.5);
    EXPECT_EQ(columnValue(t, 1, "locElS", &valid), 77); // caller's value kept
    EXPECT_TRUE(valid);
}

TEST(SunFollowTable, AddRowAppliesCurrentShifts) {
    sunFollowTable t;
    t.setShifts(2, 3);
    sunFollowTableRec_t r = locatorRow(50, true, 0, false);
    r.locAzShifted = -999; // ignored: the locator azimuth is present
    r.locElShifted = 5;
    r.locElShiftedValid = false;
    r.leadingMark = true;
    t.addRow(r);
    EXPECT_EQ(t.changeCounter(), 2u);
    const auto& row = t.rows().records().at(0);
    EXPECT_EQ(row.locAzShifted, 52);
    EXPECT_TRUE(row.locAzShiftedValid);
    EXPECT_EQ(row.locElShifted, 5);
    EXPECT_FALSE(row.locElShiftedValid);
    EXPECT_TRUE(row.leadingMark);
}

TEST(SunFollowTable, ClearAlwaysCounts) {
    sunFollowTable t;
    t.clear();
    EXPECT_EQ(t.changeCounter(), 1u);
    t.addRow({});
    t.clear();
    EXPECT_EQ(t.rows().size(), 0u);
    EXPECT_EQ(t.changeCounter(), 3u);
}
