#include "utilities/stringUtils.h"

#include "support/commaLocales.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <vector>

using namespace kvUtils;

static void checkDoubleToText() {
    struct {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {3.14159, 2, "3.14"},
        {-0.5, 1, "-0.5"},
        {1e40, 0, "100000000000000003037860284270"}, // cut to 30 characters
        {2.0, 12, "2.000000000"},                    // decimals beyond 9 count as 9
        {1.25, -3, "1"},                             // and below 0 as 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(doubleToText(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
}

TEST(StringUtilsNumbers, DoubleToText) {
    checkDoubleToText();
}

TEST(StringUtilsNumbers, TrimTrailingZeros) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.500", "12.5"}, {"12.000", "12"}, {"100", "100"}, {"100.0", "100"},
        {".0", ""},         {"0.0", "0"},     {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(trimTrailingZeros(in), out) << in;
}

TEST(StringUtilsNumbers, ZeroPaddedText) {
    EXPECT_EQ(zeroPaddedText(7, 3), "007");
    EXPECT_EQ(zeroPaddedText(-5, 4), "00-5");
    EXPECT_EQ(zeroPaddedText(12345, 3), "12345");
    EXPECT_EQ(zeroPaddedText(0, 0), "0");
}

TEST(StringUtilsHex, FixedWidthAndDump) {
    EXPECT_EQ(toHexText(0x12345), "2345");
    EXPECT_EQ(toHexText(5), "0005");
    EXPECT_EQ(toHexText(0xabcd), "ABCD");

    const uint8_t bytes[] = {0x00, 0xAB, 0x10};
    EXPECT_EQ(hexDump(bytes, 3), "00AB10");
    EXPECT_EQ(hexDump(bytes, 0), "");
    EXPECT_EQ(hexDump(std::string_view("\x7f\x80", 2)), "7F80");
}

TEST(StringUtilsHex, TakeHexBytes) {
    std::string text = "0aFF77";
    uint8_t out[4] = {1, 1, 1, 1};
    EXPECT_FALSE(takeHexBytes(text, out, 4));
    EXPECT_EQ(text, "0aFF77");
    EXPECT_EQ(out[0], 1);

    ASSERT_TRUE(takeHexBytes(text, out, 2));
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(text, "77");

    // A count so large that twice it overflows must still be refused.
    EXPECT_FALSE(takeHexBytes(text, out, SIZE_MAX / 2 + 1));
    EXPECT_EQ(text, "77");
}

TEST(StringUtilsHex, DumpReadsBackInEitherCase) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    for (std::string text : {hexDump(all.data(), 256), std::string()}) {
        if (text.empty()) {
            text = hexDump(all.data(), 256);
            for (char& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::vector<uint8_t> back(256);
        ASSERT_TRUE(takeHexBytes(text, back.data(), 256));
        EXPECT_EQ(back, all);
        EXPECT_TRUE(text.empty());
    }
}

static void checkTextToDoubleAtof() {
    EXPECT_DOUBLE_EQ(textToDoubleAtof(" 2.5e3x"), 2500.0);
    EXPECT_DOUBLE_EQ(textToDoubleAtof(std::string("-1.5")), -1.5);
    EXPECT_DOUBLE_EQ(textToDoubleAtof("abc"), 0.0);
    EXPECT_DOUBLE_EQ(textToDoubleAtof(static_cast<const char*>(nullptr)), 0.0);
}

TEST(StringUtilsNumbers, TextToDoubleAtof) {
    checkTextToDoubleAtof();
}

TEST(StringUtilsCase, OnlyAsciiLettersChange) {
    const std::string cyrillic = "\xD0\xB6"; // one Cyrillic letter, two bytes
    EXPECT_EQ(toLowerCopy("AbC-1" + cyrillic), "abc-1" + cyrillic);
    EXPECT_EQ(toUpperCopy("AbC-1" + cyrillic), "ABC-1" + cyrillic);
    EXPECT_EQ(toUpperCopy("abcdef", 3), "ABC");
    EXPECT_EQ(toUpperCopy("xy"), "XY");
    EXPECT_EQ(toUpperCopy(static_cast<const char*>(nullptr)), "");
}

TEST(StringUtilsText, Utf8Length) {
    const std::pair<std::string, size_t> cases[] = {
        {"abc", 3},
        {"\xD1\x82\xD0\xB5\xD1\x81\xD1\x82", 4}, // four Cyrillic letters
        {"\x80"
         "abc",
         0},           // starts with a continuation byte
        {"ab\xF8", 0}, // not a lead byte
        {"", 0},
        {"a\xE2\x82", 2},         // a sequence cut short by the end counts once
        {"\xF0\x9F\x98\x80!", 2}, // four-byte character
    };
    for (const auto& [text, n] : cases)
        EXPECT_EQ(utf8Length(text), n) << hexDump(text);
}

TEST(StringUtilsText, PaddingNeverCuts) {
    EXPECT_EQ(padLeft("42", 5, '0'), "00042");
    EXPECT_EQ(padLeft(std::string("abcdef"), 3, '0'), "abcdef");
    EXPECT_EQ(padLeft(static_cast<const char*>(nullptr), 2, '*'), "**");
    EXPECT_EQ(padRight("ab", 4, '.'), "ab..");
    EXPECT_EQ(padRight(std::string_view("abcdef"), 3, '.'), "abcdef");
    EXPECT_EQ(padRight("x", 3), "x  ");
    EXPECT_EQ(spacesText(3), "   ");
    EXPECT_EQ(spacesText(0), "");
}

TEST(StringUtilsText, TrimSpacesOnlyTrimsSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"  a b  ", "a b"}, {"   ", ""}, {"\ta ", "\ta"}, {"", ""}, {"x", "x"}, {"a\n", "a\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(trimSpaces(in), out) << '"' << in << '"';
}

TEST(StringUtilsText, ReplaceAll) {
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa"); // the inserted text is not searched again
    EXPECT_EQ(replaceAll("a-b-c", "-", ""), "abc");
    EXPECT_EQ(replaceAll("%x%%x%", "%x%", "1"), "11");
    EXPECT_EQ(replaceAll("abc", "", "z"), "abc"); // empty search: no endless loop
    EXPECT_EQ(replaceAll("", "a", "b"), "");
}

TEST(StringUtilsRandom, CountUsesLow16Bits) {
    EXPECT_EQ(randomString(0), "");
    EXPECT_EQ(randomString(65536), "");
    EXPECT_EQ(randomString(65537).size(), 1u);
}

TEST(StringUtilsRandom, DrawsFromPrintableAlphabet) {
    const std::string text = randomString(4000);
    ASSERT_EQ(text.size(), 4000u);
    std::set<char> seen(text.begin(), text.end());
    for (const char c : seen)
        EXPECT_TRUE(std::isgraph(static_cast<unsigned char>(c))) << int(c);
    // 4000 draws from 88 characters leave none out, short of a broken source.
    EXPECT_EQ(seen.size(), 88u);
    EXPECT_NE(randomString(32), randomString(32));
}

TEST(StringUtilsDigest, TextFormIsStable) {
    EXPECT_EQ(digestText(std::array<uint32_t, 4>{0, 0, 0, 0}), "GGG");
    // Pinned: stored password digests only verify with this exact text form.
    EXPECT_EQ(digestText(std::array<uint32_t, 4>{1, 62, 0, 0xFFFFFFFF}), "1G01GG3CFgh4");
    // MD5 of "abc", bytes read as little-endian words.
    const uint8_t md5abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(digestText(md5abc), "H67xn2G2SZBE3G6AwCJ2GCXF062");
    EXPECT_LE(digestText(std::array<uint32_t, 4>{~0u, ~0u, ~0u, ~0u}).size(), 27u);
}

// The GUI toolkit switches the process to the user's locale; the number texts
// above stay the same under it.
class StringUtilsNumbersLocale : public kvTest::commaLocaleTest {};
KV_INSTANTIATE_COMMA_LOCALES(StringUtilsNumbersLocale);

TEST_P(StringUtilsNumbersLocale, NumberTextsIgnoreTheProcessLocale) {
    checkDoubleToText();
    checkTextToDoubleAtof();
}
