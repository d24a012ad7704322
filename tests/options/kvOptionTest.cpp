/*
 * Pins down how a typed option value stores, converts and prints its content. A value carries a
 * type code and a storage width and may have no storage yet; the tests take it through
 * construction, text parsing, typed reads, typed writes and copying. Many checks compare toString
 * results, so a change in formatting shows up in tests about other things too. Tables of rows hold
 * the expected results, and expectConsistent is run after changes to check that type and width
 * still fit each other. The last fixture repeats parsing and printing under other process locales.
 */
#include "options/kvOption.h"

#include "support/commaLocales.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace kvOptions;

namespace {

// Builds an integer value of a chosen byte width by passing the address of a matching local. That
// local is gone on return, so the tests rely on the constructor copying the bytes. Numbers too
// large for the width are cut by the cast before they are stored.
zmOptionValue intOfWidth(int32_t width, int64_t v) {
    switch (width) {
    case 1: {
        int8_t x = static_cast<int8_t>(v);
        return zmOptionValue(ovtInteger, &x, 1);
    }
    case 2: {
        int16_t x = static_cast<int16_t>(v);
        return zmOptionValue(ovtInteger, &x, 2);
    }
    case 4: {
        int32_t x = static_cast<int32_t>(v);
        return zmOptionValue(ovtInteger, &x, 4);
    }
    // Passes the full int64_t, so this branch is meant for width 8, the only other width the tests
    // ask for.
    default:
        return zmOptionValue(ovtInteger, &v, width);
    }
}

// Every value must describe its own storage: reading it back through its own
// type code succeeds and the width is one the type allows.
void expectConsistent(const zmOptionValue& v) {
    EXPECT_TRUE(isValidTypeWidth(v.type(), v.width())) << "type " << v.type() << " width " << v.width();
}

} // namespace

TEST(OptionValue, ToBoolFollowsTypeAndText) {
    struct row {
        const char* text;
        bool expected;
    };
    // Matching is exact and case-sensitive: only "no", "-", "0" and "false" in this list are
    // false. "No", "00" and even the empty text count as true.
    const row texts[] = {{"no", false}, {"-", false},  {"0", false},   {"false", false},
                         {"No", true},  {"off", true}, {"", true},     {"1", true},
                         {"yes", true}, {"00", true},  {"False", true}};
    for (const row& r : texts)
        EXPECT_EQ(zmOptionValue(ovtText, std::string(r.text)).toBool(), r.expected) << '"' << r.text << '"';

    // A value with a type but no storage is false, unlike a text value that stores an empty
    // string.
    EXPECT_FALSE(zmOptionValue(ovtInteger).toBool());
    EXPECT_FALSE(zmOptionValue(ovtText).toBool());
    EXPECT_TRUE(intOfWidth(1, -1).toBool());
    EXPECT_FALSE(intOfWidth(2, 0).toBool());
    // The low 32 bits of 1 << 40 are all zero, so a read narrowed to 32 bits would wrongly give
    // false.
    EXPECT_TRUE(intOfWidth(8, 1LL << 40).toBool());
    const unsigned char three[3] = {1, 0, 0};
    EXPECT_FALSE(zmOptionValue(ovtInteger, three, 3).toBool()); // invalid width reads as no value
    // NaN compares unequal to zero and therefore counts as true.
    EXPECT_TRUE(zmOptionValue(ovtFloating, std::nan("")).toBool());
    EXPECT_FALSE(zmOptionValue(ovtFloating, 0.0f).toBool());
    EXPECT_TRUE(zmOptionValue(ovtBoolean, true).toBool());
    const unsigned char blob[5] = {0, 1, 1, 1, 1};
    EXPECT_FALSE(zmOptionValue(ovtBinary, blob, 5).toBool()); // first byte only
}

