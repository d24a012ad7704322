#include "formats/fm35/fm35FileFormat.h"

#include "appCore/kvAppConfiguration.h"
#include "formats/fm35/fm35Groups.h"
#include "formats/fmtIOContext.h"
#include "formats/preparedDataFlags.h"
#include "formats/sondeCodes.h"
#include "formats/stationHeight.h"
#include "formats/tae3Table.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"
#include "utilities/numericUtils.h"
#include "utilities/stringUtils.h"
#include "utilities/timeUtils.h"

#include <cmath>

namespace formats {

namespace {

using fm35::digits;
using link_t = telegramGroupLink_t;

constexpr const char* notEnoughData = "Not enough data for building telegram";

// Whole hPa (part AA and BB) or tenths (part CC and DD) in three digits,
// rounded once from the full pressure.
std::string pressureDigits(double pressure, bool tenths) {
    return digits(kvUtils::roundCoded(tenths ? 10.0 * pressure : pressure) % 1000, 3);
}

std::string pressureDigits(const fmtPreparedLevel_t& level, bool tenths) {
    return pressureDigits(level.unroundedPressure, tenths);
}

// PP of a standard surface: tens of hPa in part AA, whole hPa in part CC.
std::string surfaceDigits(double pressure, bool partC) {
    const long long p = static_cast<long long>(pressure) % 1000;
    return digits(partC ? p : p / 10, 2);
}

bool humid(const fmtPreparedLevel_t& level) {
    return level.humidity.valid && std::llround(level.humidity.value) > 0;
}

link_t recordLink(const fmtPreparedLevel_t& level, int32_t kind) {
    if (!level.hasRecord)
        return {};
    return {kind, static_cast<uint32_t>(level.recordIndex)};
}

// Level numbers 11, 22 ... 99, then 11 again.
std::string levelNumber(int n) {
    const char digit = static_cast<char>('0' + (n - 1) % 9 + 1);
    return std::string(2, digit);
}

std::string pressureText(double pressure) {
    return kvUtils::integerText(std::llround(pressure));
}

} // namespace

fm35FileFormat::fm35FileFormat() = default;
fm35FileFormat::~fm35FileFormat() = default;

const fmtBasicInfo_t& fm35FileFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info{.id = "fm-35",
                                     .name = "FM-35",
                                     .className = className,
                                     .extension = "FM35",
                                     .description = "FM-35 coding format",
                                     .canSave = true,
                                     .canLoad = false,
                                     .textFormat = 1,
                                     .factory = factory,
                                     .descriptionsSupported = true};
    return info;
}

std::unique_ptr<formatBase> fm35FileFormat::factory() {
    return std::make_unique<fm35FileFormat>();
}

std::shared_ptr<kvOptions::kvOptDescriptors>
fm35FileFormat::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    auto set = newConfigDescriptors(options, "1. Saving", std::string(), className);
    if (!set)
        return set;
    using namespace kvOptions;
    auto declare = [&](const char* page, const char* key, int32_t type, int32_t order,
                       const char* caption) -> kvOptionDescriptor& {
        return set->newDescriptor()
            ->setPage(page)
            .setOwnerClass(className)
            .setOrder(order)
            .setKey(key)
            .setValueType(type)
            .setCaption(caption);
    };
    const char* saving = "1. Saving";
    declare(saving, "tempType", dvtInteger, 4, "FM-35 type")
        .setDefaultLLong(-1)
        .addChoice("-1", "Defined by station config")
        .addChoice("0", "TEMP")
        .addChoice("1", "TEMP MOBIL")
        .addChoice("2", "TEMP SHIP")
        .addChoice("3", "TEMP DROP");
    declare(saving, "saveAA", dvtBool, 10, "Make AA part").setDefaultBool(true);
    declare(saving, "saveBB", dvtBool, 11, "Make BB part").setDefaultBool(true);
    declare(saving, "saveCC", dvtBool, 12, "Make CC part").setDefaultBool(true);
    declare(saving, "saveDD", dvtBool, 13, "Make DD part").setDefaultBool(true);
    declare(saving, "hdr-add-rn", dvtBool, 14, "Add \\r\\n after header/tail texts").setDefaultBool(false);
    struct text_t {
        const char* page;
        const char* key;
        int32_t order;
        const char* caption;
    };
    static constexpr text_t texts[] = {
        {"2. Group A headers", "hdr-a-b", 40, "Head text"},
        {"2. Group A headers", "hdr-a-e", 42, "Tail text"},
        {"3. Group B headers", "hdr-b-b", 40, "Head text"},
        {"3. Group B headers", "hdr-b-e", 42, "Tail text"},
        {"4. Group C headers", "hdr-c-b", 40, "Head text"},
        {"4. Group C headers", "hdr-c-e", 42, "Tail text"},
        {"5. Group D headers", "hdr-d-b", 40, "Head text"},
        {"5. Group D headers", "hdr-d-e", 42, "Tail text"},
        {"6. Telegram headers", "hdr-b", 40, "Head text"},
        {"6. Telegram headers", "hdr-e", 42, "Tail text"},
    };
    for (const text_t& t : texts)
        declare(t.page, t.key, dvtString, t.order, t.caption)
            .setDefaultString(std::string())
            .setMultiLine(true)
            .setButtonCaption("Edit...")
            .setActionKind("maskMultiline");
    return set;
}

