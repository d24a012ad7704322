#include "formats/storm/stormFileFormat.h"

#include "formats/exportFormatInfo.h"
#include "formats/fmtIOContext.h"
#include "formats/fmtOptionsSource.h"
#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "formats/telegramHeadTail.h"
#include "dataContainers/tableLock.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"
#include "utilities/translationMarks.h"

#include <cmath>
#include <optional>
#include <ostream>

namespace formats {

namespace {

std::string translated(const fmtIOContext_t& context, const char* text) {
    return context.translate(text, stormFileFormat::className);
}

std::string padded(long long value, size_t width) {
    return kvUtils::padLeft(kvUtils::integerText(value), width, '0');
}

} // namespace

const fmtBasicInfo_t& stormFileFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info =
        exportFormatInfo<stormFileFormat>("storm", "Storm", "STORM", "Storm telegramm", false);
    return info;
}

void stormFileFormat::registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) {
    declareWord(target, "Telegramms/Configs/Storm", "storm.hdrtext", "STORM", true);
    const auto declare = [&](const char* key, int32_t order, const char* caption, double value) {
        declareSessionOption(target, "Telegramms/Configs/Storm", className,
                             [&](kvOptions::kvOptionDescriptor& d) {
                                 d.setKey(key)
                                     .setValueType(kvOptions::dvtDouble)
                                     .setGroup(std::string())
                                     .setOrder(order)
                                     .setCaption(caption);
                                 d.setDefaultDouble(value);
                             });
    };
    declare("storm.height", 20, "Maximal search height", 16000);
    declare("storm.speed", 30, "Wind speed threshold (m/s)", 40);
}

std::string stormFileFormat::windGroup(double speed, double direction, bool directionValid) {
    long long s = std::llround(speed);
    double d = direction;
    if (s >= 100) {
        d += 500;
        s -= 100;
    }
    return "6" + (directionValid ? padded(std::llround(d / 10.0), 2) : std::string("//")) + padded(s, 2);
}

bool stormFileFormat::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    const auto telemetry = context.getTelemetryData();
    const auto options = sessionOptionsOf(context);
    if (!telemetry || !options) {
        context.setError("Not enough data for building telegram", className);
        return false;
    }
    const meteoSession::tableLock lock = telemetry->lockRead();
    const int32_t begin = telemetry->beginIndex();
    const int32_t end = telemetry->endIndex();
    if (end - begin <= 9) {
        context.setError(translated(context, KV_TRANSLATE_NOOP("formats::stormFileFormat",
                                                               "Not enough data for building telegramm")),
                         className);
        return false;
    }
    const double threshold = options->getDouble("storm.speed", 40.0);
    const double ceiling = options->getDouble("storm.height", 16000.0);
    const auto& records = telemetry->telemetry().records();
    const kvBaseTypes::zmTelemetryRecordStruct* storm = nullptr;
    for (int32_t i = begin; i < end && !storm; ++i) {
        const auto& r = records[static_cast<size_t>(i)];
        if (!r.coordFilt.geopotentialHeightValid)
            continue;
        if (r.coordFilt.geopotentialHeight > ceiling)
            break;
        if (r.windFilt.speedValid && r.windFilt.speed >= threshold)
            storm = &r;
    }
    if (!storm) {
        context.setError(
            translated(context, KV_TRANSLATE_NOOP("formats::stormFileFormat", "Conditions are not met")),
            className);
        return false;
    }
    const std::string word = options->getString(
        "storm.hdrtext", translated(context, KV_TRANSLATE_NOOP("formats::stormFileFormat", "STORM")));
    fmtPreparedDataRequest_t request;
    request.kind = tableLayer;
    request.pressureDecimals = 1;
    request.stopAt100hPa = context.isPreliminary();
    const tae3::tae3Table table(context.getAppOptions(), context.getSource().get(), telemetry, request);

    out << headTailText(context, "hdr-b");
    out << word << ' ' << table.synIndex << ' ' << table.dayHourText << "3 11111 6"
        << padded(std::llround(storm->coordFilt.geopotentialHeight / 10.0), 4) << ' '
        << windGroup(storm->windFilt.speed, storm->windFilt.dirGrad, storm->windFilt.dirGradValid);
    const std::string tail = headTailText(context, "hdr-e");
    if (!tail.empty())
        out << "\r\n" << tail;
    return true;
}

} // namespace formats
