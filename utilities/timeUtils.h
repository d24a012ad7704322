#pragma once
// Wall-clock time of the program. A time is a double of seconds since
// 1970-01-01 00:00:00 whose UTC breakdown gives its calendar date and clock
// time. `timeNowRaw` is UTC; `timeNow` is local (UTC plus the local offset),
// so breaking it down as UTC shows the local clock. Every breakdown, formatting
// and construction function works on the UTC breakdown and serves both forms.
// All functions are reentrant and keep no state.
#include <cstdint>
#include <string>

namespace kvUtils {

// Seconds of a calendar day (UTC has no leap seconds here).
inline constexpr double secondsPerDay = 86400.0;

struct timeParts_t {
    uint16_t year = 0;   // full year
    uint8_t month = 0;   // 1..12
    uint8_t day = 0;     // 1..31
    uint8_t minute = 0;  // 0..59 (before the hour, as stored)
    uint8_t hour = 0;    // 0..23
    uint8_t weekday = 0; // 1 Monday .. 7 Sunday
    float seconds = 0;   // whole seconds 0..60
};

// Current UTC epoch seconds (whole seconds of the system clock).
double timeNowRaw();

// Offset of the local clock from UTC now, in seconds (positive east).
double utcOffsetSeconds();

// Current local seconds: timeNowRaw() + utcOffsetSeconds().
double timeNow();

// UTC breakdown of the whole seconds of time. False, parts untouched, for a
// time of exactly 0 (no time) or one the breakdown cannot represent.
bool timeToParts(double time, timeParts_t& parts);

// The UTC seconds of parts read as local clock time (weekday ignored);
// adding utcOffsetSeconds() gives the time whose UTC breakdown equals parts.
double partsToTime(const timeParts_t& parts);

// 00:00:00 of the same (UTC-breakdown) day; 0 for 0.
double dayStart(double time);

// 00:00:00 of the date, as a time whose UTC breakdown is that date.
double dateToTime(uint16_t year, uint8_t month, uint8_t day);

// strftime of the UTC breakdown of the whole seconds of time (at most 254
// characters; empty when the time cannot be broken down).
std::string timeFormat(const char* pattern, double time);

double addSeconds(double time, double seconds);
double subtractSeconds(double time, double seconds);

// OLE automation date (days since 1899-12-30, time of day as fraction) to epoch
// seconds, rounded to whole seconds (halves away from zero).
double oleDateToSeconds(double days);

} // namespace kvUtils
