#include "tools/sondesim/commandLine.h"

#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace sondeSim {

namespace {
constexpr const char* compactOption = "--compact";
constexpr uint32_t maxSerial = std::numeric_limits<uint32_t>::max();

// A whole text as one number within [low, high].
bool readNumber(const std::string& text, double low, double high, double& value) {
    size_t used = 0;
    const auto v = kvUtils::parseDouble(text, &used);
    if (!v || used != text.size() || !std::isfinite(*v) || *v < low || *v > high)
        return false;
    value = *v;
    return true;
}

bool readStation(const std::string& text, flightParameters_t& flight) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    parts.push_back(text.substr(start));
    return parts.size() == 3 && readNumber(parts[0], -89.0, 89.0, flight.stationLat) &&
           readNumber(parts[1], -180.0, 180.0, flight.stationLon) &&
           readNumber(parts[2], -500.0, 9000.0, flight.stationHeight);
}

bool readSerial(const std::string& text, std::string& serial) {
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (!text.empty()) {
        const auto n = kvUtils::parseInteger(text);
        if (!n || *n > maxSerial)
            return false;
    }
    serial = text;
    return true;
}

bool readPart(const std::string& text, size_t at, size_t length, int low, int high, int& value) {
    const std::string part = text.substr(at, length);
    if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = static_cast<int>(*kvUtils::parseInteger(part));
    return value >= low && value <= high;
}
} // namespace

bool parseUtcTime(const std::string& text, double& utc) {
    std::string t = text;
    if (!t.empty() && t.back() == 'Z')
        t.pop_back();
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') || t[13] != ':' ||
        t[16] != ':')
        return false;
    int year, month, day, hour, minute, second;
    if (!readPart(t, 0, 4, 2000, 2099, year) || !readPart(t, 5, 2, 1, 12, month) ||
        !readPart(t, 8, 2, 1, 31, day) || !readPart(t, 11, 2, 0, 23, hour) ||
        !readPart(t, 14, 2, 0, 59, minute) || !readPart(t, 17, 2, 0, 59, second))
        return false;
    const double date = kvUtils::dateToTime(static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                                            static_cast<uint8_t>(day));
    kvUtils::timeParts_t parts;
    if (!kvUtils::timeToParts(date, parts) || parts.day != day) // 31 April and the like
        return false;
    utc = date + hour * 3600.0 + minute * 60.0 + second;
    return true;
}

