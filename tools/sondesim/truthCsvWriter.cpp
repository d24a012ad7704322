#include "tools/sondesim/truthCsvWriter.h"

#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <cmath>

namespace sondeSim {

namespace {
void writeLine(std::ofstream& out, const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out << ',';
        out << cells[i];
    }
}

// ISO 8601 UTC with milliseconds.
std::string isoTime(double utc) {
    const int64_t ms = std::llround(utc * 1000.0);
    const double whole = static_cast<double>(ms / 1000);
    std::string millis = kvUtils::integerText(ms % 1000);
    millis.insert(0, 3 - millis.size(), '0');
    return kvUtils::timeFormat("%Y-%m-%dT%H:%M:%S", whole) + "." + millis + "Z";
}
// The model's values: column name, decimals, value.
struct modelColumn_t {
    const char* name;
    int decimals;
    double (*value)(const flightSample_t&);
};

const modelColumn_t modelTable[] = {
    {"model_lat_deg", 8, [](const flightSample_t& f) { return f.lat; }},
    {"model_lon_deg", 8, [](const flightSample_t& f) { return f.lon; }},
    {"model_heightEllipsoid_m", 3, [](const flightSample_t& f) { return f.heightEllipsoid; }},
    {"model_heightGeometric_m", 3, [](const flightSample_t& f) { return f.heightGeometric; }},
    {"model_heightGeopotential_m", 3, [](const flightSample_t& f) { return f.heightGeopotential; }},
    {"model_ecefX_m", 3, [](const flightSample_t& f) { return f.ecef.x; }},
    {"model_ecefY_m", 3, [](const flightSample_t& f) { return f.ecef.y; }},
    {"model_ecefZ_m", 3, [](const flightSample_t& f) { return f.ecef.z; }},
    {"model_ecefVX_ms", 3, [](const flightSample_t& f) { return f.ecefVelocity.x; }},
    {"model_ecefVY_ms", 3, [](const flightSample_t& f) { return f.ecefVelocity.y; }},
    {"model_ecefVZ_ms", 3, [](const flightSample_t& f) { return f.ecefVelocity.z; }},
    {"model_velocityUp_ms", 3, [](const flightSample_t& f) { return f.velocityUp; }},
    {"model_pressure_hPa", 4, [](const flightSample_t& f) { return f.air.pressureHpa; }},
    {"model_temperature_C", 4, [](const flightSample_t& f) { return f.air.temperatureC; }},
    {"model_humidity_pct", 3, [](const flightSample_t& f) { return f.air.humidityPct; }},
    {"model_windSpeed_ms", 3, [](const flightSample_t& f) { return f.air.windSpeed; }},
    {"model_windDirection_deg", 2, [](const flightSample_t& f) { return f.air.windFromDeg; }},
    {"model_windEast_ms", 3, [](const flightSample_t& f) { return f.air.windEast; }},
    {"model_windNorth_ms", 3, [](const flightSample_t& f) { return f.air.windNorth; }},
};
} // namespace

const std::vector<std::string>& truthCsvWriter::leadingColumns() {
    static const std::vector<std::string> names = {"packet", "sample", "t_s",      "utc",
                                                   "phase",  "intact", "bitErrors"};
    return names;
}

const std::vector<std::string>& truthCsvWriter::modelColumns() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& c : modelTable)
            n.push_back(c.name);
        return n;
    }();
    return names;
}

bool truthCsvWriter::open(const std::string& path, const std::vector<std::string>& fieldNames) {
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_)
        return false;
    std::vector<std::string> header = leadingColumns();
    header.insert(header.end(), fieldNames.begin(), fieldNames.end());
    header.insert(header.end(), modelColumns().begin(), modelColumns().end());
    writeLine(out_, header);
    out_ << '\n';
    return static_cast<bool>(out_);
}

bool truthCsvWriter::write(uint32_t index, uint64_t firstSample, uint32_t bitErrors, const flightSample_t& f,
                           const encodedPacket_t& packet) {
    using kvUtils::fixedText;
    using kvUtils::integerText;
    std::vector<std::string> cells = {integerText(index),    integerText(firstSample), fixedText(f.t, 3),
                                      isoTime(f.utc),        phaseName(f.phase),       bitErrors ? "0" : "1",
                                      integerText(bitErrors)};
    cells.insert(cells.end(), packet.fields.begin(), packet.fields.end());
    for (const auto& c : modelTable)
        cells.push_back(fixedText(c.value(f), c.decimals));
    writeLine(out_, cells);
    out_ << '\n';
    return static_cast<bool>(out_);
}

bool truthCsvWriter::close() {
    if (!out_.is_open())
        return true;
    out_.close();
    return !out_.fail();
}

} // namespace sondeSim
