#pragma once
// Geoid undulation (height of the geoid above the WGS-84 ellipsoid) from a
// global grid file. The constructor maps the file (or, where the file's byte
// order is not the machine's, reads it whole), so lookups are O(1), allocate
// nothing and need no lock: one object may be shared by all sessions' threads.
// Only the rows a station looks up are ever paged in.
//
// Grid file, step s arc minutes, no header: rows from the North Pole (row 0)
// to the South Pole (row trunc(10800 / s)), each row a 4-byte framing field,
// trunc(21600 / s) little-endian float32 values in metres starting at
// longitude 0 and going east, and a closing 4-byte framing field.
#include "platform/mappedFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace egm2008 {

class correctorInterpolator {
public:
    // Never throws: a missing or unreadable file leaves an empty grid and
    // every lookup returns false.
    correctorInterpolator(const std::string& path, float stepMinutes);

    // value = undulation N in metres; false (value 0) when the grid row of
    // the latitude is not available.
    bool calcValue(float lat, float lon, float& value) const;

    float gridStep() const { return gridStep_; } // degrees
    int columns() const { return columns_; }
    int rowLength() const { return rowLength_; }
    int lastRowIndex() const { return lastRowIndex_; }
    int rowsLoaded() const { return rowsLoaded_; } // complete rows read from the file

private:
    const float* getRow(int row) const; // null when the row is not loaded
    void load(const std::string& path);
    void warnShortFile(size_t rows, size_t maxRows) const;

    float gridStep_;
    int columns_;
    int rowLength_;
    int lastRowIndex_;
    int rowsLoaded_ = 0;
    platform::mappedFile mapping_;
    std::vector<float> grid_;     // the rows read into memory when the file is not mapped
    const float* rows_ = nullptr; // rowsLoaded_ rows of rowLength_ values, framing included
};

// Geometry of a grid with the given step, as the reader computes it.
struct gridGeometry_t {
    float gridStep;   // degrees
    int columns;      // values per row
    int rowLength;    // columns + 2 framing fields
    int lastRowIndex; // rows - 1
};
gridGeometry_t gridGeometry(float stepMinutes);

// Undulation in metres at a latitude and longitude in degrees (longitude in [0, 360)).
using undulationSampler = std::function<float(double lat, double lon)>;

// Writes a grid file readable by correctorInterpolator, sampling every node.
// The data go to a temporary file next to path that is renamed over path
// only when complete. False with a reason in error on any failure.
bool writeGridFile(const std::string& path, float stepMinutes, const undulationSampler& sampler,
                   std::string& error);

} // namespace egm2008
