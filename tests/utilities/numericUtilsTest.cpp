/*
 * Checks the number helpers of kvUtils: text parsing with a fallback value, linear interpolation,
 * rounding to int32_t, two CRCs, a Mercator map projection and the version numbers. Expected
 * results are mostly literal values, but the Modbus checksum is also compared with a bit-by-bit
 * calculation, and the version with the text of CMakeLists.txt. The parsing checks sit in two
 * plain functions, so that the ordinary tests and the locale test at the end run the same cases.
 * Each test builds its own data and needs no other test to run first.
 */
#include "utilities/numericUtils.h"

#include "support/commaLocales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <vector>

using namespace kvUtils;

// The default handed in is 7, a number that no text in the table spells, so a result of 7 can only
// mean that nothing was parsed. Too large a number is different: it stops at the int32_t limit and
// does not fall back to the default.
static void checkTextToInt() {
    struct {
        const char* text;
        int base;
        int32_t expected;
    } cases[] = {
        {"12abc", 10, 12},
        {"abc", 10, 7},
        {"", 10, 7},
        {" -5", 10, -5},
        {"0x1F", 16, 31},
        {"99999999999", 10, std::numeric_limits<int32_t>::max()},
        {"-99999999999", 10, std::numeric_limits<int32_t>::min()},
        {"12", 1, 7}, // an unknown base parses nothing
        {"12", 37, 7},
    };
    // The pointer and the std::string overload must agree on every row.
    for (const auto& c : cases) {
        EXPECT_EQ(textToInt(c.text, 7, c.base), c.expected) << c.text;
        EXPECT_EQ(textToInt(std::string(c.text), 7, c.base), c.expected) << c.text;
    }
    // A null text gives the default, as an empty one does. The cast pins the call to the pointer
    // overload.
    EXPECT_EQ(textToInt(static_cast<const char*>(nullptr), 7), 7);
}

TEST(NumericUtilsText, TextToInt) {
    checkTextToInt();
}

static void checkWideAndFloatingForms() {
    // This number does not fit in 32 bits, so narrowing anywhere on the way would show.
    EXPECT_EQ(textToLLong("9000000000000", -1), 9000000000000LL);
    // Hexadecimal digits need no 0x prefix when the base is given: 15 * 16 + 15 = 255.
    EXPECT_EQ(textToLLong(std::string("ff"), -1, 16), 255);
    EXPECT_EQ(textToLLong("z", -1), -1);
    EXPECT_EQ(textToLLong("5", -1, -2), -1);
    EXPECT_FLOAT_EQ(textToFloat("1.5x", 0.f), 1.5f);
    EXPECT_FLOAT_EQ(textToFloat("", 2.f), 2.f);
    EXPECT_DOUBLE_EQ(textToDouble(" 2.5e3", 0.0), 2500.0);
    // A sign without digits is not a number, so the default comes back.
    EXPECT_DOUBLE_EQ(textToDouble(std::string("-"), 4.0), 4.0);
    EXPECT_DOUBLE_EQ(textToDouble("0", 4.0), 0.0); // a parsed zero is not the default
}

TEST(NumericUtilsText, WideAndFloatingForms) {
    checkWideAndFloatingForms();
}

TEST(NumericUtilsInterpolate, Doubles) {
    // A quarter of the way from 0 to 10 gives a quarter of the way from 100 to 200.
    EXPECT_DOUBLE_EQ(linearInterpolate(0, 10, 100, 200, 2.5), 125.0);
    EXPECT_DOUBLE_EQ(linearInterpolate(5, 5, 1, 3, 9), 2.0);   // equal abscissas: midpoint
    EXPECT_DOUBLE_EQ(linearInterpolate(0, 10, 0, 1, 20), 2.0); // no clamping
    // The abscissas may descend: (2.5 - 10) / (0 - 10) = 0.75.
    EXPECT_DOUBLE_EQ(linearInterpolate(10, 0, 0, 1, 2.5), 0.75);
}

TEST(NumericUtilsInterpolate, UnsignedTicks) {
    // Large tick counts keep their precision because only differences are converted.
    const uint64_t t0 = 0xFFFFFFFF00000000ull;
    // Doubles of this size lie 2048 apart, so t0, t0 + 250 and t0 + 1000 would all convert to the
    // same number and the interval would vanish. Taken as differences they give 1 + 250 / 1000.
    EXPECT_DOUBLE_EQ(linearInterpolate(t0, t0 + 1000, 1.0, 2.0, t0 + 250), 1.25);
    EXPECT_DOUBLE_EQ(linearInterpolate(t0, t0, 1.0, 2.0, t0 + 7), 1.5);
}

