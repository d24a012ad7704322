#include "utilities/textEncodings.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const enc::encoding_t* koi8r() {
    return enc::encoding_t::getCoder("koi8r");
}
const enc::encoding_t* win1251() {
    return enc::encoding_t::getCoder("win1251");
}
const enc::encoding_t* utf8() {
    return enc::encoding_t::getCoder("utf8", false);
}

std::string encode(const enc::encoding_t* coder, const std::string& utf8Text) {
    return enc::encoding_t::convert(coder, utf8Text).bytes;
}

std::string utf8Of(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

// The C library's converter is the independent reference for the code pages.
class iconvRef {
public:
    iconvRef(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~iconvRef() {
        if (ok())
            iconv_close(cd_);
    }
    iconvRef(const iconvRef&) = delete;
    iconvRef& operator=(const iconvRef&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Null when the input has no conversion.
    std::optional<std::string> convert(const std::string& in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string src = in;
        char out[32];
        char* inPtr = src.data();
        size_t inLeft = src.size();
        char* outPtr = out;
        size_t outLeft = sizeof out;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        return std::string(out, outPtr);
    }

private:
    iconv_t cd_;
};

struct codePage {
    const char* iconvName;
    const char* coderId;
};

const codePage kCodePages[] = {{"KOI8-R", "koi8r"}, {"CP1251", "win1251"}};

} // namespace

TEST(TextEncodings, RegistryOrderAndLookupById) {
    const auto& coders = enc::encoding_t::coders();
    ASSERT_EQ(coders.size(), 3u);
    EXPECT_EQ(coders[0]->name(3), "koi8r");
    EXPECT_EQ(coders[1]->name(3), "utf8");
    EXPECT_EQ(coders[2]->name(3), "win1251");

    struct lookup {
        const char* id;
        bool utf8MeansNone;
        const enc::encoding_t* expected;
    };
    const lookup cases[] = {
        {"utf8", true, nullptr},          {"utf8", false, coders[1].get()},
        {"koi8r", true, coders[0].get()}, {"win1251", true, coders[2].get()},
        {"KOI8R", true, nullptr},         {"", true, nullptr},
        {"koi8", true, nullptr},          {"koi8r ", true, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enc::encoding_t::getCoder(c.id, c.utf8MeansNone), c.expected)
            << "id \"" << c.id << "\" flag " << c.utf8MeansNone;
}

TEST(TextEncodings, CoderNames) {
    const char* expected[3][4] = {
        {"koi8-r", "koi8-r", "enc::coderKoi8R", "koi8r"},
        {"UTF-8", "UTF-8", "enc::coderUtf8", "utf8"},
        {"windows-1251", "Windows-1251", "enc::coderWin1251", "win1251"},
    };
    const auto& coders = enc::encoding_t::coders();
    for (size_t c = 0; c < 3; ++c) {
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(coders[c]->name(i), expected[c][i]);
        EXPECT_EQ(coders[c]->name(4), "");
        EXPECT_EQ(coders[c]->name(0xFFFFFFFFu), "");
    }
    // Names are references to texts that live on.
    EXPECT_EQ(&coders[0]->name(3), &coders[0]->name(3));
}

// Every byte of the upper half must come back from the character the C
// library says it stands for.
TEST(TextEncodings, UpperHalfMatchesTheCLibrary) {
    for (const auto& page : kCodePages) {
        SCOPED_TRACE(page.coderId);
        iconvRef toUtf8("UTF-8", page.iconvName);
        ASSERT_TRUE(toUtf8.ok());
        const enc::encoding_t* coder = enc::encoding_t::getCoder(page.coderId);
        ASSERT_NE(coder, nullptr);
        int unassigned = 0;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const auto text = toUtf8.convert(std::string(1, char(b)));
            if (!text) {
                ++unassigned;
                EXPECT_EQ(b, 0x98) << "only 0x98 of Windows-1251 has no character";
                continue;
            }
            EXPECT_EQ(encode(coder, *text), std::string(1, char(b))) << "byte 0x" << std::hex << b;
        }
        EXPECT_EQ(unassigned, std::string(page.coderId) == "win1251" ? 1 : 0);
    }
}

// Over the whole BMP: a character the C library cannot put into the code page
// becomes "?", every other one the same byte as there.
TEST(TextEncodings, BmpAgreesWithTheCLibrary) {
    for (const auto& page : kCodePages) {
        SCOPED_TRACE(page.coderId);
        iconvRef fromUtf8(page.iconvName, "UTF-8");
        ASSERT_TRUE(fromUtf8.ok());
        const enc::encoding_t* coder = enc::encoding_t::getCoder(page.coderId);
        int mismatches = 0;
        for (char32_t cp = 1; cp <= 0xFFFF && mismatches < 10; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            const std::string text = utf8Of(cp);
            const std::string expected = fromUtf8.convert(text).value_or("?");
            const std::string got = encode(coder, text);
            if (got != expected) {
                ++mismatches;
                ADD_FAILURE() << "U+" << std::hex << uint32_t(cp);
            }
        }
    }
}

TEST(TextEncodings, KnownCharacters) {
    struct knownCase {
        const char* coderId;
        char32_t cp;
        std::string expected;
    };
    const knownCase cases[] = {
        {"koi8r", 0x2500, "\x80"},   {"koi8r", 0x0451, "\xA3"},   {"koi8r", 0x00E9, "?"},
        {"koi8r", 0x1F600, "??"},    {"koi8r", 0xFEFF, "?"},      {"win1251", 0x0401, "\xA8"},
        {"win1251", 0x040B, "\x8E"}, {"win1251", 0x0408, "\xA3"}, {"win1251", 0x20AC, "\x88"},
        {"win1251", 0xFEFF, "?"},    {"win1251", 0x1F600, "??"},  {"win1251", 0x0000, std::string(1, '\0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode(enc::encoding_t::getCoder(c.coderId), utf8Of(c.cp)), c.expected)
            << c.coderId << " U+" << std::hex << uint32_t(c.cp);

    const auto leadingBom = enc::encoding_t::convert(koi8r(), "\xEF\xBB\xBF"
                                                              "abc");
    EXPECT_EQ(leadingBom.bytes, "?abc");
    EXPECT_EQ(leadingBom.coder, koi8r());
}

// Text from files and devices need not be UTF-8: each ill-formed sequence
// becomes one "?" and the text around it is kept.
TEST(TextEncodings, IllFormedUtf8BecomesQuestionMarks) {
    struct badCase {
        std::string in;
        std::string out;
    };
    const badCase cases[] = {
        {"\xC3\x28", "?("}, // missing continuation
        {"AB\xD0", "AB?"},  // truncated at the end
        {"a\xE2\x82"
         "b",
         "a?b"},                      // truncated three-byte sequence inside
        {"\xF0\x9F\x98", "?"},        // truncated four-byte sequence at the end
        {"\x80", "?"},                // lone continuation
        {"\xC0\xAF", "??"},           // overlong, invalid lead byte
        {"\xE0\x80\xAF", "???"},      // overlong three-byte form
        {"\xED\xA0\x80", "???"},      // encoded surrogate
        {"\xF4\x90\x80\x80", "????"}, // above U+10FFFF
        {"\xF5\x80", "??"},           // lead byte that never starts a sequence
        {"\xFF"
         "x\xFE",
         "?x?"},                               //
        {"\xD0\xB0\xFF\xD0\xB1", "\xC1?\xC2"}, // KOI8-R a, bad byte, be
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(koi8r(), c.in), c.out) << "koi8r, input length " << c.in.size();
        std::string expected1251 = c.out;
        if (c.out == "\xC1?\xC2")
            expected1251 = "\xE0?\xE1";
        EXPECT_EQ(encode(win1251(), c.in), expected1251) << "win1251, input length " << c.in.size();
    }
}

TEST(TextEncodings, Utf8CoderAndDecodeLeaveBytesAlone) {
    const std::string raw = "ok \xC3\x28 \xFF end";
    const auto out = enc::encoding_t::convert(utf8(), raw);
    EXPECT_EQ(out.bytes, raw);
    EXPECT_EQ(out.coder, utf8());

    for (const auto& coder : enc::encoding_t::coders()) {
        enc::encodedText_t t{"\xC1\x80", coder.get()};
        EXPECT_EQ(coder->decode(t), t.bytes);
    }
    EXPECT_TRUE(encode(koi8r(), "").empty());

    // No coder ("utf8" with the flag set): the text passes unchanged.
    const auto none = enc::encoding_t::convert(enc::encoding_t::getCoder("utf8"), raw);
    EXPECT_EQ(none.bytes, raw);
    EXPECT_EQ(none.coder, nullptr);
}

TEST(TextEncodings, ConvertStreamTakesTheWholeContent) {
    std::istringstream empty;
    const auto e = enc::encoding_t::convert(koi8r(), empty);
    EXPECT_TRUE(e.bytes.empty());
    EXPECT_EQ(e.coder, koi8r());

    // Already read past the start and at end of file: still the whole text.
    std::istringstream text("\xD0\x81\xD0\xB6 1");
    std::string word;
    text >> word >> word;
    EXPECT_EQ(encode(win1251(), "\xD0\x81\xD0\xB6 1"), "\xA8\xE6 1");
    EXPECT_EQ(enc::encoding_t::convert(win1251(), text).bytes, "\xA8\xE6 1");
}

TEST(TextEncodings, Utf16ToUtf8) {
    struct utf16Case {
        std::vector<uint16_t> units;
        std::string utf8;
    };
    const utf16Case cases[] = {
        {{0x0041, 0x0000, 0x0416}, "A\xD0\x96"},
        {{0x007F, 0x0080, 0x07FF, 0x0800, 0xFFFF}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"}, // pair: one character
        {{0xD83D, 0x0041},
         "\xEF\xBF\xBD"
         "A"},                                          // lone high surrogate
        {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"}, // reversed pair
        {{0xD83D}, "\xEF\xBF\xBD"},                     // high surrogate at the end
        {{0x0000, 0x0000}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kvUtils::utf16ToUtf8(c.units.data(), c.units.size()), c.utf8) << "units " << c.units.size();
}
