#include "formats/zmdf/zmdfFieldLinkage.h"

#include "formats/zmdf/zmdfStreamReader.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerWindSpeed.h"

#include <cmath>
#include <cstring>

namespace zmdf {

namespace {

using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using kvBaseTypes::zmFieldDescriptorStruct;

constexpr double radiansToDegrees = 57.29577951308232;
constexpr double degreesToRadians = 0.017453292519943295;

bool copy8(void* d, const uint8_t* s) {
    std::memcpy(d, s, 8);
    return true;
}
bool copy1(void* d, const uint8_t* s) {
    std::memcpy(d, s, 1);
    return true;
}
bool unsigned32(void* d, const uint8_t* s) {
    uint32_t v = 0;
    std::memcpy(&v, s, 4);
    const double x = v;
    std::memcpy(d, &x, 8);
    return true;
}
bool unsigned8(void* d, const uint8_t* s) {
    const double x = s[0];
    std::memcpy(d, &x, 8);
    return true;
}
bool tenths(void* d, const uint8_t* s) {
    const double x = s[0] / 10.0;
    std::memcpy(d, &x, 8);
    return true;
}
bool neverValid(void*, const uint8_t*) {
    return false;
}

bool recordHeight(const record_t& r, double& h) {
    h = r.coordFilt.geopotentialHeight;
    return r.coordFilt.geopotentialHeightValid;
}

} // namespace

const mnemonicPairs_t& mnemonicPairs() {
    static const mnemonicPairs_t pairs = {
        {"Sct", "mrts"},   {"-eX", "-eX"},    {"-eY", "-eY"},     {"-eZ", "-eZ"},     {"-fX", "-eXf"},
        {"-fY", "-eYf"},   {"-fZ", "-eZf"},   {"-sX", "-esX"},    {"-sY", "-esY"},    {"-sZ", "-esZ"},
        {"drt", "$flts"},  {"tmp1", "tmpr"},  {"tsrc", "tmp"},    {"tmp1f", "tmprf"}, {"tsrcf", "tmpf"},
        {"hym1", "hum"},   {"hymf", "humf"},  {"rc_t", "_"},      {"slwi", "#ext"},   {"slwd", "#exv"},
        {"Lat", "latf"},   {"Lon", "lonf"},   {"He", "hcorf"},    {"HeGP", "hphef"},  {"rssi2", "_"},
        {"pry", "npY"},    {"FHe", "hwgsf"},  {"sats", "ns0c"},   {"gats", "ns1c"},   {"hsp", "spdf"},
        {"lsp", "_"},      {"vspd", "_"},     {"g50", "_"},       {"g52", "_"},       {"wpr", "_"},
        {"wdpr", "_"},     {"hpr", "_"},      {"tpr", "_"},       {":tg", "_"},       {":tc", "_"},
        {"pddr", "rcdr"},  {"pdaz", "rcaz"},  {"pdea", "rcel"},   {"dpt", "dewpf"},   {"vspa", "wsarf"},
        {"prsr", "prc"},   {"prsrm", "prm"},  {"tuf", "tif"},     {"rssi1", "_"},     {"rssdb", "tird"},
        {"prz", "npXZ"},   {"gpsfx", "_"},
    };
    return pairs;
}

bool fieldLinkage_t::setupLinkage(const kvBaseTypes::descriptedStrVectorIface& descriptors,
                                  const mnemonicPairs_t& pairs) {
    const auto pair = pairs.find(mnemo);
    if (pair == pairs.end())
        return false;
    field = descriptors.findDescriptor(pair->second);
    adapter = nullptr;
    if (!field)
        return true;
    const int32_t fieldSize = field->size;
    const int32_t fieldKind = field->kind;
    if ((type == typeDouble || type == typeDouble2) && fieldKind == zmFieldDescriptorStruct::kindFloat &&
        size == fieldSize && size == 8) {
        adapter = copy8;
        return true;
    }
    if (mnemo == "slwi" && size == 1 && fieldSize == 2)
        adapter = neverValid;
    if (mnemo == "slwd" && size == 8 && fieldSize == 16)
        adapter = neverValid;
    if (mnemo == "HeGP")
        adapter = neverValid;
    if (type == 0 && fieldKind == zmFieldDescriptorStruct::kindInteger && size == fieldSize && size == 1) {
        adapter = copy1;
        return true;
    }
    if (type == 2 && fieldKind == zmFieldDescriptorStruct::kindFloat && size == 4) {
        if (fieldSize == 8)
            adapter = unsigned32;
        return true;
    }
    if (type == 1 && fieldKind == zmFieldDescriptorStruct::kindFloat && size == 8) {
        if (fieldSize == 8 && mnemo == "rssdb")
            adapter = copy8;
        return true;
    }
    if (size == 1 && fieldSize == 8) {
        if (mnemo == "prz")
            adapter = unsigned8;
        else if (mnemo == "pry")
            adapter = tenths;
    }
    return true;
}

void applyColumn(const fieldLinkage_t& column, const uint8_t* bytes, record_t& record) {
    if (!column.field || !column.adapter)
        return;
    auto* base = reinterpret_cast<uint8_t*>(&record);
    const bool valid = column.adapter(base + column.field->valueOffset, bytes);
    if (column.field->flagOffset != 0)
        base[column.field->flagOffset] = valid ? 1 : 0;
}

void completeRecords(std::vector<record_t>& records) {
    const record_t* previous = nullptr;
    for (record_t& r : records) {
        auto& w = r.windFilt;
        if (w.dirRadValid) {
            w.dirGrad = w.dirRad * radiansToDegrees;
            w.dirGradValid = true;
            if (previous) {
                meteoSession::telemetryProcessing::handlerWindSpeed::calcPlainAngle(previous->windFilt, w);
            } else {
                w.dirGradPlain = w.dirGrad;
                w.dirGradPlainValid = true;
            }
            if (!(w.speedNorthValid && w.speedEastValid)) {
                w.speedNorth = w.speed * std::cos(w.dirRad);
                w.speedEast = w.speed * std::sin(w.dirRad);
                w.speedNorthValid = w.speedEastValid = true;
            }
            previous = &r;
        }
        // A height from a missing height or latitude would be taken for a measurement.
        auto& c = r.coordFilt;
        const bool valid = c.heightCorrectedValid && c.wgs84Valid;
        c.geopotentialHeight = valid ? geoUtils::geopotential_height(c.heightCorrected, c.wgs84.lat * degreesToRadians) : 0;
        c.geopotentialHeightValid = valid;
        r.coord = c;
        r.wind = w;
        r.humiTemp = r.humiTempFilt;
    }
}

size_t findStartIndex(const std::vector<record_t>& records) {
    const size_t n = records.size();
    for (size_t i = n / 2; i >= 1; --i) {
        double here = 0;
        double below = 0;
        if (recordHeight(records[i], here) && recordHeight(records[i - 1], below) && below > here)
            return i;
    }
    return 0;
}

int64_t findEndIndex(const std::vector<record_t>& records) {
    const size_t n = records.size();
    for (size_t j = n / 2; j + 1 < n; ++j) {
        double here = 0;
        double next = 0;
        if (recordHeight(records[j], here) && recordHeight(records[j + 1], next) && here > next)
            return static_cast<int64_t>(j);
    }
    return static_cast<int64_t>(n) - 1;
}

} // namespace zmdf