void fm35FileFormat::registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) {
    auto declare = [&](const char* key, int64_t value, int32_t order, const char* caption) {
        declareSessionOption(target, "Telegramms/Configs/FM-35", className,
                             [&](kvOptions::kvOptionDescriptor& d) {
                                 d.setKey(key)
                                     .setValueType(kvOptions::dvtInteger)
                                     .setGroup(std::string())
                                     .setOrder(order)
                                     .setCaption(caption)
                                     .setDefaultLLong(value);
                             });
    };
    declare("fm-35.maxw.maxpc", 3, 10, "Maximal maxwind points count in section");
    declare("consts.0-02-011fm", 0, 30, "Radiosonde type code [FM35-38] (0 - set by sonde type)");
}

bool fm35FileFormat::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    stream_ = &out;
    context_ = &context;
    const auto telemetry = context.getTelemetryData();
    if (!telemetry) {
        context.setError(notEnoughData, className);
        return false;
    }
    writer_ = std::make_unique<telegramTextWriter>(&out);
    writer_->setDescriptions(context.withDescriptions());
    const meteoSession::tableLock lock = telemetry->lockRead();
    sessionOptions_ = telemetry->options();
    if (!sessionOptions_ && context.getSource())
        sessionOptions_ = context.getSource()->options();

    const auto& configuration = context.getConfigOptions();
    tempType_ = static_cast<int32_t>(configuration ? configuration->getLLong("tempType", int64_t{-1}) : -1);
    if (tempType_ < 0)
        tempType_ = static_cast<int32_t>(sessionInteger("station.type", 0));

    fmtPreparedDataRequest_t request;
    request.kind = tableFM35;
    request.excludeStartPoint = true;
    request.pressureDecimals = 1;
    request.maxWindCount = static_cast<uint32_t>(std::max<int64_t>(sessionInteger("fm-35.maxw.maxpc", 3), 0));
    request.stopAt100hPa = context.isPreliminary();
    table_ = std::make_unique<tae3::tae3Table>(context.getAppOptions(), context.getSource().get(),
                                               telemetry, request);
    const bool written = writeMessage();
    table_.reset();
    writer_.reset();
    return written;
}