TEST(NumericUtilsRound, HalfEvenAfterOneDecimal) {
    // Exact halves go to the even neighbour on both sides of zero, and values beyond int32_t stop
    // at its limits.
    const std::pair<double, int32_t> cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {0.5, 0},
        {2.46, 2},
        {2.55, 3},
        {2.44, 2},
        {-3.6, -4},
        {2.449, 2},
        {1.5, 2},
        {0.0, 0},
        {-0.4, 0},
        {7.0, 7},
        {1e12, std::numeric_limits<int32_t>::max()},
        {-1e12, std::numeric_limits<int32_t>::min()},
    };
    for (const auto& [v, r] : cases)
        EXPECT_EQ(roundHalfEven(v), r) << v;
    // Converting NaN to an integer is undefined in C++, so it needs a defined result of its own,
    // which is 0.
    EXPECT_EQ(roundHalfEven(std::nan("")), 0);
}

// The coded groups' rounding: once from the full value, exact halves to even.
TEST(NumericUtilsRound, CodedRoundsOnce) {
    // Rows such as 996.5175 and 2.54 tell one rounding from two: cut to one decimal first, they
    // would become the exact halves 996.5 and 2.5 and go to the even 996 and 2, not to 997 and 3.
    const std::pair<double, int32_t> cases[] = {
        {996.5175, 997}, {996.4999, 996}, {1000.5, 1000}, {999.5, 1000},
        {2.54, 3},       {2.5, 2},        {3.5, 4},       {-2.5, -2},
        {-2.54, -3},     {0.49, 0},       {7.0, 7},       {1e12, std::numeric_limits<int32_t>::max()},
    };
    for (const auto& [v, r] : cases)
        EXPECT_EQ(roundCoded(v), r) << v;
    EXPECT_EQ(roundCoded(std::nan("")), 0);
}

TEST(NumericUtilsCrc, CheckValueAndContinuation) {
    const char* digits = "123456789";
    EXPECT_EQ(crc32c(0, digits, 9), 0xE3069283u);
    // The checksum of the first part is the start value for the second. Splits 0 and 9 make one
    // part empty, which must leave the running value as it is.
    for (uint32_t split = 0; split <= 9; ++split)
        EXPECT_EQ(crc32c(crc32c(0, digits, split), digits + split, 9 - split), 0xE3069283u) << split;
    EXPECT_EQ(crc32c(0, nullptr, 0), 0u);
    // 32 zero bytes: a second published check value.
    const uint8_t zeros[32] = {};
    // Zero bytes would leave a register that starts at plain zero unchanged, so this value also
    // proves that the start value is inverted inside.
    EXPECT_EQ(crc32c(0, zeros, 32), 0x8A9136AAu);
}

