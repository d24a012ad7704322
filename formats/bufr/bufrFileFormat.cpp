#include "formats/bufr/bufrFileFormat.h"

#include "appCore/kvAppConfiguration.h"
#include "logControl/processLogger.h"
#include "formats/bufr/bufrBitWriter.h"
#include "formats/bufr/bufrSignificance.h"
#include "formats/fmtIOContext.h"
#include "formats/preparedDataFlags.h"
#include "formats/sondeCodes.h"
#include "formats/stationHeight.h"
#include "formats/tae3Table.h"
#include "formats/telegramTextWriter.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/buildInfo.h"
#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <cmath>
#include <ostream>

KV_LOG_GROUP("fmtBufr", "BUFR file format", 4);

namespace formats {

namespace {

constexpr uint32_t sigSurface = bufrSignificance::surface;
constexpr uint32_t sigStandard = bufrSignificance::standard;
constexpr uint32_t sigTropopause = bufrSignificance::tropopause;
constexpr uint32_t sigMaxWind = bufrSignificance::maxWind;
constexpr uint32_t sigTemperature = bufrSignificance::temperature;
constexpr uint32_t sigHumidity = bufrSignificance::humidity;
constexpr uint32_t sigWind = bufrSignificance::wind;
constexpr uint32_t sigTopOfWind = bufrSignificance::topOfWind;

constexpr double kelvin = 27315.0; // 0 °C in hundredths of a kelvin
constexpr double latitudeOffset = 9000000;
constexpr double longitudeOffset = 18000000;
constexpr double timeOffset = 8192;
constexpr size_t section1Length = 23;
constexpr uint8_t masterTableVersion = 27;

void putNumber(std::string& out, uint64_t value, int octets) {
    for (int i = octets - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A number of a header octet group; missing (all bits set) and logged when it does not fit.
void putHeaderNumber(std::string& out, int64_t value, int octets, const char* what) {
    const int64_t largest = (int64_t{1} << (8 * octets)) - 1;
    if (value < 0 || value > largest) {
        KVLOG_W << "BUFR " << what << " " << value << " does not fit, written as missing";
        value = largest;
    }
    putNumber(out, static_cast<uint64_t>(value), octets);
}

// Height of the cloud base by the TEMP code figure, in metres.
constexpr int cloudBaseHeights[] = {0, 50, 100, 200, 300, 600, 1000, 1500, 2000, 2500};

int digitOf(const std::string& text, size_t index) {
    if (index >= text.size() || text[index] < '0' || text[index] > '9')
        return -1;
    return text[index] - '0';
}

int64_t numberOf(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return kvUtils::parseInteger(text).value_or(-1);
}

} // namespace

bufrFileFormat::bufrFileFormat() = default;
bufrFileFormat::~bufrFileFormat() = default;

const fmtBasicInfo_t& bufrFileFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info{.id = "bufr",
                                     .name = "BUFR file",
                                     .className = className,
                                     .extension = "bufr",
                                     .description = "BUFR file format",
                                     .canSave = true,
                                     .canLoad = false,
                                     .textFormat = 0,
                                     .factory = factory};
    return info;
}

std::unique_ptr<formatBase> bufrFileFormat::factory() {
    return std::make_unique<bufrFileFormat>();
}

std::shared_ptr<kvOptions::kvOptDescriptors>
bufrFileFormat::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    return newConfigDescriptors(options, "Saving", "3|Bufr file format", className);
}

void bufrFileFormat::registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) {
    using namespace kvOptions;
    using choices_t = std::initializer_list<std::pair<const char*, const char*>>;
    auto declare = [&](const char* key, int32_t type, const char* group, int32_t order, const char* caption,
                       int64_t value, choices_t choices) {
        declareSessionOption(target, "Telegramms/Configs/Bufr", className, [&](kvOptionDescriptor& d) {
            d.setKey(key).setValueType(type).setGroup(group).setOrder(order).setCaption(caption);
            if (type == dvtString)
                d.setDefaultString(std::string());
            else
                d.setDefaultLLong(value);
            for (const auto& [choice, text] : choices)
                d.addChoice(choice, text);
        });
    };
    declare("bufr.hdrtext", dvtString, "", 10, "Telegramm pre-header", 0, {});
    declare("bufr.s1.centre", dvtInteger, "Bufr section 1", 10, "Centre ID", 4, {});
    declare("bufr.s1.subcentre", dvtInteger, "Bufr section 1", 20, "Subcentre ID", 0, {});
    declare("bufr.0-02-017", dvtInteger, "Bufr constants", 10,
            "Correction algorithms for humidity measurements", 0,
            {{"0", "0. No corrections"},
             {"1", "1. Time lag correction provided by the manufacturer"},
             {"2", "2. Solar radiation correction provided by the manufacturer"},
             {"3", "3. Solar radiation and time lag correction provided by the manufacturer"},
             {"7", "7. GRUAN solar radiation and time lag correction"},
             {"31", "31. Missing value"}});
    declare("bufr.0-02-066", dvtInteger, "Bufr constants", 20, "Radiosonde ground receiving system", 62,
            {{"0", "0. InterMet IMS 2000"},
             {"1", "1. InterMet IMS 1500C"},
             {"2", "2. Shanghai GTC1"},
             {"3", "3. Nanjing GTC2"},
             {"4", "4. Nanjing GFE(L)1"},
             {"5", "5. MARL-A radar"},
             {"6", "6. VEKTOR-M radar"},
             {"62", "62. Other"},
             {"63", "63. Missing value"}});
    declare("bufr.0-02-103", dvtInteger, "Bufr constants", 30, "Radome", 0,
            {{"0", "0. Radome not used"},
             {"1", "1. Radar antenna is protected by a radome"},
             {"3", "3. Missing value"}});
}

