// Builds the geoid grid file the program reads ("egm2.5.dat", 2.5 arc-minute
// rows from the North Pole southwards) from a global GTX geoid grid, by
// bilinear resampling.
//
// Usage: egmGridBuilder <input.gtx> <output egm2.5.dat>
#include "geoMath/egmCorrectorInterpolator.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr float outputStepMinutes = 2.5f;
constexpr size_t gtxHeaderSize = 40;

uint64_t readBE(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

double beDouble(const unsigned char* p) {
    const uint64_t raw = readBE(p, 8);
    double v;
    std::memcpy(&v, &raw, 8);
    return v;
}

int32_t beInt32(const unsigned char* p) {
    const uint32_t raw = static_cast<uint32_t>(readBE(p, 4));
    int32_t v;
    std::memcpy(&v, &raw, 4);
    return v;
}

float beFloat(const unsigned char* p) {
    const uint32_t raw = static_cast<uint32_t>(readBE(p, 4));
    float v;
    std::memcpy(&v, &raw, 4);
    return v;
}

struct gtxGrid {
    double lat0 = 0, lon0 = 0, dlat = 0, dlon = 0;
    int rows = 0, columns = 0;
    int circleColumns = 0;     // columns in 360 degrees
    std::vector<float> values; // from the south-west corner, row by row northwards

    float at(int row, int column) const {
        return values[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)];
    }

    // Bilinear value; longitudes wrap around the circle.
    float sample(double lat, double lon) const {
        double y = (lat - lat0) / dlat;
        if (y < 0)
            y = 0;
        if (y > rows - 1)
            y = rows - 1;
        double dl = std::fmod(lon - lon0, 360.0);
        if (dl < 0)
            dl += 360.0;
        const double x = dl / dlon;
        int c0 = static_cast<int>(std::floor(x));
        const double fx = x - c0;
        c0 %= circleColumns;
        const int c1 = (c0 + 1) % circleColumns;
        int r0 = static_cast<int>(std::floor(y));
        if (r0 >= rows - 1)
            r0 = rows > 1 ? rows - 2 : 0;
        const double fy = y - r0;
        const int r1 = rows > 1 ? r0 + 1 : r0;
        const double south = at(r0, c0) * (1 - fx) + at(r0, c1) * fx;
        const double north = at(r1, c0) * (1 - fx) + at(r1, c1) * fx;
        return static_cast<float>(south * (1 - fy) + north * fy);
    }
};

bool loadGtx(const std::string& path, gtxGrid& grid, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    unsigned char header[gtxHeaderSize];
    if (size < static_cast<std::streamoff>(gtxHeaderSize) ||
        !in.read(reinterpret_cast<char*>(header), gtxHeaderSize)) {
        error = path + ": truncated header (" + std::to_string(size < 0 ? 0 : size) + " bytes, need " +
                std::to_string(gtxHeaderSize) + ")";
        return false;
    }
    grid.lat0 = beDouble(header);
    grid.lon0 = beDouble(header + 8);
    grid.dlat = beDouble(header + 16);
    grid.dlon = beDouble(header + 24);
    grid.rows = beInt32(header + 32);
    grid.columns = beInt32(header + 36);

    if (!std::isfinite(grid.lat0) || !std::isfinite(grid.lon0) || !(grid.dlat > 0) || !(grid.dlon > 0) ||
        !std::isfinite(grid.dlat) || !std::isfinite(grid.dlon) || grid.rows < 2 || grid.columns < 2) {
        error = path + ": invalid header (rows " + std::to_string(grid.rows) + ", columns " +
                std::to_string(grid.columns) + ")";
        return false;
    }
    const double expected =
        static_cast<double>(gtxHeaderSize) + 4.0 * static_cast<double>(grid.rows) * grid.columns;
    if (expected != static_cast<double>(size)) {
        error = path + ": header declares " + std::to_string(grid.rows) + " x " +
                std::to_string(grid.columns) + " values (" +
                std::to_string(static_cast<long long>(expected)) + " bytes) but the file has " +
                std::to_string(size) + " bytes";
        return false;
    }
    const double circle = 360.0 / grid.dlon;
    grid.circleColumns = static_cast<int>(std::lround(circle));
    const double top = grid.lat0 + (grid.rows - 1) * grid.dlat;
    const double tolerance = 1e-6;
    if (std::fabs(circle - grid.circleColumns) > 1e-6 || grid.columns < grid.circleColumns ||
        grid.lat0 > -90.0 + tolerance || top < 90.0 - tolerance) {
        error = path + ": the grid does not cover the whole globe";
        return false;
    }

    const size_t count = static_cast<size_t>(grid.rows) * static_cast<size_t>(grid.columns);
    std::vector<unsigned char> raw(count * 4);
    if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) {
        error = path + ": read failed";
        return false;
    }
    grid.values.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const float v = beFloat(&raw[i * 4]);
        if (!std::isfinite(v)) {
            error = path + ": value " + std::to_string(i) + " is not a number";
            return false;
        }
        grid.values[i] = v;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "egmGridBuilder")
                  << " <input.gtx> <output egm2.5.dat>\n";
        return 2;
    }
    gtxGrid grid;
    std::string error;
    if (!loadGtx(argv[1], grid, error)) {
        std::cerr << "egmGridBuilder: " << error << "\n";
        return 1;
    }
    const auto sampler = [&grid](double lat, double lon) { return grid.sample(lat, lon); };
    if (!egm2008::writeGridFile(argv[2], outputStepMinutes, sampler, error)) {
        std::cerr << "egmGridBuilder: " << error << "\n";
        return 1;
    }
    std::cout << "egmGridBuilder: wrote " << argv[2] << "\n";
    return 0;
}
