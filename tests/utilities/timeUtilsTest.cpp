#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

using namespace kvUtils;

namespace {

constexpr double k20240305_070809 = 1709622489.0; // 2024-03-05 07:08:09 UTC, a Tuesday
constexpr double k20240305 = 1709596800.0;        // 2024-03-05 00:00:00 UTC
constexpr double k20120601 = 1338508800.0;        // 2012-06-01, when Moscow kept UTC+4

// Sets TZ for the test and puts the old value back afterwards.
class TimeUtilsZone : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ"))
            saved = tz;
    }
    void TearDown() override {
        if (saved)
            ::setenv("TZ", saved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    static void zone(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }

    std::optional<std::string> saved;
};

} // namespace

TEST(TimeUtilsParts, Breakdown) {
    timeParts_t p;
    p.year = 1234;
    EXPECT_FALSE(timeToParts(0.0, p));
    EXPECT_EQ(p.year, 1234); // untouched

    ASSERT_TRUE(timeToParts(86400.0, p));
    EXPECT_EQ(p.year, 1970);
    EXPECT_EQ(p.month, 1);
    EXPECT_EQ(p.day, 2);
    EXPECT_EQ(p.hour, 0);
    EXPECT_EQ(p.weekday, 5); // Friday

    ASSERT_TRUE(timeToParts(1.9, p)); // the fraction is cut off
    EXPECT_EQ(p.day, 1);
    EXPECT_EQ(p.seconds, 1.0f);

    ASSERT_TRUE(timeToParts(k20240305_070809, p));
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.month, 3);
    EXPECT_EQ(p.day, 5);
    EXPECT_EQ(p.hour, 7);
    EXPECT_EQ(p.minute, 8);
    EXPECT_EQ(p.seconds, 9.0f);
    EXPECT_EQ(p.weekday, 2);

    ASSERT_TRUE(timeToParts(k20240305 - 2 * 86400, p));
    EXPECT_EQ(p.weekday, 7); // Sunday

    EXPECT_FALSE(timeToParts(1e300, p));
    EXPECT_FALSE(timeToParts(std::nan(""), p));
}

TEST(TimeUtilsFormat, Patterns) {
    EXPECT_EQ(timeFormat("%Y.%m.%d_%H-%M-%S", k20240305_070809), "2024.03.05_07-08-09");
    EXPECT_EQ(timeFormat("%H:%M:%S", k20240305_070809 + 0.99), "07:08:09");
    EXPECT_EQ(timeFormat(std::string(300, 'x').c_str(), k20240305), ""); // too long: empty, no overrun
    EXPECT_EQ(timeFormat("%Y", 1e300), "");
}

TEST(TimeUtilsOle, DaysToSeconds) {
    EXPECT_DOUBLE_EQ(oleDateToSeconds(25569.5), 43200.0);
    EXPECT_DOUBLE_EQ(oleDateToSeconds(25569.0), 0.0);
    EXPECT_DOUBLE_EQ(oleDateToSeconds(45000.75), 1678903200.0); // 2023-03-15 18:00:00
    EXPECT_DOUBLE_EQ(oleDateToSeconds(45000.8), 1678907520.0);  // 19:12:00, not a second short
    EXPECT_DOUBLE_EQ(oleDateToSeconds(25568.75), -21600.0);
    EXPECT_DOUBLE_EQ(addSeconds(10.0, 2.5), 12.5);
    EXPECT_DOUBLE_EQ(subtractSeconds(10.0, 2.5), 7.5);
}

TEST_F(TimeUtilsZone, OffsetAndLocalNow) {
    const std::pair<const char*, double> zones[] = {
        {"UTC", 0.0},
        {"Europe/Moscow", 10800.0},
        {"XST-5", 18000.0},
        {"AAA-2BBB,J1/0,J365/25", 10800.0}, // daylight saving all year: the clock's offset counts
    };
    for (const auto& [tz, offset] : zones) {
        zone(tz);
        EXPECT_DOUBLE_EQ(utcOffsetSeconds(), offset) << tz;
        const double before = timeNowRaw();
        const double local = timeNow();
        const double after = timeNowRaw();
        EXPECT_GE(local, before + offset) << tz;
        EXPECT_LE(local, after + offset) << tz;
        EXPECT_EQ(before, std::floor(before)); // whole seconds
    }
}

TEST_F(TimeUtilsZone, DayStartAndDateAreUtcDays) {
    for (const char* tz : {"UTC", "Europe/Moscow", "America/New_York", "XST-5"}) {
        zone(tz);
        EXPECT_DOUBLE_EQ(dayStart(k20240305 + 86399), k20240305) << tz;
        EXPECT_DOUBLE_EQ(dayStart(k20240305), k20240305) << tz;
        EXPECT_DOUBLE_EQ(dateToTime(2024, 3, 5), k20240305) << tz;
        // A day whose local offset differs from today's must still start at 00:00.
        EXPECT_DOUBLE_EQ(dayStart(k20120601 + 3600), k20120601) << tz;
        EXPECT_DOUBLE_EQ(dateToTime(2012, 6, 1), k20120601) << tz;
        EXPECT_DOUBLE_EQ(dayStart(0.0), 0.0) << tz;
    }
    // Days and months out of range roll over as the runtime conversion does.
    EXPECT_DOUBLE_EQ(dateToTime(2024, 3, 0), dateToTime(2024, 2, 29));
    EXPECT_DOUBLE_EQ(dateToTime(2023, 13, 1), dateToTime(2024, 1, 1));
    EXPECT_DOUBLE_EQ(dateToTime(1970, 1, 1), 0.0);
}

TEST_F(TimeUtilsZone, PartsAreLocalClockTime) {
    timeParts_t p;
    ASSERT_TRUE(timeToParts(k20240305_070809, p));
    p.weekday = 1; // ignored

    zone("UTC");
    EXPECT_DOUBLE_EQ(partsToTime(p), k20240305_070809);
    zone("Europe/Moscow");
    EXPECT_DOUBLE_EQ(partsToTime(p), k20240305_070809 - 10800);
    EXPECT_DOUBLE_EQ(partsToTime(p) + utcOffsetSeconds(), k20240305_070809);
}
