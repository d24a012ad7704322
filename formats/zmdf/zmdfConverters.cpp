#include "formats/zmdf/zmdfConverters.h"

#include "formats/zmdf/zmdfStreamReader.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "utilities/textEncodings.h"
#include "utilities/timeUtils.h"

#include <cstring>
#include <vector>

namespace zmdf {

namespace {

using table_t = meteoSession::telemetryDataClass;

// The data as UTF-16 units.
std::string utf16Text(const uint8_t* data, uint32_t size) {
    std::vector<uint16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    return kvUtils::utf16ToUtf8(units.data(), units.size());
}

template <class T> T numberAt(const uint8_t* data) {
    T value{};
    std::memcpy(&value, data, sizeof(T));
    return value;
}

// Every converter writes into the table's attribute holder; none without one.
template <class F> rawConverter_t::convert_t withHolder(F f) {
    return [f](table_t& table, const uint8_t* data, uint32_t size, const std::string& key) {
        if (const auto holder = table.options())
            f(table, *holder, data, size, key);
    };
}

const rawConverter_t::convert_t textConverter =
    withHolder([](table_t&, kvOptions::kvOptionsHolder& h, const uint8_t* d, uint32_t n, const std::string& key) {
        h.setString(key, utf16Text(d, n), false);
    });
const rawConverter_t::convert_t decimalTextConverter =
    withHolder([](table_t&, kvOptions::kvOptionsHolder& h, const uint8_t* d, uint32_t n, const std::string& key) {
        h.setLLong(key, static_cast<int32_t>(textInteger(utf16Text(d, n))));
    });
const rawConverter_t::convert_t doubleConverter =
    withHolder([](table_t&, kvOptions::kvOptionsHolder& h, const uint8_t* d, uint32_t, const std::string& key) {
        h.setDouble(key, numberAt<double>(d), false);
    });
const rawConverter_t::convert_t signed32Converter =
    withHolder([](table_t&, kvOptions::kvOptionsHolder& h, const uint8_t* d, uint32_t, const std::string& key) {
        h.setLLong(key, numberAt<int32_t>(d));
    });
const rawConverter_t::convert_t unsigned32Converter =
    withHolder([](table_t&, kvOptions::kvOptionsHolder& h, const uint8_t* d, uint32_t, const std::string& key) {
        h.setLLong(key, numberAt<uint32_t>(d));
    });
const rawConverter_t::convert_t signed64Converter =
    withHolder([](table_t&, kvOptions::kvOptionsHolder& h, const uint8_t* d, uint32_t, const std::string& key) {
        h.setLLong(key, numberAt<int64_t>(d));
    });
const rawConverter_t::convert_t decoderConverter =
    withHolder([](table_t&, kvOptions::kvOptionsHolder& h, const uint8_t*, uint32_t, const std::string&) {
        h.setString("decoder", "decTypeS7", false);
    });
const rawConverter_t::convert_t flightTimeConverter =
    withHolder([](table_t& table, kvOptions::kvOptionsHolder& h, const uint8_t* d, uint32_t, const std::string& key) {
        const double t = legacyDaysToSeconds(numberAt<double>(d));
        meteoSession::sessionAttributes attributes(table);
        if (key == "b")
            attributes.flyOutDate(kvUtils::dayStart(t), false);
        else if (key == "e")
            h.setDouble("optName", t - attributes.flyOutDate(), false);
    });

constexpr const char* ignoredPrefixes[] = {"tlga.",   "kn.ahdr.",  "kn.ehdr.",     "layer.",
                                           "bufr.hdr.", "glayer.ahdr.", "glayer.ehdr."};

} // namespace

double legacyDaysToSeconds(double days) {
    return kvUtils::oleDateToSeconds(days);
}

void fillConverters(converterTable_t& table) {
    struct entry_t {
        const char* name;
        uint32_t type;
        uint32_t size;
        const char* key; // null: ignored
        const rawConverter_t::convert_t* convert;
    };
    static const entry_t attributes[] = {
        {"ZND:SN", 7, 0, "sonde.serial", &textConverter},
        {"ZND:SENSN", 7, 0, "sonde.sensors.serial", &textConverter},
        {"ZND:MFD", 7, 0, "sonde.mfgdate", &textConverter},
        {"SONDE:TYPE", 7, 0, "-", &decoderConverter},
        {"FLY:DOWNRANGE", 10, 8, "vozu.dist", &doubleConverter},
        {"ST:DESCRIPT", 7, 0, "station.descript", &textConverter},
        {"FLY:OBSERVER_ID", 7, 0, "operator.id", &textConverter},
        {"SSA$KN04###TTBB", 7, 0, nullptr, nullptr},
        {"SSA$LAY###", 7, 0, nullptr, nullptr},
        {"SSA$BUFR###", 7, 0, nullptr, nullptr},
        {"GMT", 4, 4, nullptr, nullptr},
        {"FLY:CNTRS", 4, 4, "ascention.number", &signed32Converter},
        {"FLY:CNTRR", 4, 4, "ascention.try", &signed32Converter},
        {"FLY:BALLOONMANUFACTURER", 5, 8, "sonde.0-02-080", &signed64Converter},
        {"FLY:TYPEOFBALLOON", 5, 8, "sonde.0-02-081", &signed64Converter},
        {"FLY:BALLOONSHELTER", 5, 8, "sonde.0-02-083", &signed64Converter},
        {"FLY:GASINBALOON", 5, 8, "sonde.0-02-084", &signed64Converter},
        {"FLY:TERMINATEREASON", 5, 8, "fly.end.fcc", &signed64Converter},
        {"FLY:TRAIL_LEN", 10, 8, "sonde.0-02-086", &doubleConverter},
        {"FLY:GASVOLUME", 10, 8, "sonde.0-02-085", &doubleConverter},
        {"FLY:BALOONWEIGHT", 10, 8, "sonde.0-02-082", &doubleConverter},
        {"OSR.ONEN:TEMP", 10, 8, nullptr, nullptr},
        {"OSR.ONEN:HUMI", 10, 8, nullptr, nullptr},
        {"probe:Serial", 7, 0, "sonde.serial", &textConverter},
        {"probe:SensorSerial", 7, 0, "sonde.sensors.serial", &textConverter},
        {"probe:Date", 7, 0, "sonde.mfgdate", &textConverter},
        {"Station:Overcast", 7, 0, "surface.clouds", &textConverter},
        {"Station:WindVelocity", 10, 8, "surface.wind.speed", &doubleConverter},
        {"Station:WindDirection", 10, 8, "surface.wind.dir", &doubleConverter},
        {"Station:Pressure", 10, 8, "surface.pressure", &doubleConverter},
        {"Station:GNDtemp", 10, 8, "surface.temp", &doubleConverter},
        {"Station:GNDhym", 10, 8, "surface.humidity", &doubleConverter},
        {"CDATA:ProbeFreq", 10, 8, nullptr, nullptr},
        {"probe:A", 10, 8, nullptr, nullptr},
        {"probe:B", 10, 8, nullptr, nullptr},
        {"probe:C", 10, 8, nullptr, nullptr},
        {"Fly:Correction", 10, 8, nullptr, nullptr},
        {"CDATA:MaxHeight", 9, 8, "vozu.tohe", &doubleConverter},
        {"CDATA:MinHeight", 9, 8, "vozu.fromhe", &doubleConverter},
        {"Fly:StartTime", 10, 8, "b", &flightTimeConverter},
        {"Fly:StopTime", 10, 8, "e", &flightTimeConverter},
    };
    // The station descriptions go where the session declares them; the humidity
    // correction option the BUFR configuration reads is "bufr.0-02-103".
    static const entry_t dor[] = {
        {"station.lat", 4, 8, "station.pos.lat", &doubleConverter},
        {"station.lon", 4, 8, "station.pos.lon", &doubleConverter},
        {"station.lat2", 2, 0, nullptr, nullptr},
        {"station.lon2", 2, 0, nullptr, nullptr},
        {"station.heightcorr", 4, 8, "station.pos.alt", &doubleConverter},
        {"station.height", 4, 8, nullptr, nullptr},
        {"station.ecef_x", 4, 8, nullptr, nullptr},
        {"station.ecef_y", 4, 8, nullptr, nullptr},
        {"station.ecef_z", 4, 8, nullptr, nullptr},
        {"fly.type", 0, 1, nullptr, nullptr},
        {"station.synindex", 2, 0, "station.synindex", &textConverter},
        {"station.descript", 2, 0, "station.descript", &textConverter},
        {"st:district", 2, 0, "station.district", &textConverter},
        {"st:vpoint", 2, 0, "station.vpoint", &textConverter},
        {"st:msuid", 2, 0, nullptr, nullptr},
        {"st:spps", 2, 0, "station.spps", &textConverter},
        {".info.RadioZondType.b", 2, 0, "consts.0-02-011fm", &decimalTextConverter},
        {".info.RadioZondType", 2, 0, nullptr, nullptr},
        {".info.kn04typeid", 0, 4, nullptr, nullptr},
        {".info.a4", 2, 0, "consts.0-02-003", &decimalTextConverter},
        {".info.ORP", 2, 0, "consts.0-02-013", &decimalTextConverter},
        {".info.IspMSle", 2, 0, "consts.0-02-014", &decimalTextConverter},
        {"rkns.rkns_data_select_type", 0, 4, nullptr, nullptr},
        {"kn.timegmt_index", 0, 4, nullptr, nullptr},
        {"kn04knots", 5, 1, nullptr, nullptr},
        {"bufr.centre", 0, 4, "bufr.s1.centre", &unsigned32Converter},
        {"bufr.subcentre", 0, 4, "bufr.s1.subcentre", &unsigned32Converter},
        {"buf.61616_val", 2, 0, "consts.regional.data", &textConverter},
        {"kn.61616_val", 2, 0, nullptr, nullptr},
        {"bufr.h0-07-030", 4, 8, "station.pos.alt", &doubleConverter},
        {"bufr.h0-07-031", 4, 8, "surface.height", &doubleConverter},
        {"bufr.h0-07-007", 4, 8, "station.launchpad.height", &doubleConverter},
        {"bufr.007007", 4, 8, nullptr, nullptr},
        {"bufr.002102", 4, 8, "station.antenna.height", &doubleConverter},
        {"bufr.h0-01-001", 0, 4, nullptr, nullptr},
        {"bufr.h0-01-002", 0, 4, nullptr, nullptr},
        {"bufr.h0-02-003", 0, 4, nullptr, nullptr},
        {"bufr.hum_correction", 0, 4, "bufr.0-02-017", &unsigned32Converter},
        {"bufr.grndsystem", 0, 4, "bufr.0-02-066", &unsigned32Converter},
        {"bufr.002103", 0, 4, "bufr.0-02-103", &unsigned32Converter},
        {"bufr.002015", 0, 4, nullptr, nullptr},
        {"layer.word", 2, 0, "layer.hdrtext", &textConverter},
        {"bufr.hdr.prehdr", 2, 0, nullptr, nullptr},
        {"storm.prefix", 2, 0, "storm.hdrtext", &textConverter},
    };
    table.clear();
    for (const auto& [list, isAttribute] : {std::pair{attributes, true}, std::pair{dor, false}}) {
        const size_t count = isAttribute ? std::size(attributes) : std::size(dor);
        for (size_t i = 0; i < count; ++i) {
            const entry_t& e = list[i];
            rawConverter_t c;
            c.type = e.type;
            c.size = e.size;
            c.isAttribute = isAttribute;
            if (e.key)
                c.optionKey = e.key;
            if (e.convert)
                c.convert = *e.convert;
            table.emplace(e.name, std::move(c)); // the first entry of a name stays
        }
    }
}

bool applyRaw(const converterTable_t& converters, meteoSession::telemetryDataClass& table, uint32_t type,
              uint32_t size, const uint8_t* data, const std::string& name, bool isAttribute) {
    const auto it = converters.find(name);
    if (it == converters.end()) {
        for (const char* prefix : ignoredPrefixes)
            if (name.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    const rawConverter_t& c = it->second;
    if (c.type != type || (c.size != 0 && c.size != size) || c.isAttribute != isAttribute)
        return false;
    if (!c.optionKey.empty() && c.convert)
        c.convert(table, data, size, c.optionKey);
    return true;
}

} // namespace zmdf
