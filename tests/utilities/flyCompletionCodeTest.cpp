/*
 * Checks the conversion of flight completion codes from integers, and to a translatable text and a
 * single character. The valid numbers have gaps, so anything outside the known set has to end up
 * as fccNone or as the text "Unknown".
 */
#include "utilities/flyCompletionCode.h"

#include <gtest/gtest.h>

using namespace kvBaseTypes;

TEST(FlyCompletionCode, FromIntAcceptsOnlyKnownCodes) {
    for (int known : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 30}) {
        EXPECT_EQ(flyCompletionCodeFromInt(known), known);
        EXPECT_EQ(flyCompletionCodeValue(flyCompletionCodeFromInt(known)), known);
    }
    for (int unknown : {0, 10, 12, 14, 29, 31, -1, 1000})
        EXPECT_EQ(flyCompletionCodeFromInt(unknown), fccNone) << unknown;
}

TEST(FlyCompletionCode, Texts) {
    struct textCase {
        int value;
        const char* text;
    };
    const textCase cases[] = {
        {1, "Balloon break"},
        {3, "Gas leakage or soaring balloon"},
        {9, "Intensive packet loss"},
        {13, "Interrupted by operator"},
        {30, "Other reason"},
        {0, "Unknown"},
        {10, "Unknown"},
        {-4, "Unknown"},
    };
    for (const auto& c : cases) {
        // The plain cast lets numbers such as 10 and -4 reach the function without being filtered
        // by flyCompletionCodeFromInt.
        const dt::trString t = flyCompletionCodeText(static_cast<flyCompletionCode>(c.value));
        EXPECT_EQ(t.text, c.text) << c.value;
        EXPECT_EQ(t.context, "kvBaseTypes::flyCompletionCode");
    }
}

TEST(FlyCompletionCode, DigitIsFirstCharacterOfTheValue) {
    struct digitCase {
        int value;
        const char* digit;
    };
    // The character is taken from the decimal form, so 13 gives the same "1" as code 1 would, and
    // -4 gives its sign.
    const digitCase cases[] = {{13, "1"}, {30, "3"}, {7, "7"}, {0, "0"}, {-4, "-"}};
    for (const auto& c : cases)
        EXPECT_EQ(flyCompletionCodeDigit(static_cast<flyCompletionCode>(c.value)), c.digit) << c.value;
}