TEST(NumericUtilsCrc, Modbus) {
    const char* digits = "123456789";
    EXPECT_EQ(crc16Modbus(digits, 9, 0xFFFF), 0x4B37);
    EXPECT_EQ(crc16Modbus(digits, 0, 0xFFFF), 0xFFFF);
    // Null data returns the start value even when the length is not zero.
    EXPECT_EQ(crc16Modbus(nullptr, 5, 0x1234), 0x1234);
    for (uint32_t split = 0; split <= 9; ++split)
        EXPECT_EQ(crc16Modbus(digits + split, 9 - split, crc16Modbus(digits, split, 0xFFFF)), 0x4B37) << split;
    // A MODBUS RTU read request as it goes on the wire: the checksum follows low byte first.
    uint8_t frame[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    const uint16_t crc = crc16Modbus(frame, 6, 0xFFFF);
    EXPECT_EQ(crc, 0x0A84);
    // The checksum 0x0A84 goes into the frame as 0x84, then 0x0A. Only in this order does the
    // checksum over all eight bytes come to 0.
    frame[6] = static_cast<uint8_t>(crc & 0xFF);
    frame[7] = static_cast<uint8_t>(crc >> 8);
    EXPECT_EQ(crc16Modbus(frame, 8, 0xFFFF), 0) << "residue over block and appended checksum";
}

// The tables take eight bytes a step and the rest one by one: every length
// and start value gives what the polynomial gives bit by bit.
TEST(NumericUtilsCrc, ModbusByTablesEqualsBitByBit) {
    // The reference works from the lowest bit up with the reflected polynomial 0xA001. The start
    // values fit in 16 bits and shifting right never widens them, so the final cast loses nothing.
    const auto bitByBit = [](const uint8_t* bytes, size_t length, uint32_t crc) {
        for (size_t i = 0; i < length; ++i) {
            crc ^= bytes[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        }
        return static_cast<uint16_t>(crc);
    };
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(5);
    std::vector<uint8_t> bytes(1312);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    // Lengths 0 to 40 meet every remainder of a division by eight, with and without full steps
    // before it.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 40; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {970, 1311, 1312});
    for (const size_t n : lengths)
        for (const uint32_t start : {0xFFFFu, 0x0000u, 0x1D0Fu, 0xA5C3u}) {
            const size_t offset = n % 3; // not only from an aligned start
            // The offset must not push the range past the end: for n = 1312 it is 1, so 1311 bytes
            // are taken.
            const size_t length = std::min(n, bytes.size() - offset);
            ASSERT_EQ(crc16Modbus(bytes.data() + offset, uint32_t(length), start),
                      bitByBit(bytes.data() + offset, length, start))
                << n << " bytes from " << start;
        }
}

TEST(NumericUtilsMercator, ProjectAtZoomZero) {
    const mercatorProjection_t proj(256);
    EXPECT_DOUBLE_EQ(proj.originX, 128.0);
    EXPECT_DOUBLE_EQ(proj.pixelsPerLonDegree, 256.0 / 360.0);

    const mapPoint_t centre = mercatorProject(proj, 0, 0, 0);
    EXPECT_DOUBLE_EQ(centre.x, 128.0);
    EXPECT_DOUBLE_EQ(centre.y, 128.0);
    EXPECT_DOUBLE_EQ(mercatorProject(proj, 0, 180, 0).x, 256.0);
    // Without the clamp the logarithm would be infinite at the pole. With it, y is 128 - 0.5 *
    // ln(1.9999 / 0.0001) * 256 / (2 * pi), about 128 - 201.75.
    EXPECT_NEAR(mercatorProject(proj, 90, 0, 0).y, -73.75, 0.01); // clamped at sine 0.9999
    EXPECT_NEAR(mercatorProject(proj, -90, 0, 0).y, 256 + 73.75, 0.01);
    EXPECT_NEAR(mercatorProject(proj, 85, 0, 0).y, 0.42, 0.01);

    const mapPoint_t back = mercatorUnproject(proj, {128, 128}, 0);
    EXPECT_NEAR(back.x, 0.0, 1e-12);
    EXPECT_NEAR(back.y, 0.0, 1e-12);
}

TEST(NumericUtilsMercator, RoundTripAndZoomScale) {
    const mercatorProjection_t proj(256);
    for (int zoom : {0, 5, 18}) {
        const mapPoint_t p = mercatorProject(proj, 55.75, 37.62, zoom);
        const mapPoint_t ll = mercatorUnproject(proj, p, zoom);
        // An unprojected point carries the latitude in x and the longitude in y.
        EXPECT_NEAR(ll.x, 55.75, 1e-9) << zoom;
        EXPECT_NEAR(ll.y, 37.62, 1e-9) << zoom;
    }
    const mapPoint_t z0 = mercatorProject(proj, 10, 20, 0);
    const mapPoint_t z3 = mercatorProject(proj, 10, 20, 3);
    // Each zoom level doubles the map, so three levels scale by 8.
    EXPECT_DOUBLE_EQ(z3.x, 8 * z0.x);
    EXPECT_DOUBLE_EQ(z3.y, 8 * z0.y);
}

TEST(NumericUtilsMercator, TileOf) {
    const mercatorProjection_t proj(256);
    // 300.5 = 1 * 256 + 44.5, which gives tile 1 and offset 44.5.
    const mapTilePos_t t = mercatorTileOf(proj, {300.5, 20});
    EXPECT_EQ(t.tileX, 1);
    EXPECT_EQ(t.tileY, 0);
    EXPECT_DOUBLE_EQ(t.offsetX, 44.5);
    EXPECT_DOUBLE_EQ(t.offsetY, 20.0);

    // A projection without a tile size must not divide by zero.
    const mapTilePos_t none = mercatorTileOf(mercatorProjection_t(0), {300.5, 20});
    EXPECT_EQ(none.tileX, 0);
    mapPoint_t p(3, 4);
    p.clear();
    EXPECT_EQ(p.x + p.y, 0.0);
}

TEST(NumericUtilsVersion, NumbersComeFromTheProjectVersion) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    // The match results point into this string, so it must be a named variable that outlives them.
    const std::string s = text.str();
    // A failed match must end the test here, because std::stoi throws on the empty groups it would
    // leave. An unreadable file ends here too, as its text is empty.
    ASSERT_TRUE(std::regex_search(s, m, std::regex(R"(project\(\w+ VERSION (\d+)\.(\d+)\.(\d+))")));
    EXPECT_EQ(softwareVersionMajor(), std::stoi(m[1]));
    EXPECT_EQ(softwareVersionMinor(), std::stoi(m[2]));
    EXPECT_EQ(softwareVersionBuild(), std::stoi(m[3]));
}

// The GUI toolkit switches the process to the user's locale; the number texts
// above stay the same under it.
class NumericUtilsTextLocale : public kvTest::commaLocaleTest {};
KV_INSTANTIATE_COMMA_LOCALES(NumericUtilsTextLocale);

// Under a locale with a decimal comma, a parser that follows the process locale would stop at the
// point and read "1.5x" as 1.
TEST_P(NumericUtilsTextLocale, NumberTextsIgnoreTheProcessLocale) {
    checkTextToInt();
    checkWideAndFloatingForms();
}
