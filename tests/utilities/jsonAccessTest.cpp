/*
 * Checks the tolerant getters for JSON members, which convert between numbers, texts and booleans
 * and fall back to a default where a member is missing or unsuitable. One document and one table
 * of expected results serve all getters. The table runs twice, once under the normal locale and
 * once under locales with a decimal comma, because the results must not depend on that setting.
 */
#include "utilities/jsonAccess.h"

#include "support/commaLocales.h"

#include <gtest/gtest.h>

using namespace kvUtils;
using json = nlohmann::json;

namespace {

// Holds a member for each kind of value, plus edge cases: "big" is the largest unsigned 64-bit
// number and "huge" lies beyond every integer type.
const json kDoc = json::parse(R"({"t": 12.75, "n": "42 km", "b": true, "z": null, "a": [1, 2],
                                  "half": 0.5, "s0": "0", "s7": "7", "abc": "abc", "neg": -3,
                                  "big": 18446744073709551615, "huge": 1e300, "o": {"x": 1}, "e": []})");

} // namespace

TEST(JsonAccess, FindAndArrays) {
    ASSERT_NE(jsonFindKey(kDoc, "t"), nullptr);
    EXPECT_EQ(*jsonFindKey(kDoc, "t"), 12.75);
    EXPECT_EQ(jsonFindKey(kDoc, "T"), nullptr); // case-sensitive
    EXPECT_EQ(jsonFindKey(kDoc, "missing"), nullptr);
    EXPECT_EQ(jsonFindKey(kDoc["a"], "0"), nullptr); // an array has no members
    EXPECT_EQ(jsonFindKey(json(5), "t"), nullptr);

    EXPECT_TRUE(jsonHasArray(kDoc, "a"));
    EXPECT_FALSE(jsonHasArray(kDoc, "o"));
    EXPECT_FALSE(jsonHasArray(kDoc, "missing"));
}

TEST(JsonAccess, ForEachArrayElement) {
    int calls = 0;
    // Returning false from the callback stops the walk after the first of two elements, and the
    // function passes that on as its own result.
    EXPECT_FALSE(jsonForEachArrayElement(kDoc, "a", [&](const json&) { return ++calls, false; }));
    EXPECT_EQ(calls, 1);

    std::vector<int> seen;
    EXPECT_TRUE(jsonForEachArrayElement(kDoc, "a", [&](const json& e) {
        seen.push_back(e.get<int>());
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));

    calls = 0;
    // An empty array counts as a completed walk and gives true without a call. A member that is no
    // array, or is missing, gives false.
    EXPECT_TRUE(jsonForEachArrayElement(kDoc, "e", [&](const json&) { return ++calls, true; }));
    EXPECT_FALSE(jsonForEachArrayElement(kDoc, "t", [&](const json&) { return ++calls, true; }));
    EXPECT_FALSE(jsonForEachArrayElement(kDoc, "missing", [&](const json&) { return ++calls, true; }));
    EXPECT_EQ(calls, 0);
}

static void checkConversionTable() {
    struct {
        const char* key;
        int64_t asInt;
        double asDouble;
        bool asBool;
        const char* asText;
    } cases[] = {
        // default for unsuitable members: int -9, double -9.5, bool true, text "def"
        {"t", 12, 12.75, true, "12.750000"},
        {"n", 42, 42.0, true, "42 km"},
        {"b", 1, 1.0, true, "1"},
        {"z", -9, -9.5, true, "def"},
        {"a", -9, -9.5, true, "def"},
        {"o", -9, -9.5, true, "def"},
        {"missing", -9, -9.5, true, "def"},
        {"half", 0, 0.5, false, "0.500000"},
        {"s0", 0, 0.0, false, "0"},
        {"s7", 7, 7.0, true, "7"},
        {"abc", 0, 0.0, false, "abc"}, // a string without a number is 0, not the default
        {"neg", -3, -3.0, false, "-3"},
        {"big", INT64_MAX, 18446744073709551615.0, true, "18446744073709551615"},
        {"huge", INT64_MAX, 1e300, true, nullptr},
    };
    // Numbers too large for a signed 64-bit integer are limited to INT64_MAX. The boolean is not a
    // mere test for nonzero, as both 0.5 and -3 give false.
    for (const auto& c : cases) {
        EXPECT_EQ(jsonGetInt(kDoc, c.key, -9), c.asInt) << c.key;
        EXPECT_DOUBLE_EQ(jsonGetDouble(kDoc, c.key, -9.5), c.asDouble) << c.key;
        EXPECT_EQ(jsonGetBool(kDoc, c.key, true), c.asBool) << c.key;
        if (c.asText) {
            EXPECT_EQ(jsonValueText(kDoc, c.key, "def"), c.asText) << c.key;
        }
    }
    EXPECT_EQ(jsonGetInt(kDoc, "z"), 0);
    EXPECT_EQ(jsonGetDouble(kDoc, "z"), 0.0);
    EXPECT_FALSE(jsonGetBool(kDoc, "z"));
    EXPECT_EQ(jsonValueText(kDoc, "z"), "");
    // An array is not searched by position: the key "0" finds nothing, and the default 4 comes
    // back.
    EXPECT_EQ(jsonGetInt(json::array({1}), "0", 4), 4);
}

TEST(JsonAccess, ConversionTable) {
    checkConversionTable();
}

TEST(JsonAccess, EmptyKeyTextConvertsTheValueItself) {
    EXPECT_EQ(jsonValueText(json("plain"), ""), "plain");
    EXPECT_EQ(jsonValueText(json(5), "", "d"), "5");
    EXPECT_EQ(jsonValueText(kDoc, "", "d"), "d");
    // Only the text getter treats the empty key specially.
    EXPECT_EQ(jsonGetInt(json(5), "", 9), 9);
    // For the other getters the empty key is an ordinary member name, which this object really
    // has.
    EXPECT_EQ(jsonGetInt(json::parse(R"({"": 3})"), "", 9), 3);
}

// The GUI toolkit switches the process to the user's locale; the number texts
// above stay the same under it.
class JsonAccessLocale : public kvTest::commaLocaleTest {};
KV_INSTANTIATE_COMMA_LOCALES(JsonAccessLocale);

TEST_P(JsonAccessLocale, NumberTextsIgnoreTheProcessLocale) {
    checkConversionTable();
    // A value written as text reads back as the same number.
    const json doc = json::parse(R"({"f": -0.125, "s": "12.5", "e": " 2.5e-3 m"})");
    // With a decimal comma taken from the locale this would read "-0,125000", and the way back
    // below would stop at the comma.
    EXPECT_EQ(jsonValueText(doc, "f"), "-0.125000");
    EXPECT_EQ(jsonGetDouble(json{{"back", jsonValueText(doc, "f")}}, "back"), -0.125);
    EXPECT_EQ(jsonGetDouble(doc, "s"), 12.5);
    // The leading blank is skipped, the exponent is understood and the unit behind the number is
    // ignored.
    EXPECT_EQ(jsonGetDouble(doc, "e"), 0.0025);
    EXPECT_TRUE(jsonGetBool(doc, "s"));
}
