#pragma once
// Numeric helpers shared across modules: lenient text-to-number conversion,
// linear interpolation, the rounding rule of message values, CRC-32C, the
// Web-Mercator projection of the tile map and the program's version numbers.
#include <concepts>
#include <cstdint>
#include <string>

namespace kvUtils {

// ---- Text to number ---------------------------------------------------------
// Read as the C library reads in the C locale, whatever the process locale
// (numberText.h); def only when not a single character could be parsed (no
// range or trailing-text check). A null text gives def.

int32_t textToInt(const char* text, int32_t def, int base = 10); // clamped to the int32 range
int32_t textToInt(const std::string& text, int32_t def, int base = 10);
int64_t textToLLong(const char* text, int64_t def, int base = 10);
int64_t textToLLong(const std::string& text, int64_t def, int base = 10);
float textToFloat(const char* text, float def);
float textToFloat(const std::string& text, float def);
double textToDouble(const char* text, double def);
double textToDouble(const std::string& text, double def);

// ---- Interpolation ----------------------------------------------------------

// y at x on the line through (x0, y0) and (x1, y1), not clamped; the midpoint
// of y0 and y1 when x0 == x1.
double linearInterpolate(double x0, double x1, double y0, double y1, double x);

// The same over unsigned 64-bit abscissas (tick counts): differences are taken
// as unsigned, so x and x1 must not be below x0. Only exact uint64_t arguments
// select this form, so calls with plain integer literals stay unambiguous.
template <std::same_as<uint64_t> U> double linearInterpolate(U x0, U x1, double y0, double y1, U x) {
    if (x0 == x1)
        return 0.5 * (y0 + y1);
    return static_cast<double>(x - x0) / static_cast<double>(x1 - x0) * (y1 - y0) + y0;
}

// ---- Rounding ---------------------------------------------------------------

// Rounds |v| to one decimal first (halves away from zero), then to a whole
// number with halves to even: 2.45 .. 2.5499 count as 2.5 and give 2.
// Saturates at the int32 limits; NaN gives 0.
int32_t roundHalfEven(double v);
// The nearest whole number of v itself, exact halves to the even neighbour:
// one rounding, as a coded group needs it (996.5175 gives 997, 2.5 gives 2).
// Saturates at the int32 limits; NaN gives 0.
int32_t roundCoded(double v);

// ---- Checksum ---------------------------------------------------------------

// CRC-32C (Castagnoli, reflected 0x82F63B78). A first call passes 0; a
// continuation passes the previous result.
uint32_t crc32c(uint32_t previous, const void* data, uint32_t length);

// CRC-16/MODBUS (reflected 0xA001, no final XOR) from the caller's start
// value: frames, sonde packets and data file records pass 0xFFFF. By tables,
// eight bytes a step: the tuner's spectrum frames are checked on the thread
// that also hands the telemetry on. An empty block gives the start value back.
uint16_t crc16Modbus(const void* data, uint32_t length, uint32_t start);

// ---- Web-Mercator -----------------------------------------------------------

struct mapPoint_t {
    mapPoint_t() = default;
    mapPoint_t(double x, double y) : x(x), y(y) {}
    void clear() { x = y = 0.0; }

    double x = 0.0; // world pixels, or latitude in degrees where stated
    double y = 0.0; // world pixels, or longitude in degrees where stated
};

struct mercatorProjection_t {
    explicit mercatorProjection_t(int32_t tileSize);

    int32_t tileSize;
    double originX;
    double originY;
    double pixelsPerLonDegree;
    double pixelsPerLonRadian;
};

struct mapTilePos_t {
    int32_t tileX = 0;
    int32_t tileY = 0;
    double offsetX = 0.0;
    double offsetY = 0.0;
};

// Degrees to world pixels at zoom (scale 2^zoom). Latitudes beyond about
// +-89.19 degrees are clamped (sine +-0.9999).
mapPoint_t mercatorProject(const mercatorProjection_t& projection, double latitude, double longitude,
                           int zoom);

// World pixels at zoom to (latitude, longitude) in degrees.
mapPoint_t mercatorUnproject(const mercatorProjection_t& projection, const mapPoint_t& point, int zoom);

// The tile that holds a world pixel and the position inside it.
mapTilePos_t mercatorTileOf(const mercatorProjection_t& projection, const mapPoint_t& point);

// ---- Version ----------------------------------------------------------------
// The numbers of this build, from the project version.

int32_t softwareVersionMajor();
int32_t softwareVersionMinor();
int32_t softwareVersionBuild();

} // namespace kvUtils