uint32_t bufrFileFormat::levelSignificance(uint32_t flags) {
    uint32_t s = 0;
    if (flags & flagGround)
        s |= sigSurface;
    if (flags & (flagIsobar | flagOnly1000hpa))
        s |= sigStandard;
    if (flags & flagTropopa)
        s |= sigTropopause;
    if (flags & (flagMaxWind | flagHighestWind))
        s |= sigMaxWind;
    if (flags & flagTemp)
        s |= sigTemperature;
    if (flags & flagHumi)
        s |= sigHumidity;
    if (flags & (flagSpeed | flagDir))
        s |= sigWind;
    return s;
}

int64_t bufrFileFormat::attributeInteger(const char* key, int64_t fallback) const {
    return options_ ? options_->getLLongOr(key, fallback) : fallback;
}

double bufrFileFormat::attributeDouble(const char* key, double fallback) const {
    return options_ ? options_->getDouble(key, static_cast<const double&>(fallback)) : fallback;
}

std::string bufrFileFormat::attributeText(const char* key) const {
    return options_ ? options_->getString(key, std::string()) : std::string();
}

int64_t bufrFileFormat::sondeCode(const char* name) const {
    return readSondeCode(table_->telemetry(), ioContext_->getDecoders(), name);
}

void bufrFileFormat::code(int64_t value, unsigned width, const char* element) {
    if (value < 0) {
        bitWriter_->writeMissing(width);
        return;
    }
    if (!bitWriter_->writeValue(value, width))
        KVLOGO_W << "BUFR " << element << ": " << value << " does not fit " << width
                 << " bits, written as missing";
}

void bufrFileFormat::value(double scaled, unsigned width, const char* element) {
    if (!bitWriter_->writeRounded(scaled, width))
        KVLOGO_W << "BUFR " << element << ": " << scaled << " does not fit " << width
                 << " bits, written as missing";
}

void bufrFileFormat::displacement(const kvBaseTypes::validatableValue<double>& position, double origin,
                                  double offset, unsigned width, const char* element) {
    if (position.valid)
        value((position.value - origin) * 100000.0 + offset, width, element);
    else
        bitWriter_->writeMissing(width);
}

// ---- the save