bool fm35FileFormat::writeMessage() {
    if (table_->levels.empty()) {
        context_->setError(notEnoughData, className);
        return false;
    }
    const auto& records = table_->telemetry().telemetry().records();
    const fmtPreparedLevel_t last =
        levelFromRecord(records[static_cast<size_t>(table_->telemetry().endIndex())]);
    lastIsobarIndex_ = -1;
    if (last.pressure > 0)
        for (size_t i = 0; i < tae3::standardIsobarCount; ++i) {
            const double p = tae3::standardIsobars[i];
            if (p < last.pressure)
                continue;
            if (p < 100)
                break;
            lastIsobarIndex_ = static_cast<int32_t>(i);
        }
    if (lastIsobarIndex_ < 0) {
        context_->setError("Not enough data for building telegramm", className);
        return false;
    }
    dataAbove100_ =
        !context_->isPreliminary() && table_->hasLevelAbove(100, flagHumi | flagTemp | flagTropopa);

    writeHeaderTail("hdr-b", "Telegram header", "Telegram header text");
    const auto& configuration = context_->getConfigOptions();
    struct part_t {
        const char* option;
        bool (fm35FileFormat::*write)();
    };
    static constexpr part_t parts[] = {{"saveAA", &fm35FileFormat::writePartA},
                                       {"saveBB", &fm35FileFormat::writePartB},
                                       {"saveCC", &fm35FileFormat::writePartC},
                                       {"saveDD", &fm35FileFormat::writePartD}};
    for (const part_t& part : parts) {
        if (configuration && !configuration->getBool(part.option, true))
            continue;
        writer_->resetGroupCount();
        if (!(this->*part.write)()) {
            context_->setError("Section export falied", className);
            return false;
        }
    }
    writeHeaderTail("hdr-e", "Telegram tail", "Telegram tail text");
    return true;
}

int64_t fm35FileFormat::sessionInteger(const char* key, int64_t fallback) const {
    return sessionOptions_ ? sessionOptions_->getLLongOr(key, fallback) : fallback;
}

void fm35FileFormat::writeHeaderTail(const char* key, const char* caption, const char* description) {
    const auto& configuration = context_->getConfigOptions();
    if (!configuration)
        return;
    std::string text = configuration->getString(key, std::string());
    if (text.empty())
        return;
    text = context_->expandTemplate(text);
    if (configuration->getBool("hdr-add-rn", false))
        text += "\r\n";
    writer_->writeDescription(0, caption);
    writer_->writeGroup(text, description, 0, telegramTextWriter::noValue);
}

std::string fm35FileFormat::partTag(const std::string& letters) const {
    switch (tempType_) {
    case tempMobil:
        return "II" + letters;
    case tempShip:
        return "UU" + letters;
    case tempDrop:
        return "XX" + letters;
    default:
        return "TT" + letters;
    }
}

std::string fm35FileFormat::callSign() {
    if (callSignText_.empty())
        callSignText_ =
            sessionOptions_ ? sessionOptions_->getString("station.spps", std::string("/////")) : "/////";
    return callSignText_;
}

std::string fm35FileFormat::completionCharacter() const {
    return kvBaseTypes::flyCompletionCodeDigit(
        meteoSession::sessionAttributes(table_->telemetry()).flyEndCause());
}

void fm35FileFormat::writeIdentification(const std::string& letters, bool withPlace, const std::string& fifth,
                                         const std::string& fifthDescription, double fifthValue,
                                         int32_t fifthDecimals, bool stationGroups) {
    writer_->writeDescription(0, "Part " + letters);
    writer_->writeDescription(1, "Part header");
    writer_->writeDescription(2, "Part ID");
    writer_->writeGroup(partTag(letters), "TAG string", 0, telegramTextWriter::noValue);
    writer_->writeGroup("  ", std::string(), 0, telegramTextWriter::noValue);
    writer_->nextGroup();
    if (withPlace)
        writer_->writeDescription(2, "Date-time and place");
    if (tempType_ == tempMobil || tempType_ == tempShip) {
        writer_->writeGroup(callSign(), "DDDD Parameter", 0, telegramTextWriter::noValue);
        writer_->nextGroup();
    }
    writer_->writeDescription(2, "Abservation time");
    // The WMO codes are in UTC: the synoptic hour of the launch, not the tables' time.
    writer_->writeGroup(kvUtils::timeFormat("%d%H", table_->launchHour), "DD(day)HH(hour)", 0, telegramTextWriter::noValue);
    writer_->writeGroup(fifth, fifthDescription, fifthValue, fifthDecimals);
    writer_->nextGroup();
    if (stationGroups)
        writeStationGroups();
}

void fm35FileFormat::writeStationGroups() {
    if (tempType_ == tempLand) {
        const std::string& index = table_->synIndex;
        writer_->writeGroup(index.substr(0, 2), "District code", 0, telegramTextWriter::noValue);
        writer_->writeGroup(index.substr(2, 3), "Station number", 0, telegramTextWriter::noValue);
        writer_->nextGroup();
    } else if (tempType_ == tempMobil || tempType_ == tempShip || tempType_ == tempDrop) {
        writePosition();
    }
}

