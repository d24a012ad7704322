#include "utilities/numericUtils.h"

#include "utilities/numberText.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>

#ifndef KV_VERSION
#define KV_VERSION "0.0.0"
#endif

namespace kvUtils {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = 0.017453292519943295;

// Field index (0 major, 1 minor, 2 build) of a "major.minor.build" text.
constexpr int32_t versionField(std::string_view version, int index) {
    int32_t value = 0;
    int field = 0;
    for (const char c : version) {
        if (c == '.') {
            if (field == index)
                return value;
            ++field;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
        }
    }
    return field == index ? value : 0;
}

constexpr int32_t kVersionMajor = versionField(KV_VERSION, 0);
constexpr int32_t kVersionMinor = versionField(KV_VERSION, 1);
constexpr int32_t kVersionBuild = versionField(KV_VERSION, 2);

// Marks the executable's version for anyone searching the file. Written only
// when the clock stands before the epoch's first second, which never happens;
// the run-time test keeps the text in the binary.
const char kVersionMarker[] = "\r\nkvafver:" KV_VERSION "\n";
[[maybe_unused]] const bool kVersionMarkerWritten = [] {
    if (std::time(nullptr) < 1) {
        std::fputs(kVersionMarker, stdout);
        return true;
    }
    return false;
}();

// 2^zoom; well defined for any zoom, unlike a shift.
double zoomScale(int zoom) {
    return std::ldexp(1.0, zoom);
}

int32_t toInt32Saturated(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

} // namespace

int32_t textToInt(const char* text, int32_t def, int base) {
    if (!text)
        return def;
    const std::optional<int64_t> v = parseInteger(text, base);
    if (!v)
        return def;
    if (*v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (*v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(*v);
}

int32_t textToInt(const std::string& text, int32_t def, int base) {
    return textToInt(text.c_str(), def, base);
}

int64_t textToLLong(const char* text, int64_t def, int base) {
    return text ? parseInteger(text, base).value_or(def) : def;
}

int64_t textToLLong(const std::string& text, int64_t def, int base) {
    return textToLLong(text.c_str(), def, base);
}

float textToFloat(const char* text, float def) {
    return text ? parseFloat(text).value_or(def) : def;
}

float textToFloat(const std::string& text, float def) {
    return textToFloat(text.c_str(), def);
}

double textToDouble(const char* text, double def) {
    return text ? parseDouble(text).value_or(def) : def;
}

double textToDouble(const std::string& text, double def) {
    return textToDouble(text.c_str(), def);
}

double linearInterpolate(double x0, double x1, double y0, double y1, double x) {
    if (x0 == x1)
        return 0.5 * (y0 + y1);
    return (x - x0) / (x1 - x0) * (y1 - y0) + y0;
}

int32_t roundHalfEven(double v) {
    if (std::isnan(v))
        return 0;
    const int sign = v < 0 ? -1 : (v > 0 ? 1 : 0);
    const double a = std::round(std::fabs(v) * 10.0) / 10.0;
    double magnitude;
    if (a >= 4503599627370496.0) { // 2^52: already whole
        magnitude = a;
    } else {
        const double f = std::floor(a);
        if (std::fabs(f - a) == 0.5)
            magnitude = std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
        else
            magnitude = std::round(a);
    }
    return toInt32Saturated(sign * magnitude);
}

int32_t roundCoded(double v) {
    if (std::isnan(v))
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    return toInt32Saturated(std::nearbyint(v));
}

uint32_t crc32c(uint32_t previous, const void* data, uint32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = ~previous;
    if (!bytes)
        length = 0;
    for (uint32_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
    }
    return ~crc;
}

namespace {

// Table k holds a byte's share of the CRC after k further bytes, so eight
// bytes take eight lookups that do not wait on each other.
struct modbusTables_t {
    uint16_t t[8][256] = {};
};

constexpr modbusTables_t makeModbusTables() {
    modbusTables_t m;
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        m.t[0][b] = static_cast<uint16_t>(crc);
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t b = 0; b < 256; ++b)
            m.t[k][b] = static_cast<uint16_t>((m.t[k - 1][b] >> 8) ^ m.t[0][m.t[k - 1][b] & 0xFFu]);
    return m;
}

constexpr modbusTables_t modbusTables = makeModbusTables();

} // namespace

uint16_t crc16Modbus(const void* data, uint32_t length, uint32_t start) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto& t = modbusTables.t;
    uint32_t crc = start & 0xFFFFu;
    if (!bytes)
        length = 0;
    for (; length >= 8; bytes += 8, length -= 8) {
        const uint32_t head = (uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8) ^ crc;
        crc = uint32_t(t[7][head & 0xFFu]) ^ t[6][head >> 8] ^ t[5][bytes[2]] ^ t[4][bytes[3]] ^ t[3][bytes[4]] ^
              t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; length > 0; ++bytes, --length)
        crc = (crc >> 8) ^ t[0][(crc ^ *bytes) & 0xFFu];
    return static_cast<uint16_t>(crc);
}

mercatorProjection_t::mercatorProjection_t(int32_t tileSize)
    : tileSize(tileSize), originX(0.5 * tileSize), originY(0.5 * tileSize),
      pixelsPerLonDegree(tileSize / 360.0), pixelsPerLonRadian(tileSize / (2.0 * kPi)) {}

mapPoint_t mercatorProject(const mercatorProjection_t& projection, double latitude, double longitude,
                           int zoom) {
    const double scale = zoomScale(zoom);
    const double x = (projection.originX + longitude * projection.pixelsPerLonDegree) * scale;
    const double s = std::sin(latitude * kDegToRad);
    double q;
    if (s < -0.9999)
        q = (1.0 - 0.9999) / (1.0 + 0.9999);
    else if (s > 0.9999)
        q = (1.0 + 0.9999) / (1.0 - 0.9999);
    else
        q = (1.0 + s) / (1.0 - s);
    const double y = (0.5 - std::log(q) / (4.0 * kPi)) * projection.tileSize * scale;
    return {x, y};
}

mapPoint_t mercatorUnproject(const mercatorProjection_t& projection, const mapPoint_t& point, int zoom) {
    const double scale = zoomScale(zoom);
    const double longitude = (point.x / scale - projection.originX) / projection.pixelsPerLonDegree;
    const double latitude =
        (2.0 * std::atan(std::exp((point.y / scale - projection.originY) / -projection.pixelsPerLonRadian)) -
         kPi / 2.0) /
        kDegToRad;
    return {latitude, longitude};
}

mapTilePos_t mercatorTileOf(const mercatorProjection_t& projection, const mapPoint_t& point) {
    mapTilePos_t pos;
    // A projection without tiles has no tile to name.
    if (projection.tileSize <= 0)
        return pos;
    pos.tileX = toInt32Saturated(point.x) / projection.tileSize;
    pos.tileY = toInt32Saturated(point.y) / projection.tileSize;
    pos.offsetX = std::fmod(point.x, projection.tileSize);
    pos.offsetY = std::fmod(point.y, projection.tileSize);
    return pos;
}

int32_t softwareVersionMajor() {
    return kVersionMajor;
}
int32_t softwareVersionMinor() {
    return kVersionMinor;
}
int32_t softwareVersionBuild() {
    return kVersionBuild;
}

} // namespace kvUtils