bool parseCommandLine(const std::vector<std::string>& args, commandLine_t& out, std::string& error) {
    out = {};
    simulationSettings_t& s = out.settings;
    flightParameters_t& flight = s.flight;
    if (std::find(args.begin(), args.end(), compactOption) != args.end()) {
        flight.groundSeconds = compactFlight::groundSeconds;
        flight.ascentRate = compactFlight::ascentRate;
        flight.burstHeight = compactFlight::burstHeight;
        flight.startTime = compactFlight::startTime;
    }

    double rate = s.sampleRate;
    using reader = std::function<bool(const std::string&)>;
    const std::map<std::string, reader> valued = {
        {"--sonde",
         [&](const std::string& v) {
             const auto kind = sondeKindFromName(v);
             if (kind)
                 s.kind = *kind;
             return kind.has_value();
         }},
        {"--serial", [&](const std::string& v) { return readSerial(v, s.identity.serial); }},
        {"--station", [&](const std::string& v) { return readStation(v, flight); }},
        {"--surface-pressure",
         [&](const std::string& v) { return readNumber(v, 300.0, 1100.0, flight.surfacePressureHpa); }},
        {"--start", [&](const std::string& v) { return parseUtcTime(v, flight.startTime); }},
        {"--ground", [&](const std::string& v) { return readNumber(v, 0.0, 86400.0, flight.groundSeconds); }},
        {"--ascent", [&](const std::string& v) { return readNumber(v, 0.5, 50.0, flight.ascentRate); }},
        {"--burst", [&](const std::string& v) { return readNumber(v, 100.0, 50000.0, flight.burstHeight); }},
        {"--fall", [&](const std::string& v) { return readNumber(v, 1.0, 30.0, flight.fallRate); }},
        {"--duration", [&](const std::string& v) { return readNumber(v, 1.0, 172800.0, s.durationSeconds); }},
        {"--rate",
         [&](const std::string& v) {
             return readNumber(v, 8000.0, 192000.0, rate) && rate == std::floor(rate);
         }},
        {"--amplitude", [&](const std::string& v) { return readNumber(v, 1.0, 127.0, s.amplitude); }},
        {"--noise", [&](const std::string& v) { return readNumber(v, 0.0, 127.0, s.noiseSigma); }},
        {"--ber", [&](const std::string& v) { return readNumber(v, 0.0, 1.0, s.bitErrorRate); }},
        {"--seed",
         [&](const std::string& v) {
             const auto n = kvUtils::parseInteger(v);
             if (!n || *n < 0 || kvUtils::integerText(*n) != v)
                 return false;
             s.seed = static_cast<uint64_t>(*n);
             return true;
         }},
        {"--raw",
         [&](const std::string& v) {
             out.rawPath = v;
             return !v.empty();
         }},
        {"--hwbl",
         [&](const std::string& v) {
             out.hwblPath = v;
             return !v.empty();
         }},
        {"--truth",
         [&](const std::string& v) {
             out.truthPath = v;
             return !v.empty();
         }},
        {"--geoid",
         [&](const std::string& v) {
             out.geoidPath = v;
             return !v.empty();
         }},
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out.help = true;
            return true;
        }
        if (a == compactOption)
            continue;
        if (a == "--full") {
            out.hwblFull = true;
            continue;
        }
        const auto it = valued.find(a);
        if (it == valued.end()) {
            error = "unknown option \"" + a + "\"";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = "option " + a + " needs a value";
            return false;
        }
        const std::string& value = args[++i];
        if (!it->second(value)) {
            error = "bad value \"" + value + "\" for " + a;
            return false;
        }
    }
    s.sampleRate = static_cast<uint32_t>(rate);
    if (flight.burstHeight < flight.stationHeight + 100.0) {
        error = "the burst height must be at least 100 m above the station";
        return false;
    }
    return true;
}

std::string usageText() {
    return R"(Usage: sondesim [options]
Synthesises the demodulated radio signal of a model radiosonde flight: one
packet a second, Manchester coded at 2400 half-bits/s, as signed 8-bit samples.

Flight:
  --station LAT,LON,HEIGHT   station in degrees and metres above sea level (51.5,10.5,120)
  --surface-pressure HPA     surface pressure (default: the standard atmosphere's at the station)
  --start YYYY-MM-DDTHH:MM:SS[Z]  UTC time of the first sample (2024-06-15T11:00:00)
  --ground S                 seconds on the ground before the launch (120)
  --ascent M/S               ascent rate (5)
  --burst M                  burst height above sea level (30000)
  --fall M/S                 parachute speed in sea-level air (6)
  --compact                  60 s on the ground, 8 m/s, burst at 18000 m, start
                             2024-06-15T00:30:00 (night); other options override it
  --duration S               end the signal after S seconds (default: at the landing)
  --geoid FILE               geoid grid (egm2.5.dat) for heights above the ellipsoid
Sonde:
  --sonde s7|s7nmea|s8|5qt|analog
                             packet format (s7); 5qt frames carry no position;
                             analog sends a pulse-period train (base, temperature,
                             humidity, temperature, 5.2 s each) with no frames
  --serial DIGITS            serial number (123456); s8 scrambles with MD5 of this text,
                             an empty text scrambles with MD5 of the empty text
Signal:
  --rate HZ                  sample rate (48000; 24000 and others from 8000 up)
  --amplitude A              level of the clean signal, 1..127 (80)
  --noise SIGMA              receiver noise in sample units (10); below AMPLITUDE / 3.46
                             it never flips a bit, so "intact" in the truth file holds
  --ber P                    chance of each sent bit to arrive flipped (0)
  --seed N                   seed of the noise and the bit errors (1)
Output:
  --raw FILE                 the samples ("-": standard output)
  --hwbl FILE                the samples as the hardware log of a tuner channel
                             ("channel-0"): a status each second, the telemetry as
                             packed bits, or as the bytes with --full
  --truth FILE               CSV, one line per packet: stream position, fields as sent,
                             model values
)";
}

} // namespace sondeSim
