#pragma once
// Geoid undulation (height of the geoid above the WGS-84 ellipsoid) from a
// global grid file. Rows are read from the file when first looked up and kept,
// so start-up reads nothing, memory holds only the rows a station needs, and
// a lookup of rows already read is O(1), allocates nothing and takes no lock:
// one object may be shared by all sessions' threads.
//
// Grid file, step s arc minutes, no header: rows from the North Pole (row 0)
// to the South Pole (row trunc(10800 / s)), each row a 4-byte framing field,
// trunc(21600 / s) little-endian float32 values in metres starting at
// longitude 0 and going east, and a closing 4-byte framing field. Both framing
// fields hold the byte count of the values (little-endian); a file whose rows
// say otherwise is of another grid and gives no value.
#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace egm2008 {

class correctorInterpolator {
public:
    // Never throws: a missing or unreadable file leaves an empty grid and
    // every lookup returns false.
    correctorInterpolator(const std::string& path, float stepMinutes);
    ~correctorInterpolator();
    correctorInterpolator(const correctorInterpolator&) = delete;
    correctorInterpolator& operator=(const correctorInterpolator&) = delete;

    // value = undulation N in metres; false (value 0) when the grid row of
    // the latitude is not available.
    bool calcValue(float lat, float lon, float& value) const;
    // A WGS-84 (ellipsoid) height above mean sea level: less the undulation,
    // or as it is where the grid gives none.
    double seaLevelHeight(double wgs84, double lat, double lon) const;

    float gridStep() const { return gridStep_; } // degrees
    int columns() const { return columns_; }
    int rowLength() const { return rowLength_; }
    int lastRowIndex() const { return lastRowIndex_; }
    int rowsLoaded() const { return rowsLoaded_; } // complete rows the file holds

private:
    const float* getRow(int row) const; // null when the file lacks the row or it cannot be read
    void open(const std::string& path);

    float gridStep_;
    int columns_;
    int rowLength_;
    int lastRowIndex_;
    int rowsLoaded_ = 0;
    std::string path_;
    mutable std::mutex loadMutex_; // guards file_ and rowStore_
    mutable std::ifstream file_;
    // Per row: its values once read (rowLength_ values, framing included), else null.
    std::unique_ptr<std::atomic<const float*>[]> rowPtrs_;
    mutable std::vector<std::unique_ptr<float[]>> rowStore_;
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
