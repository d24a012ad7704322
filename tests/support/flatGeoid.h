#pragma once
// A geoid grid of 2.5 minutes with no undulation, its rows from the pole down
// to a latitude: the heights of the processing chain are then the
// ellipsoid's. The file is sparse: only the framing of each row is written.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace kvTest {

inline void writeFlatGeoid(const std::filesystem::path& path, double downToLatitude) {
    constexpr uint32_t columns = 8640;
    constexpr uint32_t valueBytes = columns * 4;
    constexpr size_t rowBytes = valueBytes + 8;
    const auto rows = static_cast<size_t>((90.0 - downToLatitude) * 24.0) + 8;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const char framing[4] = {
        static_cast<char>(valueBytes & 0xFF), static_cast<char>((valueBytes >> 8) & 0xFF),
        static_cast<char>((valueBytes >> 16) & 0xFF), static_cast<char>(valueBytes >> 24)};
    for (size_t r = 0; r < rows; ++r) {
        out.seekp(static_cast<std::streamoff>(r * rowBytes));
        out.write(framing, 4);
        out.seekp(static_cast<std::streamoff>(r * rowBytes + 4 + valueBytes));
        out.write(framing, 4);
    }
}

} // namespace kvTest