bool bufrFileFormat::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    const auto telemetry = context.getTelemetryData();
    if (!telemetry) {
        context.setError("Not enough data for building telegram", className);
        return false;
    }
    const meteoSession::tableLock lock = telemetry->lockRead();
    fmtPreparedDataRequest_t request;
    request.kind = tableBufr;
    request.excludeStartPoint = true;
    request.pressureDecimals = 1;
    request.stopAt100hPa = context.isPreliminary();
    const tae3::tae3Table table(context.getAppOptions(), context.getSource().get(), telemetry, request);
    if (table.levels.empty()) {
        context.setError("Not enough data for building telegram", className);
        return false;
    }
    const std::string message = encode(table, context);
    if (message.empty())
        return false;
    out.write(message.data(), static_cast<std::streamsize>(message.size()));
    return static_cast<bool>(out);
}

std::string bufrFileFormat::encode(const tae3::tae3Table& table, fmtIOContext_t& context) {
    ioContext_ = &context;
    table_ = &table;
    options_ = table.attributes();
    regionalText_ = attributeText("consts.regional.data");
    regionalOn_ = options_ && options_->getBool("consts.regional.use", false) && !regionalText_.empty();
    std::string message = buildMessage(nextUpdateNumber());
    table_ = nullptr;
    ioContext_ = nullptr;
    return message;
}

// The update sequence number: one more whenever the sounding's update date changes.
uint32_t bufrFileFormat::nextUpdateNumber() {
    int64_t number = attributeInteger("exportUpdateNumber", 0);
    const auto key = static_cast<int64_t>(static_cast<int32_t>(tae3::tae3Table::updateDateKey()));
    if (options_ && attributeInteger("exportUpdateDate", 0) != key) {
        options_->setLLong("exportUpdateDate", key);
        number = (number + 1) & 0xFF;
        options_->setLLong("exportUpdateNumber", number);
    }
    return static_cast<uint32_t>(number & 0xFF);
}

std::string bufrFileFormat::buildMessage(uint32_t updateNumber) {
    std::vector<bufrElement_t> elements = {
        {{3, 1, 128}, &bufrFileFormat::writeRadiosondeRegistration},
        {{0, 7, 7}, &bufrFileFormat::writeReleaseHeight},
        {{0, 2, 102}, &bufrFileFormat::writeAntennaHeight},
        {{2, 1, 133}, &bufrFileFormat::writeNothing},
        {{0, 25, 65}, &bufrFileFormat::writeOrientationCorrection},
        {{0, 25, 66}, &bufrFileFormat::writeOrientationCorrection},
        {{2, 1, 0}, &bufrFileFormat::writeNothing},
        {{3, 9, 52}, &bufrFileFormat::writeTempSequence},
    };
    if (regionalOn_)
        elements.push_back({{2, 5, 11}, &bufrFileFormat::writeRegionalGroup});

    std::string data;
    data.reserve(64 + 32 * table_->levels.size());
    bufrBitWriter bits(data);
    bitWriter_ = &bits;
    bool complete = true;
    for (const bufrElement_t& element : elements)
        if (!(this->*element.write)()) {
            complete = false;
            break;
        }
    bitWriter_ = nullptr;
    if (!complete)
        return {};
    bits.flush();

    const size_t section3Length = 7 + 2 * elements.size();
    const size_t section4Length = 4 + data.size();
    const size_t total = 8 + section1Length + section3Length + section4Length + 4;
    std::string message;
    message.reserve(total);
    message += "BUFR";
    putNumber(message, total, 3);
    message.push_back(4);

    // Section 1. The WMO codes are in UTC: the synoptic hour of the launch.
    putNumber(message, section1Length, 3);
    message.push_back(0);
    putHeaderNumber(message, attributeInteger("bufr.s1.centre", 4), 2, "originating centre");
    putHeaderNumber(message, attributeInteger("bufr.s1.subcentre", 0), 2, "originating sub-centre");
    message.push_back(static_cast<char>(updateNumber));
    message.push_back(0); // no optional section
    message.push_back(2); // vertical soundings other than satellite
    message.push_back(4); // international sub-category
    message.push_back(static_cast<char>(255));
    message.push_back(static_cast<char>(masterTableVersion));
    message.push_back(0);
    kvUtils::timeParts_t parts;
    kvUtils::timeToParts(table_->launchHour, parts);
    putNumber(message, parts.year, 2);
    message.push_back(static_cast<char>(parts.month));
    message.push_back(static_cast<char>(parts.day));
    message.push_back(static_cast<char>(parts.hour));
    message.push_back(static_cast<char>(parts.minute));
    message.push_back(static_cast<char>(static_cast<int>(parts.seconds)));
    message.push_back(0);

    // Section 3: one observed, uncompressed subset.
    putNumber(message, section3Length, 3);
    message.push_back(0);
    putNumber(message, 1, 2);
    message.push_back(static_cast<char>(128));
    for (const bufrElement_t& element : elements) {
        message.push_back(static_cast<char>(element.descriptor.f * 64 + element.descriptor.x));
        message.push_back(static_cast<char>(element.descriptor.y));
    }

    putNumber(message, section4Length, 3);
    message.push_back(0);
    message += data;
    message += "7777";
    return message;
}

