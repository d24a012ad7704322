#pragma once
// Values of a sounding that are not per record (flight date, launch time, the
// flight summary, why the flight ended, ground-check readings, sonde codes).
// They live in the session's options holder linked to the telemetry table, so
// they are saved with the session, restored after a crash and read by
// messages, reports and file formats through the usual option keys.
//
// Every getter returns its default and every setter does nothing when the
// table has no options holder linked. The accessors take no table lock: the
// holder serialises its own access.
#include "utilities/flyCompletionCode.h"
#include "utilities/telemetryRecord.h"
#include "utilities/validatableValue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace meteoSession {

class telemetryDataClass;
class tableLock;

namespace attributeKeys {
inline constexpr const char* flyOutDate = "raw.flyoutDate";
inline constexpr const char* flyOutDateBySonde = "raw.flyoutDate.bs";
inline constexpr const char* flyTimeBegin = "vozu.flytb";
inline constexpr const char* fromHeight = "vozu.fromhe";
inline constexpr const char* toHeight = "vozu.tohe";
inline constexpr const char* distance = "vozu.dist";
inline constexpr const char* flyTime = "vozu.flyt";
inline constexpr const char* checkTemp = "check.temp";
inline constexpr const char* checkHumi = "check.humi";
inline constexpr const char* flyEndCause = "fly.end.fcc";
inline constexpr const char* flyEndText = "fly.end.fct";
inline constexpr const char* flyUid = "fly.uid";
inline constexpr const char* localWeatherSource = "lws.src";
inline constexpr const char* sondeCodePrefix = "sondeCode.";
} // namespace attributeKeys

// The code a decoder type gives for a code name, asked for when a sonde code
// is not stored in the session: the session reads its "decoder" attribute and
// asks the application's decoders registry (0 for an unknown decoder type).
// An empty function stands for "no session".
using sondeCodeLookup_t = std::function<int64_t(const std::string& codeName)>;

// Typed access to the attributes of one telemetry table. A light view: build
// one where needed; it keeps only a reference to the table.
class sessionAttributes {
public:
    using TIME_T = double; // seconds since 1970 UTC

    explicit sessionAttributes(telemetryDataClass& table) : table_(table) {}

    // ---- flight date and launch time
    TIME_T flyOutDate() const;
    // setOnlyIfZero: keep a stored date above 1.
    void flyOutDate(TIME_T value, bool setOnlyIfZero);
    TIME_T flyOutDateBySonde() const;
    void flyOutDateBySonde(TIME_T value, bool setOnlyIfZero);
    // Launch time of day in seconds (reduced modulo one day).
    double fo_flyTimeBeginOfDay() const;
    void fo_flyTimeBegin(double seconds);
    // The sonde's date when it has one, else the station's.
    TIME_T flyOutDateEffective() const;
    TIME_T flyBeginTime() const;
    // The launch time rounded to the synoptic hour: hh:00..hh:19 give hh:00,
    // hh:20..hh:59 the next full hour; 0 when the time cannot be broken down.
    TIME_T nominalLaunchHour() const;
    // The record's instant on the flight's date (flyOutDateEffective), never
    // the station's clock: the launch instant plus the time since launch once
    // the launch is known, else the date plus the reference time (presence
    // not tested).
    TIME_T recordTime(const kvBaseTypes::zmTelemetryRecordStruct& record) const;
    // The launch instant (flyBeginTime) plus the flight time of the final
    // record, a full instant past midnight too; the caller holds at least the
    // table's reader lock.
    TIME_T endTime() const;

    // ---- flight summary (written by calcFlyStatistics), -1 when unknown
    double fo_fromHeight() const;
    double fo_toHeight() const;
    double fo_distance() const;
    double fo_flyTime() const;

    // ---- end of the flight
    kvBaseTypes::flyCompletionCode flyEndCause() const; // unknown stored numbers give fccNone
    void setFlyEndCause(kvBaseTypes::flyCompletionCode code);
    std::string flyEndText() const;
    void setFlyEndText(const std::string& text);
    std::string flyUid() const;
    void setFlyUid(const std::string& text);

    // ---- ground check: the stored attribute, else the table's captured value
    kvBaseTypes::validatableValue<double> checkTemp() const; // present above -100
    kvBaseTypes::validatableValue<double> checkHumi() const; // present at 0 or more
    // Captures the check values from the newest record (the first record never
    // counts) that has filtered, else raw, temperature and humidity. Takes the
    // table's reader lock; false when no record has them (values then unset).
    bool captureCheckValues();

    // Launch and final heights, distance, flight time, the sonde's date and the
    // launch time of day from the records, stored as attributes; read under
    // the caller's lock or the table's reader lock. force: replace the sonde
    // date and launch time even when already known.
    void calcFlyStatistics(const tableLock* held, bool force);

    // ---- sonde codes used by messages
    // The stored code, else the decoder's code for the name; -1 without
    // options holder or without a lookup.
    int64_t readSondeCode(const std::string& name, const sondeCodeLookup_t& lookup) const;
    void sondeCode(const std::string& name, int64_t value);

private:
    telemetryDataClass& table_;
};

// ---- flight summary over a list of records (what calcFlyStatistics stores)

struct flyStatistics_t {
    double fromHeight = -1;          // "hphef" of the launch record
    double launchTime = -1;          // "mrts" of the launch record
    double toHeight = -1;            // "hphef" of the final record
    double flyTime = -1;             // "$flts" of the final record
    double distance = -1;            // horizontal distance from the locator at the final record
    std::optional<double> sondeDate; // 00:00 UTC of the date the sonde sent, when searched and found
};

// startIndex/finalIndex as stored (-1 unset). searchSondeDate: look for the
// sonde's date record from the launch record back to the first.
flyStatistics_t computeFlyStatistics(const std::vector<kvBaseTypes::zmTelemetryRecordStruct>& records,
                                     int32_t startIndex, int32_t finalIndex, bool searchSondeDate);

struct checkValues_t {
    double temperature = -1000.0;
    double humidity = -1000.0;
};
// The ground-check values of the newest suitable record, if any.
std::optional<checkValues_t>
findCheckValues(const std::vector<kvBaseTypes::zmTelemetryRecordStruct>& records);

// ---- meteorological formulas (pure)

// Dew point (Magnus form) in °C; -99.9 for rh <= 0, t for rh >= 100.
double calcDewPoint(double t, double rh);
double calcVapourPressure(double a, double t);
// Moist hydrostatic step from (p0, h0) to h1.
double pressureAtHeight(double p0, double h0, double h1, double rh, double t);
// Saturation vapour pressure over water in hPa (Goff-Gratch).
double saturationPressureGoffGratch(double t);
// Locator round-trip delay in ns <-> slant range in m.
double delayToRange(double nanoseconds);
double rangeToDelay(double metres);

} // namespace meteoSession
