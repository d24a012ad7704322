#pragma once
// NMEA 0183 sentences from GPS, GLONASS or combined receivers: the checksum
// check, the dispatch by sentence type, and the decoding of GLL (geographic
// position) into the last fix.
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace comps::gps {

struct gllFix_t {
    double time = 0; // UTC seconds since midnight; 0 when unusable
    bool timeValid = false;
    double latitude = 0;  // north positive; NaN when malformed
    double longitude = 0; // east positive; NaN when malformed
    bool statusValid = false;
};

// ddmm.mmmm (or dddmm.mmmm) as decimal degrees.
double nmeaDegrees(const std::string& field);
// hhmmss.ss as seconds since midnight.
double nmeaTimeOfDay(const std::string& field);
bool parseLatitudeField(const std::string& field, double& value);
bool parseLongitudeField(const std::string& field, double& value);
bool parseTimeField(const std::string& field, double& value);

class nmeaParser {
public:
    nmeaParser();
    nmeaParser(const nmeaParser&) = delete;
    nmeaParser& operator=(const nmeaParser&) = delete;

    // The handler's answer; false for a rejected sentence or an unknown type.
    bool parseLine(const std::string& line);
    // Whether the line is a sentence with a good checksum; length is the
    // line's length without its line end.
    static bool checkSentence(const std::string& line, size_t& length);
    bool dispatchSentence(const std::string& talker, const std::string& type, const std::string& fields);

    gllFix_t fix() const;

private:
    using handler_t = bool (nmeaParser::*)(const std::string& talker, const std::vector<std::string>& fields);
    bool onGsa(const std::string&, const std::vector<std::string>&) { return false; }
    bool onGga(const std::string&, const std::vector<std::string>&) { return false; }
    bool onGsv(const std::string&, const std::vector<std::string>&) { return false; }
    bool onRmc(const std::string&, const std::vector<std::string>&) { return false; }
    bool onVtg(const std::string&, const std::vector<std::string>&) { return false; }
    bool onGll(const std::string& talker, const std::vector<std::string>& fields);
    void setGllFix(bool statusValid, double latitude, double longitude, double time);

    mutable std::mutex lock_;
    gllFix_t fix_;
    std::unordered_map<std::string, handler_t> handlers_;
};

} // namespace comps::gps