// ---- the element writers

bool bufrFileFormat::writeRadiosondeRegistration() {
    bufrBitWriter& b = *bitWriter_;
    b.writeChars(attributeText("sonde.serial") + "/" + attributeText("sonde.sensors.serial"), 20, '\0');
    code(attributeInteger("ascention.number", 1), 14, "0 01 082");
    code(attributeInteger("ascention.try", 1), 3, "0 01 083");
    b.writeChars(attributeText("operator.id"), 4, '\0');
    code(sondeCode("0-02-015"), 4, "0 02 015");
    code(0, 5, "0 02 016");
    code(attributeInteger("bufr.0-02-017", 0), 5, "0 02 017");
    code(attributeInteger("bufr.0-02-066", 0), 6, "0 02 066");
    const auto& records = table_->telemetry().telemetry().records();
    const auto& tuner = records[static_cast<size_t>(table_->telemetry().beginIndex())].tuner;
    if (tuner.frequencyValid)
        value(tuner.frequency / 100000.0, 15, "0 02 067");
    else
        b.writeMissing(15);
    code(attributeInteger("sonde.0-02-080", 62), 6, "0 02 080");
    code(attributeInteger("sonde.0-02-081", 30), 5, "0 02 081");
    value(attributeDouble("sonde.0-02-082", 1) * 1000.0, 12, "0 02 082");
    code(attributeInteger("sonde.0-02-083", 14), 4, "0 02 083");
    code(attributeInteger("sonde.0-02-084", 2), 4, "0 02 084");
    value(attributeDouble("sonde.0-02-085", 1) * 1000.0, 13, "0 02 085");
    value(attributeDouble("sonde.0-02-086", 1) * 10.0, 10, "0 02 086");
    code(sondeCode("0-02-095"), 5, "0 02 095");
    code(sondeCode("0-02-096"), 5, "0 02 096");
    code(sondeCode("0-02-097"), 5, "0 02 097");
    code(attributeInteger("bufr.0-02-103", 0), 2, "0 02 103");
    code(sondeCode("0-02-191"), 4, "0 02 191");
    b.writeChars("KESTR" + kvUtils::shortVersionText(), 12, '\0');
    if (ioContext_->isPreliminary())
        b.writeMissing(5);
    else
        code(kvBaseTypes::flyCompletionCodeValue(
                 meteoSession::sessionAttributes(table_->telemetry()).flyEndCause()),
             5, "0 35 035");
    return true;
}

bool bufrFileFormat::writeReleaseHeight() {
    value(attributeDouble("station.launchpad.height", 0) + 1000.0, 17, "0 07 007");
    return true;
}

bool bufrFileFormat::writeAntennaHeight() {
    value(attributeDouble("station.antenna.height", 0), 8, "0 02 102");
    return true;
}