// ---- group encoders

void fm35FileFormat::writeTemperature(double t, const link_t& link) {
    writer_->writeGroup(fm35::temperatureCode(t), "Temperature: %1", t, 1, link);
}

void fm35FileFormat::writeDewPointDepression(double depression, bool valid) {
    if (!valid) {
        writer_->writeGroup("//", "No dew point lack value", 0, telegramTextWriter::noValue);
        return;
    }
    writer_->writeGroup(fm35::dewPointDepressionCode(depression), "Dew point lack value: %1",
                        std::fabs(depression), 1);
}

void fm35FileFormat::writeWind(double direction, double speed, bool next, const link_t& link) {
    writer_->writeDescription(2, "Wind group", link);
    const std::string group = fm35::windCode(direction, speed);
    double roundedSpeed = speed;
    double roundedDirection = direction;
    roundWind(roundedSpeed, roundedDirection, 0, 1);
    writer_->writeGroup(group.substr(0, 2), "Direction: %1", roundedDirection, 0, link);
    writer_->writeGroup(group.substr(2), "Speed: %1 m/s", roundedSpeed, 1, link);
    if (next)
        writer_->nextGroup();
    writer_->writeDescription(2, std::string());
}

void fm35FileFormat::writeIsobarHeight(const std::string& codeDigits, const fmtPreparedLevel_t& level) {
    writer_->writeGroup(codeDigits, "Block code %1hPa", level.pressure, 0);
    writer_->writeGroup(fm35::isobarHeightCode(level.pressure, level.unroundedHeight), "Height %1m",
                        level.height, 1);
    writer_->nextGroup();
}

void fm35FileFormat::writeLevelTemperature(const fmtPreparedLevel_t& level, const link_t& link) {
    if (!level.temperature.valid)
        writer_->writeGroup("///", "No temp data", 0, telegramTextWriter::noValue);
    else
        writeTemperature(level.temperature.value, link);
    if (!level.dewPointDeficit.valid || !level.temperature.valid)
        writer_->writeGroup("//", "No humidity data", 0, telegramTextWriter::noValue);
    else
        writeDewPointDepression(level.dewPointDeficit.value, humid(level));
    writer_->nextGroup();
}

void fm35FileFormat::writeIsobarBlock(const std::string& codeDigits, const fmtPreparedLevel_t& level) {
    writeIsobarHeight(codeDigits, level);
    writeLevelTemperature(level, {});
    if (!level.windDirection.valid || !level.windSpeed.valid) {
        writer_->writeGroup("/////", "No wind data", 0, telegramTextWriter::noValue);
        writer_->nextGroup();
    } else {
        writeWind(level.windDirection.value, level.windSpeed.value, true);
    }
    writer_->writeDescription(2, std::string());
}

void fm35FileFormat::writeSurfaceBlock(const std::string& codeDigits, double pressure, double temperature,
                                       double depression, double direction, double speed, double humidity) {
    writer_->writeDescription(2, "Pressure group");
    writer_->writeGroup(codeDigits, "Code digits", 0, telegramTextWriter::noValue);
    writer_->writeGroup(pressureDigits(pressure, false), "Pressure: %1", pressure, 1);
    writer_->nextGroup();
    writer_->writeDescription(2, "Temp group");
    writeTemperature(temperature);
    writeDewPointDepression(depression, std::llround(humidity) > 0);
    writer_->nextGroup();
    writeWind(direction, speed, true);
    writer_->writeDescription(2, std::string());
}

