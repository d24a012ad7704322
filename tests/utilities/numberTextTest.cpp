/*
 * Checks that number formatting and parsing give the C library's results for the C locale,
 * whatever locale the process uses. The check functions hold the work, comparing each helper with
 * fixed texts and mostly also with printf or the strto functions as a reference. They are separate
 * from the tests so that they can run twice: once each in the plain tests, and together through
 * checkAll in the test that is repeated under other locales.
 */
#include "utilities/numberText.h"

#include "support/commaLocales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <string>
#include <vector>

using namespace kvUtils;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

locale_t cLocale() {
    // Created once on first use and kept until the program ends, so it is never freed while a
    // check might use it.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The C library in the C locale, on this thread only: the reference the
// helper must match byte for byte, whatever the process locale.
std::string printfC(double value, int decimals) {
    // Unlike setlocale, uselocale changes just the calling thread. The previous locale must be put
    // back before returning, or the helpers would be tested in the C locale and the locale test
    // would prove nothing.
    const locale_t previous = uselocale(cLocale());
    // The longest text is the largest negative double with 60 decimals: sign, 309 digits, point
    // and 60 more, 371 characters in all.
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    uselocale(previous);
    return buffer;
}

// Plain == calls 0.0 and -0.0 equal and NaN unequal to itself. Here the sign of zero counts, and
// any NaN matches any other.
bool sameDouble(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : (a == b && std::signbit(a) == std::signbit(b));
}

// Mixes exact ties such as 2.5 and 3.5, values like 2.675 that have no exact binary form, both
// zeros, the smallest and largest magnitudes, infinities and NaN of both signs.
const double fixedValues[] = {0.0,     -0.0,    12.5,   2.675,   0.05,     -0.04,   1e-7,    123456.789,
                              1.0 / 3, 2.5,     3.5,    -2.5,    1e15,     1e22,    1e300,   -1.7976931348623157e308,
                              5e-324,  kInf,     -kInf,   kNan,     -kNan,     0.1,     999.9999995};

void checkFixed() {
    for (double v : fixedValues)
        for (int decimals : {0, 1, 2, 6, 9, 17, 60})
            EXPECT_EQ(fixedText(v, decimals), printfC(v, decimals)) << v << " with " << decimals;
    // Ties go to the even digit, so 12.5 without decimals is "12". A value rounded to zero keeps
    // its sign, and a negative count of decimals works like 0.
    const std::pair<std::pair<double, int>, const char*> golden[] = {
        {{12.5, 1}, "12.5"}, {{12.5, 0}, "12"},   {{-0.04, 1}, "-0.0"}, {{-0.0, 2}, "-0.00"},
        {{kNan, 3}, "nan"},   {{-kNan, 3}, "-nan"}, {{-kInf, 1}, "-inf"},  {{2.5, -3}, "2"},
        {{1.5, 6}, "1.500000"},
    };
    for (const auto& [in, text] : golden)
        EXPECT_EQ(fixedText(in.first, in.second), text) << in.first << " with " << in.second;
    // One leading digit and 300 more: the result is written out in full and not cut to a fixed
    // buffer.
    EXPECT_EQ(fixedText(1e300, 0).size(), 301u);
}

void checkGeneral() {
    for (double v : fixedValues)
        for (int significant : {1, 2, 6, 17}) {
            // The reference needs the C locale as in printfC, and the helper is called after the
            // previous one is back.
            const locale_t previous = uselocale(cLocale());
            char reference[400];
            std::snprintf(reference, sizeof reference, "%.*g", significant, v);
            uselocale(previous);
            EXPECT_EQ(generalText(v, significant), reference) << v << " with " << significant;
        }
    // Without a second argument six significant digits apply: 1.23456789 is rounded to 1.23457,
    // and 1e7 needs seven digits before the point, so it switches to an exponent.
    const std::pair<double, const char*> golden[] = {
        {37.6173, "37.6173"}, {1013.25, "1013.25"}, {150.0, "150"}, {1e7, "1e+07"}, {0.0001, "0.0001"},
        {1.23456789, "1.23457"}, {-0.5, "-0.5"}, {0.0, "0"}};
    for (const auto& [v, text] : golden)
        EXPECT_EQ(generalText(v), text) << v;
    // Zero significant digits count as one, and the tie at 2.5 goes to the even 2.
    EXPECT_EQ(generalText(2.5, 0), "2");
}

void checkShortest() {
    const std::pair<double, const char*> doubles[] = {
        {0.1, "0.1"},      {1e20, "1e+20"}, {1.5e-7, "1.5e-07"}, {-0.0, "-0"},     {12.5, "12.5"},
        {100.0, "100"},    {kInf, "inf"},    {-kInf, "-inf"},      {kNan, "nan"},     {5e-324, "5e-324"},
        {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto& [v, text] : doubles)
        EXPECT_EQ(shortestText(v), text) << v;
    // A float has its own shortest form: 0.1f must not show the digits it gains as a double.
    // 16777217 is 2^24 + 1, which a float can't hold, so the literal itself is already 16777216.
    const std::pair<float, const char*> floats[] = {
        {0.1f, "0.1"}, {16777217.0f, "16777216"}, {-2.5f, "-2.5"}, {3.4028235e38f, "3.4028235e+38"}};
    for (const auto& [v, text] : floats)
        EXPECT_EQ(shortestText(v), text) << v;
    // The promise of the shortest form is that parsing it gives back the same double, including
    // -0.0 and the smallest subnormal.
    for (double v : fixedValues) {
        const auto back = parseDouble(shortestText(v));
        ASSERT_TRUE(back) << v;
        EXPECT_TRUE(sameDouble(*back, v)) << v << " came back as " << *back;
    }
}

void checkIntegers() {
    EXPECT_EQ(integerText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(integerText(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    // The 8-bit types are character types in C++, so these must come out as numbers and not as
    // single characters.
    EXPECT_EQ(integerText(int8_t{-7}), "-7");
    EXPECT_EQ(integerText(uint8_t{255}), "255");
    EXPECT_EQ(integerText(0), "0");
}

struct parseCase {
    const char* text;
    std::optional<double> value; // empty: no number
    // Characters read from the start of the text, leading blanks included; 0 when there is no
    // number.
    size_t used;
};

// Parsing takes the longest valid start and leaves the rest: "  \t-1.5e2tail" uses 3 blanks and 6
// characters, so 9. An exponent without digits is given back ("1e+" uses 1), and so is a 0x
// without hex digits. Values too large become infinity and values too small become zero, both with
// the sign kept and the digits counted as read.
const parseCase doubleCases[] = {
    {"12.5", 12.5, 4},
    {"  \t-1.5e2tail", -150.0, 9},
    {"+5", 5.0, 2},
    {"-.5", -0.5, 3},
    {"1.", 1.0, 2},
    {"1e", 1.0, 1},
    {"1e+", 1.0, 1},
    {"12,5", 12.0, 2}, // a comma ends the number, whatever the locale
    {"0x1A", 26.0, 4},
    {"0x1.8p1", 3.0, 7},
    {"-0x10", -16.0, 5},
    {"0x", 0.0, 1},
    {"0xg", 0.0, 1},
    {"0x.", 0.0, 1},
    {"inf", kInf, 3},
    {"-Infinity", -kInf, 9},
    {"infinit", kInf, 3},
    {"nan", kNan, 3},
    {"NaN(123)", kNan, 8},
    {"1e400", kInf, 5},
    {"-1e400", -kInf, 6},
    {"1e-400", 0.0, 6},
    {"-1e-400", -0.0, 7},
    {"4.9e-324", 4.9e-324, 8},
    {"-0", -0.0, 2},
    {"", std::nullopt, 0},
    {"   ", std::nullopt, 0},
    {"x1", std::nullopt, 0},
    {"-", std::nullopt, 0},
    {"--1", std::nullopt, 0},
    {"+-1", std::nullopt, 0},
    {"- 1", std::nullopt, 0},
    {".", std::nullopt, 0},
    {"e5", std::nullopt, 0},
};

void checkParseDouble() {
    for (const auto& c : doubleCases) {
        // No case expects 99, so a parse that leaves the count unwritten shows up, also when it
        // finds no number.
        size_t used = 99;
        const auto v = parseDouble(c.text, &used);
        EXPECT_EQ(used, c.used) << '"' << c.text << '"';
        // Stops here on a mismatch, since the comparison below reads both optionals.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (v) {
            EXPECT_TRUE(sameDouble(*v, *c.value)) << '"' << c.text << "\" gave " << *v;
        }
        // The C library in the C locale reads the same.
        char* end = nullptr;
        const double reference = strtod_l(c.text, &end, cLocale());
        EXPECT_EQ(static_cast<size_t>(end - c.text), used) << '"' << c.text << '"';
        if (v) {
            EXPECT_TRUE(sameDouble(*v, reference)) << '"' << c.text << '"';
        }
    }
    // Only the view is read: no terminator needed, none looked for.
    const std::string_view cut("2.75e1", 4);
    EXPECT_EQ(parseDouble(cut), 2.75);
}

void checkParseFloat() {
    // 1e39 fits a double but not a float and becomes infinity, 1e-50 becomes zero, and 0x1p-149 is
    // the smallest float above zero.
    const char* texts[] = {"0.75", "1e39", "-1e39", "3.4028235e38", "1e-50", " +0.1x", "0x1p-149", "nan", "z"};
    for (const char* text : texts) {
        size_t used = 99;
        const auto v = parseFloat(text, &used);
        char* end = nullptr;
        // Uses the float function, since going through a double and rounding again could differ in
        // the last bit.
        const float reference = strtof_l(text, &end, cLocale());
        EXPECT_EQ(used, static_cast<size_t>(end - text)) << text;
        if (v)
            EXPECT_TRUE(sameDouble(*v, reference)) << text;
        else
            EXPECT_EQ(used, 0u) << text;
    }
    EXPECT_EQ(parseFloat("0.75"), 0.75f);
    EXPECT_FALSE(parseFloat("z"));
}

void checkParseInteger() {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    // Base 0 goes by the prefix: "0x1F" is 31 and "017" is octal 15, while "08" stops after the 0
    // because 8 is no octal digit. Numbers out of range are held at the nearest limit and still
    // use up all their digits. A base outside 0 and 2 to 36 gives no value.
    const struct {
        const char* text;
        int base;
        std::optional<int64_t> value;
        size_t used;
    } cases[] = {
        {"42 km", 10, 42, 2},
        {" -5", 10, -5, 3},
        {"+7", 10, 7, 2},
        {"0x1F", 16, 31, 4},
        {"1F", 16, 31, 2},
        {"-0x10", 16, -16, 5},
        {"0x1F", 0, 31, 4},
        {"017", 0, 15, 3},
        {"08", 0, 0, 1},
        {"0", 0, 0, 1},
        {"0x", 16, 0, 1},
        {"0x1F", 10, 0, 1},
        {"z", 36, 35, 1},
        {"99999999999999999999", 10, max, 20},
        {"-99999999999999999999", 10, min, 21},
        {"9223372036854775808", 10, max, 19},
        {"-9223372036854775808", 10, min, 20},
        {"12.5", 10, 12, 2},
        {"", 10, std::nullopt, 0},
        {"abc", 10, std::nullopt, 0},
        {"--1", 10, std::nullopt, 0},
        {"12", 1, std::nullopt, 0},
        {"12", 37, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        size_t used = 99;
        EXPECT_EQ(parseInteger(c.text, c.base, &used), c.value) << c.text << " base " << c.base;
        EXPECT_EQ(used, c.used) << c.text << " base " << c.base;
        // These bases are not valid for strtoll either, so there is no reference to compare with.
        if (c.base == 1 || c.base == 37)
            continue;
        char* end = nullptr;
        const long long reference = std::strtoll(c.text, &end, c.base);
        EXPECT_EQ(static_cast<size_t>(end - c.text), used) << c.text;
        if (c.value) {
            EXPECT_EQ(*c.value, reference) << c.text;
        }
    }
}

// The full set for one locale. An ASSERT that fails inside a check leaves just that function, so
// the checks after it still run.
void checkAll() {
    checkFixed();
    checkGeneral();
    checkShortest();
    checkIntegers();
    checkParseDouble();
    checkParseFloat();
    checkParseInteger();
}

} // namespace

TEST(NumberText, FixedMatchesPrintfInTheCLocale) {
    checkFixed();
}

TEST(NumberText, GeneralMatchesPrintfInTheCLocale) {
    checkGeneral();
}

TEST(NumberText, ShortestReadsBackExactly) {
    checkShortest();
}

TEST(NumberText, Integers) {
    checkIntegers();
}

TEST(NumberText, ParseReadsAsTheCLibraryInTheCLocale) {
    checkParseDouble();
    checkParseFloat();
    checkParseInteger();
}

// A class of its own gives the locale tests their own suite name, which the macro below needs to
// create one run per locale.
class NumberTextLocale : public kvTest::commaLocaleTest {};
KV_INSTANTIATE_COMMA_LOCALES(NumberTextLocale);

TEST_P(NumberTextLocale, EveryFormIgnoresTheProcessLocale) {
    // The reference functions switch to the C locale just for their own call, so the helpers
    // themselves run under the locale being tested.
    checkAll();
}
