#include "utilities/timeUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace kvUtils {

namespace {

// Beyond this the year no longer fits the breakdown (and the double-to-time_t
// conversion would be undefined).
constexpr double kMaxBreakdownSeconds = 253402300799.0; // 9999-12-31 23:59:59

bool utcBreakdown(double time, std::tm& out) {
    if (!std::isfinite(time) || std::fabs(time) > kMaxBreakdownSeconds)
        return false;
    const std::time_t t = static_cast<std::time_t>(time);
    return gmtime_r(&t, &out) != nullptr;
}

// Seconds of 00:00:00 of a calendar date counted as UTC, for any date of the
// proleptic Gregorian calendar (days-from-civil).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

double timeNowRaw() {
    const auto now = std::chrono::system_clock::now();
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

double utcOffsetSeconds() {
    // The offset in force now, daylight saving included, so that local times
    // shown and put into names match the station's clock all year.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0.0;
    return static_cast<double>(local.tm_gmtoff);
}

double timeNow() {
    return timeNowRaw() + utcOffsetSeconds();
}

bool timeToParts(double time, timeParts_t& parts) {
    if (time == 0.0)
        return false;
    std::tm tm{};
    if (!utcBreakdown(time, tm))
        return false;
    parts.year = static_cast<uint16_t>(tm.tm_year + 1900);
    parts.month = static_cast<uint8_t>(tm.tm_mon + 1);
    parts.day = static_cast<uint8_t>(tm.tm_mday);
    parts.minute = static_cast<uint8_t>(tm.tm_min);
    parts.hour = static_cast<uint8_t>(tm.tm_hour);
    parts.weekday = static_cast<uint8_t>(tm.tm_wday == 0 ? 7 : tm.tm_wday);
    parts.seconds = static_cast<float>(tm.tm_sec);
    return true;
}

double partsToTime(const timeParts_t& parts) {
    std::tm tm{};
    tm.tm_year = parts.year - 1900;
    tm.tm_mon = parts.month - 1;
    tm.tm_mday = parts.day;
    tm.tm_hour = parts.hour;
    tm.tm_min = parts.minute;
    tm.tm_sec = std::isfinite(parts.seconds) ? static_cast<int>(parts.seconds) : 0;
    // Let the library decide whether daylight saving applies at that date.
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

double dayStart(double time) {
    if (time == 0.0)
        return 0.0;
    // Whole days of the UTC breakdown: exact whatever the local zone did at
    // that date (changes of standard offset, daylight saving).
    if (!std::isfinite(time))
        return time;
    const double whole = std::trunc(time);
    return std::floor(whole / 86400.0) * 86400.0;
}

double dateToTime(uint16_t year, uint8_t month, uint8_t day) {
    // Out-of-range months and days roll over as the runtime conversion would.
    int64_t y = year;
    int64_t m = static_cast<int64_t>(month) - 1;
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m = ((m % 12) + 12) % 12;
    const int64_t days = daysFromCivil(y, static_cast<unsigned>(m + 1), 1) + static_cast<int64_t>(day) - 1;
    return static_cast<double>(days) * 86400.0;
}

std::string timeFormat(const char* pattern, double time) {
    if (!pattern)
        return {};
    std::tm tm{};
    if (!utcBreakdown(time, tm))
        return {};
    char buffer[255];
    const size_t n = std::strftime(buffer, sizeof(buffer), pattern, &tm);
    return std::string(buffer, n);
}

double addSeconds(double time, double seconds) {
    return time + seconds;
}

double subtractSeconds(double time, double seconds) {
    return time - seconds;
}

double oleDateToSeconds(double days) {
    return std::round((days - 25569.0) * 86400.0);
}

} // namespace kvUtils