void fm35FileFormat::writePosition() {
    writer_->writeDescription(1, "fly-up point coordinates");
    writer_->writeDescription(2, "Latitude and longitude");
    // The launch point is the station, as BUFR gives it; the first record's
    // position only stands in when the station's is unknown.
    const fmtPreparedLevel_t& station = table_->surfaceLevel;
    const auto& records = table_->telemetry().telemetry().records();
    const fmtPreparedLevel_t launch =
        levelFromRecord(records[static_cast<size_t>(std::max(table_->telemetry().beginIndex(), 0))]);
    const bool known = table_->surfaceDataValid && station.latitude.valid && station.longitude.valid;
    const double lat = known ? station.latitude.value : launch.latitude.value;
    const double lon = known ? station.longitude.value : launch.longitude.value;
    const fm35::positionGroups_t g = fm35::positionGroups(lat, lon);
    writer_->writeGroup(g.latitude.substr(0, 2), "Code digits", 0, telegramTextWriter::noValue);
    writer_->writeGroup(g.latitude.substr(2), "Latitude", lat, 6);
    writer_->nextGroup();
    writer_->writeGroup(g.longitude.substr(0, 1), "Qc - octant", 0, telegramTextWriter::noValue);
    writer_->writeGroup(g.longitude.substr(1), "Longitude", lon, 6);
    writer_->nextGroup();
    writer_->writeDescription(2, "Other coords");
    writer_->writeGroup(g.square.substr(0, 3), "Mersden quadrant number", 0, telegramTextWriter::noValue);
    writer_->writeGroup(g.square.substr(3), "Degrees LSB", 0, telegramTextWriter::noValue);
    writer_->nextGroup();
    if (tempType_ == tempMobil) {
        writer_->writeDescription(2, "Station height");
        writer_->writeGroup(stationHeightDigits(std::llround(table_->stationHeight)) + "1", "height: %1",
                            table_->stationHeight, 1);
        writer_->nextGroup();
    }
    writer_->writeDescription(2, std::string());
}

// ---- parts AA and CC

bool fm35FileFormat::writePartA() {
    writeHeaderTail("hdr-a-b", "Part A header", "Part A header text");
    const double lastIsobar = tae3::standardIsobars[lastIsobarIndex_];
    writeIdentification("AA", true, fm35::isobarIndicator(lastIsobar, true), "Last isobar: %1 hPa",
                        lastIsobar, 1, true);
    const tae3::tae3Table& t = *table_;
    writer_->writeDescription(1, "Surface data");
    writeSurfaceBlock("99", t.surfacePressure, t.surfaceTemperature, t.surfaceTemperature - t.surfaceDewPoint,
                      t.surfaceWindDirection, t.surfaceWindSpeed, t.surfaceHumidity);
    writer_->writeDescription(1, "Isobaric surfaces");
    for (int32_t i = 0; i <= lastIsobarIndex_; ++i) {
        const double p = tae3::standardIsobars[i];
        const fmtPreparedLevel_t* level = table_->standardLevel(p);
        if (!level)
            continue;
        writer_->writeDescription(2, "Isobar " + pressureText(p));
        if (level->flags & flagOnly1000hpa) {
            writeIsobarHeight(surfaceDigits(p, false), *level);
            writer_->writeGroup("/////", "No temperature data available", 0, telegramTextWriter::noValue);
            writer_->nextGroup();
            if (i < lastIsobarIndex_) {
                writer_->writeGroup("/////", "No wind data available", 0, telegramTextWriter::noValue);
                writer_->nextGroup();
            }
        } else {
            writeIsobarBlock(surfaceDigits(p, false), *level);
        }
    }
    writeTropopauses(false);
    writeMaxWinds(t.lowerMaxWinds.get(), false);
    writer_->finishPart();
    writeHeaderTail("hdr-a-e", "Part A tail", "Part A tail text");
    return true;
}

