#include "formats/tae3/tae3FileFormat.h"

#include "appCore/decodersRegistryInterface.h"
#include "formats/fmtIOContext.h"
#include "formats/preparedDataFlags.h"
#include "formats/stationTableText.h"
#include "formats/tae3Table.h"
#include "formats/telegramHeadTail.h"
#include "formats/telegramTextWriter.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/timeUtils.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <vector>

namespace formats {

namespace {

using namespace tableText;
using link_t = telegramGroupLink_t;

constexpr const char* notEnoughData = "Not enough data for building table";

// The level codes of one coding scheme.
struct codes_t {
    std::string surface, humidity, temperature, tropopause, isobar, standardHeight, speed, maxWind, direction,
        last;
};

codes_t codesOf(int64_t coding) {
    if (coding == tae3FileFormat::codingLetters)
        return {"TUVD", "U", "T", "НГ", "ИП", "", "V", "V", "D", "TUDV"};
    if (coding == tae3FileFormat::codingDigits)
        return {"0", "3", "3", "53", "1", "2", "4", "6", "4", "34"};
    return {};
}

std::string levelCode(const fmtPreparedLevel_t& level, const codes_t& codes, bool digits) {
    const uint32_t f = level.flags;
    if (f & flagOnly1000hpa)
        return codes.isobar;
    if (f & flagGround)
        return codes.surface;
    if (f & flagEndFly)
        return digits && (f & flag100Hpa) ? "134" : codes.last;
    if (f & flagTropopa)
        return codes.tropopause;
    if (f & flagStdHeight)
        return codes.standardHeight;
    std::string code;
    if (f & flagIsobar)
        code += codes.isobar;
    if (f & flagTemp)
        code += codes.temperature;
    if (f & flagHumi)
        code += codes.humidity;
    if (f & (flagMaxWind | flagHighestWind)) {
        code += codes.maxWind;
    } else if (f & flagSpeed) {
        code += codes.speed;
        if ((f & flagDir) && codes.direction != codes.speed)
            code += codes.direction;
    } else if (f & flagDir) {
        code += codes.direction;
    }
    return code;
}

// The caption, value and link the telegram view shows for a row.
struct rowDescription_t {
    std::string text;
    double value = 0;
    int32_t decimals = 1;
    link_t link;
};

rowDescription_t describeRow(const fmtPreparedLevel_t& level) {
    rowDescription_t d;
    const uint32_t f = level.flags;
    if (level.hasRecord) {
        const auto record = static_cast<uint32_t>(level.recordIndex);
        struct rule_t {
            uint32_t flag;
            const char* text;
            double value;
            int32_t decimals;
            int32_t kind;
        };
        const rule_t rules[] = {
            {flagEndFly, "Last point (%1km)", level.height / 1000.0, 1, 0},
            {flagTropopa, "Tropopause (%1°C)", level.temperature.value, 1, 1},
            {flagTemp, "Temp SP (%1°C)", level.temperature.value, 1, 1},
            {flagHumi, "Humidity SP (%1%)", level.humidity.value, 0, 2},
            {flagSpeed, "Wind velocity SP (%1m/s)", level.windSpeed.value, 1, 3},
            {flagDir, "Wind direction SP (%1m°)", level.windDirection.value, 0, 4},
        };
        for (const rule_t& r : rules)
            if (f & r.flag) {
                d.text = r.text;
                d.value = r.value;
                d.decimals = r.decimals;
                d.link = {r.kind, record};
                break;
            }
    }
    if (f & flagGround) {
        d.text = "Surface data (%1m)";
        d.value = level.height;
    }
    if (d.text.empty() && (f & flagIsobar)) {
        d.text = "Isobaric surface (%1hPa)";
        d.value = level.pressure;
    } else if (d.text.empty() && (f & flagStdHeight)) {
        d.text = "Standard height (%1km)";
        d.value = level.height / 1000.0;
    }
    // Record numbers past 2^31 do not fit the view's link.
    if (level.recordIndex > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        d.link.kind = 0;
    return d;
}

struct tae3HeaderLine_t {
    std::string text;
    const char* description;
};

std::string radiosondeTitle(const fmtIOContext_t& context, const std::string& decoderId) {
    const kvApp::decodersRegistryInterface* registry = context.getDecoders();
    if (!registry || decoderId.empty())
        return {};
    const zmDecoders::decoderInfo_t info = registry->typeInfo(decoderId);
    if (info.typeId.empty() || info.title.text.empty())
        return {};
    return context.translate(info.title);
}

} // namespace

const fmtBasicInfo_t& tae3FileFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info{.id = "tae3",
                                     .name = "TAE-03",
                                     .className = className,
                                     .extension = "TAE3",
                                     .description = "TAE-03 table",
                                     .canSave = true,
                                     .textFormat = 1,
                                     .factory = factory,
                                     .descriptionsSupported = true};
    return info;
}

std::unique_ptr<formatBase> tae3FileFormat::factory() {
    return std::make_unique<tae3FileFormat>();
}

std::shared_ptr<kvOptions::kvOptDescriptors>
tae3FileFormat::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    const std::string group = "3|TAE-03 file format";
    auto set = newConfigDescriptors(options, "1. Saving", group, className);
    if (!set)
        return set;
    using namespace kvOptions;
    auto declare = [&](const char* page, const char* key, int32_t type, int32_t order,
                       const char* caption) -> kvOptionDescriptor& {
        return set->newDescriptor()
            ->setPage(page)
            .setGroup(group)
            .setOwnerClass(className)
            .setOrder(order)
            .setKey(key)
            .setValueType(type)
            .setCaption(caption);
    };
    const char* saving = "1. Saving";
    declare(saving, "codingFormat", dvtInteger, 2, "Text coding scheme")
        .setDefaultLLong(codingLetters)
        .addChoice("0", "Standart coding")
        .addChoice("1", "Digital coding");
    declare(saving, "useGradient", dvtBool, 3, "Use temp gradient out").setDefaultBool(true);
    declare(saving, "headerType", dvtInteger, 4, "Table header type")
        .setDefaultLLong(headerStandard)
        .addChoice("0", "Standart header")
        .addChoice("1", "Extended header");
    declare(saving, "pressureAcc", dvtInteger, 5, "Pressure accuracy")
        .setDefaultLLong(1)
        .addChoice("0", "0 digits after the decimal point")
        .addChoice("1", "1 digit after the decimal point")
        .addChoice("2", "2 digits after the decimal point");
    declareHeadTailOptions(*set, className, 40, group);
    return set;
}