bool bufrFileFormat::writeNothing() {
    return true;
}

// Widened by 2 01 133 to 16 bits; no correction known.
bool bufrFileFormat::writeOrientationCorrection() {
    bitWriter_->writeMissing(16);
    return true;
}

bool bufrFileFormat::writeRegionalGroup() {
    bitWriter_->writeChars("61616 " + regionalText_, 11, '\0');
    return true;
}

bool bufrFileFormat::writeTempSequence() {
    bufrBitWriter& b = *bitWriter_;
    const auto& levels = table_->levels;
    std::vector<uint32_t> significance(levels.size());
    lat0_ = lon0_ = 0;
    size_t lastWind = levels.size();
    for (size_t i = 0; i < levels.size(); ++i) {
        const fmtPreparedLevel_t& level = levels[i];
        significance[i] = levelSignificance(level.flags);
        if ((significance[i] & sigSurface) && level.latitude.valid && level.longitude.valid) {
            lat0_ = level.latitude.value;
            lon0_ = level.longitude.value;
        }
        if (level.flags & (flagSpeed | flagDir))
            lastWind = i;
    }
    if (lastWind < levels.size())
        significance[lastWind] |= sigTopOfWind;

    // 3 01 111: identification.
    const std::string& index = table_->synIndex;
    code(numberOf(index.substr(0, 2)), 7, "0 01 001");
    code(numberOf(index.substr(2, 3)), 10, "0 01 002");
    const bool ship = attributeInteger("station.type", 0) == 2;
    // Character data are left-justified and padded with blanks; a ship without
    // a call sign (and any other station) gives the whole field missing.
    const std::string callSign = ship ? attributeText("station.spps") : std::string();
    b.writeChars(callSign, 9, callSign.empty() ? '\xFF' : ' ');
    int64_t sondeType = attributeInteger("consts.0-02-011b", 0);
    if (sondeType < 1)
        sondeType = sondeCode("0-02-011b");
    code(sondeType, 8, "0 02 011");
    code(attributeInteger("consts.0-02-013", -1), 4, "0 02 013");
    code(attributeInteger("consts.0-02-014", -1), 7, "0 02 014");
    code(attributeInteger("consts.0-02-003", -1), 4, "0 02 003");

    // 3 01 113: the launch time, UTC.
    code(18, 5, "0 08 021");
    kvUtils::timeParts_t parts;
    kvUtils::timeToParts(table_->launchTime, parts);
    code(parts.year, 12, "0 04 001");
    code(parts.month, 4, "0 04 002");
    code(parts.day, 6, "0 04 003");
    code(parts.hour, 5, "0 04 004");
    code(parts.minute, 6, "0 04 005");
    code(static_cast<int64_t>(parts.seconds), 6, "0 04 006");

    // 3 01 114: the launch site.
    value(std::round(lat0_ * 100000.0) + latitudeOffset, 25, "0 05 001");
    value(std::round(lon0_ * 100000.0) + longitudeOffset, 26, "0 06 001");
    const double groundHeight = options_ ? stationSeaLevelHeight(*options_, *ioContext_) : 0.0;
    value(std::round(groundHeight * 10.0) + 4000.0, 17, "0 07 030");
    value(std::round(attributeDouble("surface.height", 0) * 10.0) + 4000.0, 17, "0 07 031");
    value(std::round(attributeDouble("station.launchpad.height", 0)) + 1000.0, 17, "0 07 007");
    b.writeMissing(4); // 0 33 024

    // 3 02 049: the clouds of the TEMP cloud group (amount, low, base, middle, high).
    const std::string& clouds = table_->clouds;
    code(7, 6, "0 08 002");
    code(digitOf(clouds, 0), 4, "0 20 011");
    const int base = digitOf(clouds, 2);
    code(base < 0 ? -1 : cloudBaseHeights[base] / 10 + 40, 11, "0 20 013");
    const int low = digitOf(clouds, 1);
    code(low < 0 ? -1 : 30 + low, 6, "0 20 012");
    const int middle = digitOf(clouds, 3);
    code(middle < 0 ? -1 : 20 + middle, 6, "0 20 012");
    const int high = digitOf(clouds, 4);
    code(high < 0 ? -1 : 10 + high, 6, "0 20 012");
    b.writeMissing(6); // 0 08 002

    const double sea = attributeDouble("sea.wather.temp", -10);
    if (sea < -9.9)
        b.writeMissing(15);
    else
        value((273.15 + sea) * 100.0, 15, "0 22 043");

    // 3 03 054 for every level.
    code(static_cast<int64_t>(levels.size()), 16, "0 31 002");
    for (size_t i = 0; i < levels.size(); ++i) {
        const fmtPreparedLevel_t& level = levels[i];
        const bool surface = (significance[i] & sigSurface) != 0;
        if (level.flightTime.valid)
            value(level.flightTime.value + timeOffset, 15, "0 04 086");
        else
            b.writeMissing(15);
        code(significance[i], 18, "0 08 042");
        if (level.pressure > 0)
            value(level.pressure * 10.0, 14, "0 07 004");
        else
            b.writeMissing(14);
        value(level.height + 1000.0, 17, "0 10 009");
        if (surface) {
            code(static_cast<int64_t>(latitudeOffset), 25, "0 05 015");
            code(static_cast<int64_t>(longitudeOffset), 26, "0 06 015");
        } else {
            displacement(level.latitude, lat0_, latitudeOffset, 25, "0 05 015");
            displacement(level.longitude, lon0_, longitudeOffset, 26, "0 06 015");
        }
        if (level.temperature.valid)
            value(level.temperature.value * 100.0 + kelvin, 16, "0 12 101");
        else
            b.writeMissing(16);
        if (level.temperature.valid && level.dewPointDeficit.valid)
            value((level.temperature.value - level.dewPointDeficit.value) * 100.0 + kelvin, 16, "0 12 103");
        else
            b.writeMissing(16);
        double speed = level.windSpeed.valid ? level.windSpeed.value : 0.0;
        double direction = level.windDirection.valid ? level.windDirection.value : 0.0;
        roundWind(speed, direction, 1, 0);
        if (level.windDirection.valid)
            value(direction, 9, "0 11 001");
        else
            b.writeMissing(9);
        if (level.windSpeed.valid)
            value(speed * 10.0, 12, "0 11 002");
        else
            b.writeMissing(12);
    }

    // 3 03 051 for every maximum wind proper; those above 100 hPa only in a final message.
    std::vector<const fmtMaxWindItem_t*> shears;
    for (const fmtMaxWindList_t* list : {table_->lowerMaxWinds.get(), table_->upperMaxWinds.get()}) {
        if (!list || (list == table_->upperMaxWinds.get() && ioContext_->isPreliminary()))
            continue;
        for (const auto& item : list->items)
            if (item.isMaxWind && item.levelIndex < levels.size())
                shears.push_back(&item);
    }
    code(static_cast<int64_t>(shears.size()), 8, "0 31 001");
    for (const fmtMaxWindItem_t* item : shears) {
        const fmtPreparedLevel_t& level = levels[item->levelIndex];
        if (level.flightTime.valid)
            value(level.flightTime.value + timeOffset, 15, "0 04 086");
        else
            b.writeMissing(15);
        code(sigMaxWind | sigWind, 18, "0 08 042");
        value(level.pressure * 10.0, 14, "0 07 004");
        displacement(level.latitude, lat0_, latitudeOffset, 25, "0 05 015");
        displacement(level.longitude, lon0_, longitudeOffset, 26, "0 06 015");
        if (item->shearBelow.valid)
            value(item->shearBelow.value * 10.0, 12, "0 11 061");
        else
            b.writeMissing(12);
        if (item->shearAbove.valid)
            value(item->shearAbove.value * 10.0, 12, "0 11 062");
        else
            b.writeMissing(12);
    }
    return true;
}

} // namespace formats