bool fm35FileFormat::writePartC() {
    writeHeaderTail("hdr-c-b", "Part C header", "Part C header text");
    const auto& records = table_->telemetry().telemetry().records();
    const fmtPreparedLevel_t last =
        levelFromRecord(records[static_cast<size_t>(table_->telemetry().endIndex())]);
    size_t lastIndex = static_cast<size_t>(lastIsobarIndex_);
    if (last.pressure > 0)
        for (size_t i = 0; i < tae3::standardIsobarCount; ++i)
            if (tae3::standardIsobars[i] >= last.pressure)
                lastIndex = i;
    const double lastIsobar = tae3::standardIsobars[lastIndex];
    if (lastIsobar >= 100) {
        if (dataAbove100_)
            writeIdentification("CC", true, "/", "No last isobar code", 0, telegramTextWriter::noValue, true);
        else
            writeIdentification("CC", true, completionCharacter(), "Fly completion code char", 0, telegramTextWriter::noValue,
                                true);
        writer_->writeDescription(1, std::string());
        writer_->writeDescription(2, std::string());
        writer_->writeGroup("NIL", "No data", 0, telegramTextWriter::noValue);
    } else {
        writeIdentification("CC", true, fm35::isobarIndicator(lastIsobar, false), "Last isobar: %1 hPa",
                            lastIsobar, 1, true);
        writer_->writeDescription(1, "Isobaric surfaces");
        for (size_t i = static_cast<size_t>(lastIsobarIndex_) + 1; i <= lastIndex; ++i) {
            const double p = tae3::standardIsobars[i];
            if (const fmtPreparedLevel_t* level = table_->standardLevel(p)) {
                writer_->writeDescription(2, "Isobar " + pressureText(p));
                writeIsobarBlock(surfaceDigits(p, true), *level);
            }
        }
        writeTropopauses(true);
        writeMaxWinds(table_->upperMaxWinds.get(), true);
    }
    writer_->finishPart();
    writeHeaderTail("hdr-c-e", "Part C tail", "Part C tail text");
    return true;
}

// Part AA: tropopauses from the ground up to 100 hPa; part CC: those at 100 hPa and above.
void fm35FileFormat::writeTropopauses(bool upper) {
    writer_->writeDescription(1, "Tropopauses");
    bool written = false;
    for (const auto& level : table_->levels) {
        if (!(level.flags & flagTropopa))
            continue;
        if (!upper && level.pressure < 100)
            break;
        if (upper && level.pressure > 100)
            continue;
        const link_t link = recordLink(level, 1);
        writer_->writeDescription(2, "tropopause at " + pressureText(level.pressure) + " hPa", link);
        writer_->writeGroup("88", "Code digits", 0, telegramTextWriter::noValue);
        writer_->writeGroup(pressureDigits(level, upper), "Pressure level %1 hPa", level.pressure, 1);
        writer_->nextGroup();
        writeLevelTemperature(level, link);
        if (!level.windDirection.valid || !level.windSpeed.valid) {
            writer_->writeGroup("/////", "No wind data", 0, telegramTextWriter::noValue);
            writer_->nextGroup();
        } else {
            writeWind(level.windDirection.value, level.windSpeed.value, true, link);
        }
        written = true;
    }
    if (!written) {
        writer_->writeGroup("88999", "No tropopauses code", 0, telegramTextWriter::noValue);
        writer_->nextGroup();
    }
}

void fm35FileFormat::writeMaxWinds(const fmtMaxWindList_t* list, bool upper) {
    writer_->writeDescription(1, "Maximal wind");
    if (!list || list->items.empty()) {
        writer_->writeGroup("77999", "No maximal wind data", 0, telegramTextWriter::noValue);
        writer_->nextGroup();
        return;
    }
    for (size_t k = 0; k < list->items.size(); ++k) {
        const fmtMaxWindItem_t& item = list->items[k];
        const fmtPreparedLevel_t* level = table_->levelAt(item.levelIndex);
        if (!level)
            continue;
        writer_->writeDescription(2, "Max wind point");
        if (k == 0 && list->topMark)
            writer_->writeGroup("66", "Code digits (Top point)", 0, telegramTextWriter::noValue);
        else
            writer_->writeGroup("77", "Code digits", 0, telegramTextWriter::noValue);
        writer_->writeGroup(pressureDigits(*level, upper), "Pressure %1 hPa", level->pressure, 1);
        writer_->nextGroup();
        writeWind(level->windDirection.value, level->windSpeed.value, true);
        if (!(level->flags & flagMaxWind))
            continue;
        writer_->writeDescription(2, "Wind shift");
        writer_->writeGroup("4", "Code group digit", 0, telegramTextWriter::noValue);
        if (item.shearBelow.valid)
            writer_->writeGroup(digits(std::llround(item.shearBelow.value), 2), "Down wind shift value = %1",
                                item.shearBelow.value, 1);
        else
            writer_->writeGroup("//", "No down wind shift data", 0, telegramTextWriter::noValue);
        if (item.shearAbove.valid)
            writer_->writeGroup(digits(std::llround(item.shearAbove.value), 2), "Upper wind shift value = %1",
                                item.shearAbove.value, 1);
        else
            writer_->writeGroup("//", "No upper wind shift data", 0, telegramTextWriter::noValue);
        writer_->nextGroup();
    }
}