bool tae3FileFormat::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    const auto telemetry = context.getTelemetryData();
    if (!telemetry) {
        context.setError(notEnoughData, className);
        return false;
    }
    const auto& configuration = context.getConfigOptions();
    auto option = [&](const char* key, int64_t fallback) {
        return configuration ? configuration->getLLong(key, int64_t{fallback}) : fallback;
    };
    // Only one digit of decimals fits the number format; others are brought into range.
    const int32_t decimals = static_cast<int32_t>(std::clamp<int64_t>(option("pressureAcc", 1), 0, 9));

    meteoSession::tableLock lock = telemetry->lockRead();
    fmtPreparedDataRequest_t request;
    request.kind = tableT3;
    request.excludeStartPoint = true;
    request.blankAfter100hPa = false;
    request.pressureDecimals = decimals;
    request.stopAt100hPa = context.isPreliminary();
    const tae3::tae3Table table(context.getAppOptions(), context.getSource().get(), telemetry, request);
    if (table.levels.empty()) {
        context.setError(notEnoughData, className);
        return false;
    }
    const int64_t coding = option("codingFormat", codingLetters);
    const int64_t headerType = option("headerType", headerStandard);
    const bool gradient = configuration ? configuration->getBool("useGradient", true) : true;
    const codes_t codes = codesOf(coding);
    const bool digits = coding == codingDigits;

    std::shared_ptr<kvOptions::optionsInterface> attributes = telemetry->options();
    if (!attributes && context.getSource())
        attributes = context.getSource()->options();
    auto attributeText = [&](const char* key) {
        return attributes ? attributes->getString(key, std::string()) : std::string();
    };
    auto attributeDouble = [&](const char* key) { return attributes ? attributes->getDouble(key, 0.0) : 0.0; };

    const std::string pad = decimals >= 1 ? std::string(static_cast<size_t>(decimals) + 1, ' ') : std::string();
    telegramTextWriter writer(&out);
    writer.setDescriptions(context.withDescriptions());
    writer.setSeparatorText(std::string());
    writer.setLineWrap(false);

    const std::string head = configuration ? configuration->getString("hdr-b", std::string()) : std::string();
    const std::string headText = context.expandTemplate(head);
    out << headText;
    writer.writeDescription(0, std::string());

    std::vector<tae3HeaderLine_t> header;
    const std::string gradientHead = gradient ? "      Y" : "";
    if (headerType == headerStandard) {
        header = {
            {"ТАБЛИЦА РЕЗУЛЬТАТОВ ЗОНДИРОВАНИЯ ТАЭ-3", "Table description"},
            {"НАЧАЛО НАБЛЮДЕНИЙ : " + kvUtils::timeFormat("%d.%m.%Y %H:%M", table.launchTime),
             "Fly beginning time"},
            {"КОНЕЦ НАБЛЮДЕНИЙ : " + kvUtils::timeFormat("%d.%m.%Y %H:%M", table.endTime), "Fly finish time"},
            {"ВЫСОТА СОЛНЦА : " + fixed(table.sunElevation, 0) + " ГРАД", "Sun angle"},
            {"СИНОПТИЧЕСКИЙ ИНДЕКС СТАНЦИИ : " + table.synIndex, "Synoptic station index"},
            {"КОД ОБЛАЧНОСТИ : " + table.clouds, "Nebulocity code"},
            {"ПРИЗЕМНАЯ ОШИБКА ТЕМПЕРАТУРЫ : " + fixed(table.temperatureDifference, 1) + " ГРАД.",
             "Surface temperature error value"},
            {"ПРИЗЕМНАЯ ОШИБКА ВЛАЖНОСТИ : " + fixed(table.humidityDifference, 0) + " %",
             "Surface humidity error value"},
            {"          H    " + pad + " P      T      U" + gradientHead + "     D      V     TD", "Table headers"},
        };
    } else if (headerType == headerExtended) {
        const std::string indent(23, ' ');
        const std::string dashes(65, '-');
        header = {
            {std::string(15, ' ') + "ТАБЛИЦА РЕЗУЛЬТАТОВ ЗОНДИРОВАНИЯ ТАЭ-3", "Table description"},
            {indent + "Станция " + attributeText("station.descript"), "Station description"},
            {indent + "Широта: " + positionText(attributeDouble("station.pos.lat"), "Ю", "С"),
             "Station position, latitude"},
            {indent + "Долгота: " + positionText(attributeDouble("station.pos.lon"), "З", "В"),
             "Station position, longitude"},
            {indent + "Дата: " + kvUtils::timeFormat("%d.%m.%Y", table.telegramLocalTime), "Fly beginning date"},
            {indent + "Время: " + kvUtils::timeFormat("%R", table.telegramLocalTime), "Fly beginning time"},
            {indent + "Код Облачности: " + table.clouds, "Nebulocity code"},
            {indent + "Средняя скорость подъема: " + fixed(table.ascentRate, 0) + " м/мин", "Average lifting speed"},
            {indent + "Радиозонд: " + radiosondeTitle(context, attributeText("decoder")),
             "Radiosonde type"},
            {dashes, "Splitter text"},
            {" Шифр     H " + pad + "   P       T      U  " + (gradient ? "   Y   " : "") + "   D      V     TD     ",
             "Table header, line 1"},
            {"уровня   км" + pad + "   гПа     °C      %  " + (gradient ? "°C/100м" : "") + "   °     м/с    °C     ",
             "Table header, line 2"},
            {dashes, "Splitter text"},
        };
    }
    for (const tae3HeaderLine_t& line : header)
        writer.writeGroup(line.text + lineEnd, line.description, 0, -2);
    lock.release();
    writer.writeDescription(0, std::string());

    const int pressureWidth = 4 + decimals + (decimals != 0 ? 1 : 0);
    for (const fmtPreparedLevel_t& original : table.levels) {
        fmtPreparedLevel_t level = original;
        std::string line;
        appendPaddedRight(line, levelCode(level, codes, digits), 5);
        appendPaddedLeft(line, fixed(level.height / 1000.0, 3), 6);
        line += "  ";
        appendPaddedLeft(line, fixed(level.pressure, decimals), pressureWidth);
        if (level.flags & flagOnly1000hpa) {
            out << line << lineEnd;
            continue;
        }
        line += "  ";
        appendPaddedLeft(line, fixedOr(level.temperature, 1, "-"), 5);
        line += "  ";
        appendPaddedLeft(line, fixedOr(level.humidity, 0, "-"), 5);
        if (gradient) {
            line += "  ";
            appendPaddedLeft(line, fixedOr(level.lapseRate, 2, " "), 5);
        }
        roundValidValue(level.windSpeed, level.windDirection, 0, 0);
        line += "  ";
        appendPaddedLeft(line, fixedOr(level.windDirection, 0, "-"), 4);
        line += "  ";
        appendPaddedLeft(line, fixedOr(level.windSpeed, 0, "-"), 5);
        line += "  ";
        appendPaddedLeft(line, fixedOr(level.dewPointDeficit, 1, "-"), 5);
        line += lineEnd;
        if (context.withDescriptions()) {
            const rowDescription_t d = describeRow(original);
            writer.writeGroup(line, d.text, d.value, d.decimals, d.link);
        } else {
            writer.writeGroup(line, std::string(), 0, 1);
        }
    }
    const std::string tail = configuration ? configuration->getString("hdr-e", std::string()) : std::string();
    if (!tail.empty())
        out << lineEnd << context.expandTemplate(tail);
    return true;
}

} // namespace formats