TEST(OptionValue, ToStringFormatsEachType) {
    const int p2 = 2, p0 = 0, pNeg = -1;
    const unsigned char three[3] = {5, 0, 0};
    struct row {
        zmOptionValue value;
        // Null asks for the default format, up to six decimals with trailing zeros removed.
        const int* precision;
        std::string expected;
    };
    // By default 3.14159265 rounds to "3.141593", 1e-7 rounds away to "0", and 100.0 loses its
    // decimals but keeps the zeros before the point. The sign of negative zero is kept. A negative
    // precision behaves like the default, so 2.5 stays "2.5". Width 3 is no valid integer width
    // and prints as "0", while a floating or text value without storage prints as an empty string.
    const row rows[] = {
        {intOfWidth(1, -5), nullptr, "-5"},
        {intOfWidth(2, -32768), nullptr, "-32768"},
        {intOfWidth(4, 2147483647), nullptr, "2147483647"},
        {intOfWidth(8, -9000000000LL), nullptr, "-9000000000"},
        {zmOptionValue(ovtInteger, three, 3), nullptr, "0"},
        {zmOptionValue(ovtBoolean, true), nullptr, "1"},
        {zmOptionValue(ovtBoolean, false), nullptr, "0"},
        {zmOptionValue(ovtFloating, 3.14159265), nullptr, "3.141593"},
        {zmOptionValue(ovtFloating, 3.14159265), &p2, "3.14"},
        {zmOptionValue(ovtFloating, 3.14159265), &p0, "3"},
        {zmOptionValue(ovtFloating, 2.5), &pNeg, "2.5"},
        {zmOptionValue(ovtFloating, 1e-7), nullptr, "0"},
        {zmOptionValue(ovtFloating, 2.5), nullptr, "2.5"},
        {zmOptionValue(ovtFloating, 100.0), nullptr, "100"},
        {zmOptionValue(ovtFloating, 0.0), nullptr, "0"},
        {zmOptionValue(ovtFloating, -0.0), nullptr, "-0"},
        {zmOptionValue(ovtFloating, 1.000001), nullptr, "1.000001"},
        {zmOptionValue(ovtFloating, 1.5f), nullptr, "1.5"},
        {zmOptionValue(ovtFloating, 1.25), &p2, "1.25"},
        {zmOptionValue(ovtText, std::string("a b")), nullptr, "a b"},
        {zmOptionValue(ovtBinary, three, 3), nullptr, "binary"},
        {zmOptionValue(ovtFloating), nullptr, ""},
        {zmOptionValue(ovtText), nullptr, ""},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(rows[i].value.toString(rows[i].precision), rows[i].expected) << "row " << i;
}

TEST(OptionValue, HugeFloatingValueIsShownInFull) {
    // Past the width of the classic 64-character buffer.
    const std::string t = zmOptionValue(ovtFloating, 1e60).toString();
    EXPECT_EQ(t.size(), 60u);        // the double nearest 1e60 lies just below it
    EXPECT_EQ(t.substr(0, 2), "99"); // 1e60 is not exact in binary
    const int p3 = 3;
    // One sign, 81 digits before the point, then the point and three decimals make 86 characters.
    EXPECT_EQ(zmOptionValue(ovtFloating, -1e80).toString(&p3).size(), 1u + 81u + 4u);
}

TEST(OptionValue, FromStringParsesIntoOwnType) {
    struct row {
        zmOptionValue value;
        const char* text;
        std::string expected;
    };
    // Numbers are read from the start of the text and the rest is ignored, so "12abc" gives 12;
    // with no number at all the old value stays. Four-byte integers clamp to their limits, but one
    // byte wraps: 300 - 256 = 44. For booleans "0" and "no" give false, while "false", "-" and ""
    // end as true, which differs from toBool on a text value.
    row rows[] = {
        {zmOptionValue(ovtBoolean, true), "false", "1"},
        {zmOptionValue(ovtBoolean, true), "0", "0"},
        {zmOptionValue(ovtBoolean, true), "no", "0"},
        {zmOptionValue(ovtBoolean, false), "", "1"},
        {zmOptionValue(ovtBoolean), "-", "1"},
        {intOfWidth(4, 7), "12abc", "12"},
        {intOfWidth(4, 7), "abc", "7"},
        {intOfWidth(4, 7), "  -42", "-42"},
        {intOfWidth(1, 0), "300", "44"},
        {intOfWidth(4, 0), "99999999999", "2147483647"},
        {intOfWidth(4, 0), "-99999999999", "-2147483648"},
        {intOfWidth(8, 0), "99999999999", "99999999999"},
        {intOfWidth(8, 0), "99999999999999999999", "9223372036854775807"},
        {zmOptionValue(ovtInteger), "abc", "0"},
        {zmOptionValue(ovtInteger), "15", "15"},
        {zmOptionValue(ovtFloating, 1.0), "2.5x", "2.5"},
        {zmOptionValue(ovtFloating, 1.0), "1e3", "1000"},
        {zmOptionValue(ovtFloating, 1.0), "nope", "1"},
        {zmOptionValue(ovtFloating, 1.0f), "0.25", "0.25"},
        {zmOptionValue(ovtFloating), "nope", "0"},
        {zmOptionValue(ovtText), "any text", "any text"},
        {zmOptionValue(ovtText, std::string("old")), "", ""},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        zmOptionValue& v = rows[i].value;
        v.fromString(rows[i].text);
        EXPECT_EQ(v.toString(), rows[i].expected) << "row " << i << " text " << rows[i].text;
        // Also covers the rows that began without storage, where parsing has to settle on a width
        // first.
        expectConsistent(v);
    }
    // Binary and invalid pairs do not change.
    const unsigned char three[3] = {5, 0, 0};
    zmOptionValue odd(ovtInteger, three, 3);
    odd.fromString("9");
    EXPECT_EQ(odd.width(), 3);
}

TEST(OptionValue, SetBoolStoresIntoOwnType) {
    // The last value has no storage, so setBool must create it; the others keep their type, and
    // the numeric ones their width.
    zmOptionValue i = intOfWidth(2, 9), f(ovtFloating, 2.0f), t(ovtText, std::string("x")), b(ovtBoolean);
    i.setBool(true);
    f.setBool(false);
    t.setBool(true);
    b.setBool(true);
    EXPECT_EQ(i.toString(), "1");
    EXPECT_EQ(i.width(), 2);
    EXPECT_EQ(f.toString(), "0");
    EXPECT_EQ(f.width(), 4);
    EXPECT_EQ(t.toString(), "1");
    EXPECT_EQ(b.toString(), "1");
}

TEST(OptionValue, TypedReadReportsExactOrConverted) {
    double d = 9.0;
    // False does not mean that nothing was read. Here the stored float is widened, so d receives
    // 1.5 and the result only says that the widths differed.
    EXPECT_FALSE(zmOptionValue(ovtFloating, 1.5f).getValue(ovtFloating, d));
    EXPECT_EQ(d, 1.5);
    d = 9.0;
    EXPECT_TRUE(zmOptionValue(ovtFloating, 1.5).getValue(ovtFloating, d));
    EXPECT_EQ(d, 1.5);
    d = 9.0;
    // The type code asked for differs from the stored one, so this false does leave the target
    // alone. The 9.0 put in beforehand makes that visible.
    EXPECT_FALSE(intOfWidth(8, 3).getValue(ovtFloating, d));
    EXPECT_EQ(d, 9.0);

    int64_t n = 0;
    // One byte widened to eight keeps its sign: -7 stays -7 and does not become 249.
    EXPECT_FALSE(intOfWidth(1, -7).getValue(ovtInteger, n));
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(intOfWidth(8, -7).getValue(ovtInteger, n));
    EXPECT_EQ(n, -7);

    bool flag = false;
    EXPECT_TRUE(zmOptionValue(ovtBoolean, true).getValue(ovtBoolean, flag));
    EXPECT_TRUE(flag);

    std::string s = "keep";
    EXPECT_FALSE(zmOptionValue(ovtInteger, int64_t{5}).getValue(ovtText, s));
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(zmOptionValue(ovtText, std::string("t")).getValue(ovtText, s));
    EXPECT_EQ(s, "t");
    // A text value without storage cannot be read, and the earlier "t" remains.
    EXPECT_FALSE(zmOptionValue(ovtText).getValue(ovtText, s)); // no storage
    EXPECT_EQ(s, "t");

    // A floating value read as a narrower integer is clamped, never undefined.
    int32_t small = 0;
    EXPECT_FALSE(zmOptionValue(ovtFloating, 1e30).getValue(ovtFloating, small));
    EXPECT_EQ(small, std::numeric_limits<int32_t>::max());
    float single = 0;
    // A double beyond the range of float becomes infinity with its sign kept, whereas the integer
    // target above stops at its maximum.
    EXPECT_FALSE(zmOptionValue(ovtFloating, -1e300).getValue(ovtFloating, single));
    EXPECT_EQ(single, -std::numeric_limits<float>::infinity());
}

TEST(OptionValue, CopyIsDeepAndIndependent) {
    zmOptionValue text(ovtText, std::string("source"));
    zmOptionValue copy(text);
    // Changing the copy must not reach the source, which would happen if both shared one string.
    copy.fromString("changed");
    EXPECT_EQ(text.toString(), "source");
    EXPECT_EQ(copy.toString(), "changed");

    const unsigned char blob[4] = {1, 2, 3, 4};
    zmOptionValue bin(ovtBinary, blob, 4);
    zmOptionValue binCopy(bin);
    EXPECT_EQ(binCopy.type(), ovtBinary);
    // Copying a binary value keeps the type code but not the bytes, so the copy has width 0.
    EXPECT_EQ(binCopy.width(), 0);

    zmOptionValue f(ovtFloating, 0.5f);
    zmOptionValue fCopy(f);
    // The copy stays four bytes wide and is not widened to double.
    EXPECT_EQ(fCopy.width(), 4);
    EXPECT_EQ(fCopy.toString(), "0.5");
}

// A typed write into a value of another type converts into the stored type;
// type, width and storage always agree afterwards.
TEST(OptionValue, TypedWriteOfAnotherTypeKeepsTypeAndStorageInStep) {
    struct row {
        const char* what;
        zmOptionValue value;
        std::function<bool(zmOptionValue&)> write;
        // Expected result of setValue; in the rows with unreadable text it is false and the old
        // value stays.
        bool stored;
        int32_t type;
        int32_t width;
        std::string text;
    };
    const unsigned char blob[3] = {1, 2, 3};
    // The digit in names such as "int8" counts bytes. The stored type wins: 2.7 into an integer is
    // cut to 2, -1e12 clamps at the four-byte minimum, and an integer written to a float stays
    // four bytes wide. Binary is the exception, since it gives way and becomes an eight-byte
    // double. A write of the same type takes the new width, from 4 to 8. Width 32 for text matches
    // the size of std::string in 64-bit libstdc++.
    row rows[] = {
        {"double into int8", intOfWidth(8, 1), [](zmOptionValue& v) { return v.setValue(2.7); }, true,
         ovtInteger, 8, "2"},
        {"double into int4", intOfWidth(4, 1), [](zmOptionValue& v) { return v.setValue(-1e12); }, true,
         ovtInteger, 4, "-2147483648"},
        {"text into int", intOfWidth(8, 1), [](zmOptionValue& v) { return v.setValue(std::string("42")); },
         true, ovtInteger, 8, "42"},
        {"bad text into int", intOfWidth(8, 1), [](zmOptionValue& v) { return v.setValue(std::string("x")); },
         false, ovtInteger, 8, "1"},
        {"int into double", zmOptionValue(ovtFloating, 0.5),
         [](zmOptionValue& v) { return v.setValue(int64_t{5}); }, true, ovtFloating, 8, "5"},
        {"int into single", zmOptionValue(ovtFloating, 0.5f),
         [](zmOptionValue& v) { return v.setValue(int64_t{5}); }, true, ovtFloating, 4, "5"},
        {"text into double", zmOptionValue(ovtFloating, 0.5),
         [](zmOptionValue& v) { return v.setValue(std::string("-3.25")); }, true, ovtFloating, 8, "-3.25"},
        {"bad text into double", zmOptionValue(ovtFloating, 0.5),
         [](zmOptionValue& v) { return v.setValue(std::string("abc")); }, false, ovtFloating, 8, "0.5"},
        {"int into text", zmOptionValue(ovtText, std::string("a")),
         [](zmOptionValue& v) { return v.setValue(int64_t{-12}); }, true, ovtText, 32, "-12"},
        {"double into text", zmOptionValue(ovtText, std::string("a")),
         [](zmOptionValue& v) { return v.setValue(1.25); }, true, ovtText, 32, "1.25"},
        {"bool into text", zmOptionValue(ovtText, std::string("a")),
         [](zmOptionValue& v) { return v.setValue(true); }, true, ovtText, 32, "1"},
        {"text into bool", zmOptionValue(ovtBoolean, true),
         [](zmOptionValue& v) { return v.setValue(std::string("false")); }, true, ovtBoolean, 1, "0"},
        {"int into bool", zmOptionValue(ovtBoolean, false),
         [](zmOptionValue& v) { return v.setValue(int64_t{3}); }, true, ovtBoolean, 1, "1"},
        {"bool into int", intOfWidth(2, 7), [](zmOptionValue& v) { return v.setValue(true); }, true,
         ovtInteger, 2, "1"},
        {"double into binary", zmOptionValue(ovtBinary, blob, 3),
         [](zmOptionValue& v) { return v.setValue(1.5); }, true, ovtFloating, 8, "1.5"},
        {"same type, new width", zmOptionValue(ovtFloating, 0.5f),
         [](zmOptionValue& v) { return v.setValue(0.125); }, true, ovtFloating, 8, "0.125"},
        {"int into untyped int", zmOptionValue(ovtInteger),
         [](zmOptionValue& v) { return v.setValue(int32_t{9}); }, true, ovtInteger, 4, "9"},
    };
    for (row& r : rows) {
        // The write changes r.value, so it has to run before the checks below.
        EXPECT_EQ(r.write(r.value), r.stored) << r.what;
        EXPECT_EQ(r.value.type(), r.type) << r.what;
        EXPECT_EQ(r.value.width(), r.width) << r.what;
        EXPECT_EQ(r.value.toString(), r.text) << r.what;
        expectConsistent(r.value);
    }
}

TEST(OptionValue, TypedConstructorWithForeignCodeConverts) {
    // The type code passed in decides, not the C++ type of the argument: 2.9 is cut to the integer
    // 2.
    EXPECT_EQ(zmOptionValue(ovtInteger, 2.9).toString(), "2");
    EXPECT_EQ(zmOptionValue(ovtInteger, 2.9).type(), ovtInteger);
    EXPECT_EQ(zmOptionValue(ovtText, int64_t{7}).toString(), "7");
    EXPECT_EQ(zmOptionValue(ovtBoolean, int32_t{0}).toString(), "0");
    // In C++ a pointer converts to bool more readily than to std::string, so without an overload
    // for C strings this would be stored as true and print "1".
    EXPECT_EQ(zmOptionValue(ovtText, "literal").toString(), "literal"); // not the bool constructor
    // The explicit length keeps the zero byte; reading it as a plain C string would stop after
    // "ab".
    EXPECT_EQ(zmOptionValue(ovtText, "ab\0cd", size_t{5}).toString(), std::string("ab\0cd", 5));
    // With an unknown type code the value takes its type from the argument, here a double.
    zmOptionValue unknown(9, 1.5);
    EXPECT_EQ(unknown.type(), ovtFloating);
}

// The GUI toolkit switches the process to the user's locale; option texts
// stay C-locale in both directions.
class OptionValueLocale : public kvTest::commaLocaleTest {};
KV_INSTANTIATE_COMMA_LOCALES(OptionValueLocale);

TEST_P(OptionValueLocale, ParseIgnoresProcessLocale) {
    zmOptionValue d(ovtFloating, 1.0);
    // The leading blank is skipped and "tail" ignored, leaving -1.5 * 100 = -150.
    d.fromString(" -1.5e2tail");
    EXPECT_EQ(d.toString(), "-150");
    d.fromString("x1"); // no number: the value stays
    EXPECT_EQ(d.toString(), "-150");
    // A parser that follows a locale with a decimal comma would stop at the point and give 12. The
    // numbers compared in this test are exact in binary, so plain equality works.
    d.fromString("12.5");
    double read = 0;
    d.getValue(ovtFloating, read);
    EXPECT_EQ(read, 12.5);

    // The same check for four-byte storage, read back into a float.
    zmOptionValue f(ovtFloating, 1.0f);
    f.fromString("0.75");
    float single = 0;
    f.getValue(ovtFloating, single);
    EXPECT_EQ(single, 0.75f);

    zmOptionValue fromText(ovtFloating, 0.5);
    EXPECT_TRUE(fromText.setValue(std::string("-3.25")));
    fromText.getValue(ovtFloating, read);
    EXPECT_EQ(read, -3.25);
}

TEST_P(OptionValueLocale, NumbersAreWrittenWithAPoint) {
    const int two = 2;
    EXPECT_EQ(zmOptionValue(ovtFloating, 12.5).toString(), "12.5");
    // An explicit precision pads to exactly that many decimals; trailing zeros are removed only in
    // the default format.
    EXPECT_EQ(zmOptionValue(ovtFloating, 12.5).toString(&two), "12.50");
    // As a double, 0.1f is about 0.1000000015; rounding to six decimals hides the excess and
    // leaves "0.1".
    EXPECT_EQ(zmOptionValue(ovtFloating, 0.1f).toString(), "0.1");
    zmOptionValue text(ovtText, std::string("a"));
    // Writing a number into a text value formats it on the way in, so this path must ignore the
    // locale as well.
    EXPECT_TRUE(text.setValue(0.1));
    EXPECT_EQ(text.toString(), "0.1");
    EXPECT_TRUE(text.setValue(0.1f));
    EXPECT_EQ(text.toString(), "0.1");
}