// ---- parts BB and DD

bool fm35FileFormat::writePartB() {
    writeHeaderTail("hdr-b-b", "Part B header", "Part B header text");
    writeIdentification("BB", false, kvUtils::integerText(sessionInteger("consts.0-02-003", 8)),
                        "Equipment type code", 0, telegramTextWriter::noValue, true);
    const tae3::tae3Table& t = *table_;
    writer_->writeDescription(1, "Surface data");
    writer_->writeDescription(2, "Pressure group");
    writer_->writeGroup("00", "Code digits", 0, telegramTextWriter::noValue);
    writer_->writeGroup(pressureDigits(t.surfacePressure, false), "Pressure = %1", t.surfacePressure, 1);
    writer_->nextGroup();
    writer_->writeDescription(2, "Temperature group");
    writeTemperature(t.surfaceTemperature);
    writeDewPointDepression(t.surfaceTemperature - t.surfaceDewPoint, std::llround(t.surfaceHumidity) > 0);
    writer_->nextGroup();
    writeSignificantLevels(false);

    writer_->writeDescription(1, "Wind specpoints");
    writer_->writeGroup("21212", "Code group header", 0, telegramTextWriter::noValue);
    writer_->nextGroup();
    writer_->writeDescription(2, "Surface data");
    writer_->writeGroup("00", "Code digits", 0, telegramTextWriter::noValue);
    writer_->writeGroup(pressureDigits(t.surfacePressure, false), "Pressure = %1", t.surfacePressure, 1);
    writer_->nextGroup();
    writeWind(t.surfaceWindDirection, t.surfaceWindSpeed, true);
    writeWindLevels(false);

    writer_->writeDescription(1, "Radiation corrections");
    writer_->writeGroup("31313", "Code beginning digits", 0, telegramTextWriter::noValue);
    writer_->nextGroup();
    writer_->writeDescription(2, "Sonde information");
    writer_->writeGroup(kvUtils::integerText(sessionInteger("consts.0-02-013", 5)), "Correction information",
                        0, telegramTextWriter::noValue);
    int64_t sondeType = sessionInteger("consts.0-02-011fm", 19);
    if (sondeType <= 0)
        sondeType = readSondeCode(table_->telemetry(), context_->getDecoders(), "0-02-011fm");
    writer_->writeGroup(sondeType < 0 ? "//" : digits(sondeType, 2), " Tracking technique", 0, telegramTextWriter::noValue);
    writer_->writeGroup(digits(sessionInteger("consts.0-02-014", 8), 2), "Follow method", 0, telegramTextWriter::noValue);
    writer_->nextGroup();
    writer_->writeDescription(2, "Fly beginning time");
    writer_->writeGroup("8", "Code digit", 0, telegramTextWriter::noValue);
    writer_->writeGroup(kvUtils::timeFormat("%H%M", t.launchTime), "Time", 0, telegramTextWriter::noValue);
    writer_->nextGroup();
    if (tempType_ == tempShip) {
        const double sea = sessionOptions_ ? sessionOptions_->getDouble("sea.wather.temp", 3.0) : 3.0;
        writer_->writeGroup("9", "Code digit", 0, telegramTextWriter::noValue);
        writer_->writeGroup(sea >= 0 ? "0" : "1", "Temp sign code", 0, telegramTextWriter::noValue);
        writer_->writeGroup(digits(std::llround(std::fabs(10.0 * sea)), 3), "Temp value = %1", 0, telegramTextWriter::noValue);
        writer_->nextGroup();
    }
    writer_->writeDescription(1, "Cloudness data");
    writer_->writeGroup("41414", "Cloudness data code", 0, telegramTextWriter::noValue);
    writer_->nextGroup();
    const std::string clouds = kvUtils::padLeft(t.clouds, 5, '/');
    static constexpr const char* cloudParts[] = {"Clouds count", "Low level", "Height", "Middle level",
                                                 "Top level"};
    for (size_t i = 0; i < 5; ++i)
        writer_->writeGroup(clouds.substr(i, 1), cloudParts[i], 0, telegramTextWriter::noValue);
    writer_->nextGroup();
    if (sessionOptions_ && sessionOptions_->getBool("consts.regional.use", false)) {
        const std::string regional = sessionOptions_->getString("consts.regional.data", std::string());
        if (!regional.empty()) {
            writer_->writeDescription(1, "Regional data");
            writer_->writeGroup("61616", "Codegroup digits", 0, telegramTextWriter::noValue);
            writer_->nextGroup();
            writer_->writeGroup(kvUtils::padLeft(regional, 5, ' '), "Data", 0, telegramTextWriter::noValue);
            writer_->nextGroup();
        }
    }
    writer_->finishPart();
    writeHeaderTail("hdr-b-e", "Part B tail", "Part B tail text");
    return true;
}

