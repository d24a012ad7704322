#include "components/gps/nmeaParser.h"

#include "utilities/numberText.h"

#include <cmath>
#include <limits>

namespace comps::gps {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

double leadingNumber(const std::string& field) {
    return kvUtils::parseDouble(field).value_or(0.0);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

double nmeaDegrees(const std::string& field) {
    const double v = leadingNumber(field);
    return std::floor(v / 100) + std::fmod(v, 100) / 60;
}

double nmeaTimeOfDay(const std::string& field) {
    const double v = leadingNumber(field);
    const double seconds = std::fmod(v, 100);
    const auto hhmm = static_cast<int64_t>(std::floor(v / 100));
    return static_cast<double>(hhmm % 100) * 60 + static_cast<double>(hhmm / 100) * 3600 + seconds;
}

bool parseLatitudeField(const std::string& field, double& value) {
    if (field.size() <= 5 || field[4] != '.')
        return false;
    value = nmeaDegrees(field);
    return true;
}

bool parseLongitudeField(const std::string& field, double& value) {
    if (field.size() <= 6 || field[5] != '.')
        return false;
    value = nmeaDegrees(field);
    return true;
}

bool parseTimeField(const std::string& field, double& value) {
    if (field.size() < 7 || field[6] != '.')
        return false;
    value = nmeaTimeOfDay(field);
    return true;
}

nmeaParser::nmeaParser()
    : handlers_{{"GSA", &nmeaParser::onGsa}, {"GGA", &nmeaParser::onGga}, {"GSV", &nmeaParser::onGsv},
                {"RMC", &nmeaParser::onRmc}, {"VTG", &nmeaParser::onVtg}, {"GLL", &nmeaParser::onGll}} {}

bool nmeaParser::checkSentence(const std::string& line, size_t& length) {
    if (line.empty() || (line[0] != '$' && line[0] != '!'))
        return false;
    size_t n = line.size();
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n'))
        --n;
    length = n;
    if (n < 9 || line[n - 3] != '*')
        return false;
    uint8_t sum = 0;
    for (size_t i = 1; i < n - 3; ++i)
        sum ^= static_cast<uint8_t>(line[i]);
    const int high = hexDigit(line[n - 2]), low = hexDigit(line[n - 1]);
    return high >= 0 && low >= 0 && sum == static_cast<uint8_t>(high * 16 + low);
}

bool nmeaParser::parseLine(const std::string& line) {
    size_t n = 0;
    if (!checkSentence(line, n))
        return false;
    const std::string fields = n - 3 > 7 ? line.substr(7, n - 3 - 7) : std::string();
    return dispatchSentence(line.substr(1, 2), line.substr(3, 3), fields);
}

bool nmeaParser::dispatchSentence(const std::string& talker, const std::string& type, const std::string& text) {
    const auto handler = handlers_.find(type);
    if (handler == handlers_.end())
        return false;
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < text.size()) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return (this->*(handler->second))(talker, fields);
}

bool nmeaParser::onGll(const std::string&, const std::vector<std::string>& fields) {
    if (fields.size() < 6)
        return false;
    double latitude = notANumber, longitude = notANumber, time = notANumber;
    if (parseLatitudeField(fields[0], latitude) && fields[1] == "S")
        latitude = -latitude;
    if (parseLongitudeField(fields[2], longitude) && fields[3] == "W")
        longitude = -longitude;
    parseTimeField(fields[4], time);
    setGllFix(fields[5] == "A", latitude, longitude, time);
    return true;
}

void nmeaParser::setGllFix(bool statusValid, double latitude, double longitude, double time) {
    std::lock_guard guard(lock_);
    fix_.timeValid = !std::isnan(time);
    fix_.time = fix_.timeValid ? time : 0;
    fix_.latitude = latitude;
    fix_.longitude = longitude;
    fix_.statusValid = statusValid;
}

gllFix_t nmeaParser::fix() const {
    std::lock_guard guard(lock_);
    return fix_;
}

} // namespace comps::gps
