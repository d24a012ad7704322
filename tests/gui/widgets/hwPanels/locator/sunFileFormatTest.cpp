// The text of the sun file: its name from the folder and the local date, the
// line of one tick with its invalid locator angles, and the interval text.
#include "gui/widgets/hwPanels/locator/sunFileFormat.h"

#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

namespace {

using vDouble = kvBaseTypes::validatableValue<double>;

// 2024-05-17 as the local clock reads it (the name and the time fields use
// the breakdown of the local time as given).
const double may17 = kvUtils::dateToTime(2024, 5, 17);

} // namespace

TEST(SunFileFormat, NameIsTheFolderAsStoredThenTheDate) {
    struct nameCase {
        const char* folder;
        const char* expected;
    };
    const nameCase cases[] = {
        {"/data/sun/", "/data/sun/sun-2024.05.17.txt"},
        {"/data/sun", "/data/sunsun-2024.05.17.txt"}, // the folder is a plain prefix
        {"", "sun-2024.05.17.txt"},                   // the working folder
    };
    for (const nameCase& c : cases)
        EXPECT_EQ(sunFileFormat::fileName(c.folder, may17 + 23 * 3600 + 59 * 60 + 59.99), c.expected) << c.folder;
}

TEST(SunFileFormat, LineHoldsTimeSunLocatorAndDifferences) {
    struct lineCase {
        const char* name;
        double time;
        double sunAz;
        double sunEl;
        vDouble locAz;
        vDouble locEl;
        const char* expected;
    };
    const double noon = may17 + 12 * 3600;
    const lineCase cases[] = {
        {"all known", noon + 0.25, 194.3456, 39.871, {190.0}, {40.5}, "12:00:00.25\t194.35\t39.87\t190.00\t40.50\t4.35\t-0.63"},
        {"hundredths below ten keep their zero", noon + 0.05, 10, -5, {350.0}, {-5.0},
         "12:00:00.05\t10.00\t-5.00\t350.00\t-5.00\t-340.00\t0.00"},
        {"no azimuth", noon + 59.999, 1, 2, {}, {1.0}, "12:00:59.99\t1.00\t2.00\t--.--\t1.00\t--.--\t1.00"},
        {"no elevation", noon, 1, 2, {3.0}, {}, "12:00:00.00\t1.00\t2.00\t3.00\t--.--\t-2.00\t--.--"},
    };
    for (const lineCase& c : cases)
        EXPECT_EQ(sunFileFormat::line(c.time, c.sunAz, c.sunEl, c.locAz, c.locEl), c.expected) << c.name;
}

TEST(SunFileFormat, IntervalTextDropsTrailingZeros) {
    struct intervalCase {
        double seconds;
        const char* expected;
    };
    for (const intervalCase& c : {intervalCase{1.0, "1"}, intervalCase{0.25, "0.25"}, intervalCase{1.125, "1.125"},
                                  intervalCase{0.1254, "0.125"}, intervalCase{10.0, "10"}, intervalCase{0.0, "0"}})
        EXPECT_EQ(sunFileFormat::intervalText(c.seconds), c.expected) << c.seconds;
}