bool fm35FileFormat::writePartD() {
    writeHeaderTail("hdr-d-b", "Part D header", "Part D header text");
    if (dataAbove100_)
        writeIdentification("DD", false, "/", "Skip", 0, telegramTextWriter::noValue, false);
    else
        writeIdentification("DD", false, completionCharacter(), "Fly completion code char", 0, telegramTextWriter::noValue,
                            false);
    if (tempType_ == tempLand)
        writeStationGroups();
    if (!dataAbove100_) {
        writer_->writeDescription(1, std::string());
        writer_->writeGroup("NIL", "No data", 0, telegramTextWriter::noValue);
    } else {
        if (tempType_ == tempMobil || tempType_ == tempShip || tempType_ == tempDrop)
            writePosition();
        writeSignificantLevels(true);
        writer_->writeDescription(1, "Wind specpoints");
        writer_->writeGroup("21212", "Code group header", 0, telegramTextWriter::noValue);
        writer_->nextGroup();
        writeWindLevels(true);
    }
    writer_->finishPart();
    writeHeaderTail("hdr-d-e", "Part D tail", "Part D tail text");
    return true;
}

void fm35FileFormat::writeSignificantLevels(bool upper) {
    writer_->writeDescription(1, "Temperatures specpoints");
    int n = 1;
    for (const auto& level : table_->levels) {
        if (!(level.flags & (flagHumi | flagTemp | flagTropopa)) || (level.flags & flagGround))
            continue;
        if (!upper && level.pressure < 100)
            break;
        if (upper && level.pressure >= 100)
            continue;
        const bool temperature = (level.flags & (flagTemp | flagTropopa)) != 0;
        const link_t link = recordLink(level, temperature ? 1 : 2);
        writer_->writeDescription(2, temperature ? "TEMP specpoint" : "HUMI specpoint", link);
        writer_->writeGroup(levelNumber(n++), "Point number code", 0, telegramTextWriter::noValue);
        writer_->writeGroup(pressureDigits(level, upper), "Pressure = %1", level.pressure, 1);
        writer_->nextGroup();
        // A humidity-only level may have no temperature: solidi, not whatever is stored.
        writeLevelTemperature(level, link);
    }
}

void fm35FileFormat::writeWindLevels(bool upper) {
    int n = 1;
    bool written = false;
    for (const auto& level : table_->levels) {
        if (!(level.flags & (flagSpeed | flagDir)))
            continue;
        if (!level.windSpeed.valid || level.windSpeed.value < 2.0 || !level.windDirection.valid)
            continue;
        if (!upper && level.pressure < 100)
            break;
        if (upper && level.pressure >= 100)
            continue;
        if (upper && written)
            writer_->nextGroup();
        const bool speed = (level.flags & flagSpeed) != 0;
        const link_t link = recordLink(level, speed ? 3 : 4);
        writer_->writeDescription(2, speed ? "Wind specpoint (speed)" : "Wind specpoint (dir)", link);
        writer_->writeGroup(levelNumber(n++), "Specpoint number", 0, telegramTextWriter::noValue);
        writer_->writeGroup(pressureDigits(level, upper), "Pressure = %1", level.pressure, 1);
        writer_->nextGroup();
        writeWind(level.windDirection.value, level.windSpeed.value, !upper, link);
        written = true;
    }
}

} // namespace formats
