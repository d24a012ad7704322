#pragma once
// Rows collected while the locator follows the sun, pairing the computed sun
// position with the locator's own angles, to align the locator against the
// sun. Used from the GUI thread only; the table has no lock.
#include "utilities/describedVector.h"

#include <cstdint>

namespace tables {

struct sunFollowTableRec_t {
    bool leadingMark = false; // copied with the row; no column describes it
    double sunAz = 0;
    bool sunAzValid = false;
    double sunEl = 0;
    bool sunElValid = false;
    double locAz = 0;
    bool locAzValid = false;
    double locEl = 0;
    bool locElValid = false;
    double locAzShifted = 0;
    bool locAzShiftedValid = false;
    double locElShifted = 0;
    bool locElShiftedValid = false;
};

class sunFollowTable {
public:
    sunFollowTable();

    // Bumped by every change of the rows or shifts; a view redraws when the
    // value differs from the one it last drew.
    uint32_t changeCounter() const { return changeCounter_; }

    void clear();
    // Appends a copy; a present locator angle gives the shifted angle, an
    // absent one leaves the row's own shifted value as the caller set it.
    void addRow(const sunFollowTableRec_t& row);
    void setShifts(double azimuthShift, double elevationShift);

    double azimuthShift() const { return azimuthShift_; }
    double elevationShift() const { return elevationShift_; }

    const kvBaseTypes::descriptedStrVector<sunFollowTableRec_t>& rows() const { return rows_; }

private:
    void applyShifts(sunFollowTableRec_t& row) const;

    uint32_t changeCounter_ = 0;
    double azimuthShift_ = 0;
    double elevationShift_ = 0;
    kvBaseTypes::descriptedStrVector<sunFollowTableRec_t> rows_;
};

} // namespace tables
