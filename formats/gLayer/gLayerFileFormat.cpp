#include "formats/gLayer/gLayerFileFormat.h"

#include "formats/exportFormatInfo.h"
#include "formats/fmtIOContext.h"
#include "formats/fmtOptionsSource.h"
#include "formats/fmtPreparedLevel.h"
#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "formats/telegramHeadTail.h"
#include "formats/telegramTextWriter.h"
#include "dataContainers/tableLock.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include <cmath>
#include <ostream>

namespace formats {

const fmtBasicInfo_t& gLayerFileFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info = exportFormatInfo<gLayerFileFormat>("glayer", "Ground layer", "GROUND",
                                                                          "Ground layer coding format", true);
    return info;
}

void gLayerFileFormat::registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) {
    declareWord(target, "Telegramms/Configs/Ground layer", "glayer.hdrtext", "GROUND LAYER", false);
}

bool gLayerFileFormat::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    const auto telemetry = context.getTelemetryData();
    const auto options = sessionOptionsOf(context);
    if (!telemetry || !options) {
        context.setError("Not enough data for building telegram", className);
        return false;
    }
    const meteoSession::tableLock lock = telemetry->lockRead();
    fmtPreparedDataRequest_t request;
    request.kind = tableGLayer;
    request.pressureDecimals = 1;
    request.stopAt100hPa = context.isPreliminary();
    const tae3::tae3Table table(context.getAppOptions(), context.getSource().get(), telemetry, request);
    if (table.layerLevels.empty()) {
        context.setError("Not enough data for building telegram", className);
        return false;
    }
    out << headTailText(context, "hdr-b");
    telegramTextWriter writer(&out);
    writer.setDescriptions(context.withDescriptions());
    writer.setLineWrap(false);
    writer.writeDescription(0, std::string());
    writer.writeGroup(options->getString("glayer.hdrtext", std::string("GROUND LAYER")), "Telegram id word",
                      0, telegramTextWriter::noValue);
    writer.writeGroup(" ", std::string(), 0, telegramTextWriter::noValue);
    writer.writeGroup(table.synIndex, "Synoptic station index", 0, telegramTextWriter::noValue);
    writer.writeGroup(" ", std::string(), 0, telegramTextWriter::noValue);
    writer.writeGroup(table.dayHourText + "1", "Synoptic fly time", 0, telegramTextWriter::noValue);
    writer.writeGroup("\r\n", std::string(), 0, telegramTextWriter::noValue);

    // A column right-aligned to its width, or solidi across it when the value is missing.
    const auto column = [&](bool present, const std::string& text, size_t width, const char* description,
                            double value, int32_t decimals) {
        if (present)
            writer.writeGroup(kvUtils::padLeft(text, width, ' '), description, value, decimals);
        else
            writer.writeGroup(std::string(width, '/'), description, 0, telegramTextWriter::noValue);
    };
    for (size_t i = 0; i < table.layerLevels.size(); ++i) {
        const fmtPreparedLevel_t& level = table.layerLevels[i];
        const double height = level.unroundedHeight - table.stationGeopotential;
        writer.writeDescription(0, "Ground layer data line");
        const bool wind = level.windSpeed.valid && level.windDirection.valid;
        double speed = level.windSpeed.value;
        double direction = level.windDirection.value;
        roundWind(speed, direction, 0, 0);
        column(true, kvUtils::integerText(std::llround(height / 10.0)), 3, "Height: %1 m", height, 0);
        column(level.pressure > 0, kvUtils::fixedText(level.pressure, 1), 6, "Pressure: %1 hPa",
               level.pressure, 1);
        column(level.windSpeed.valid, kvUtils::integerText(std::llround(speed)), 3, "Wind velocity: %1 m/s",
               speed, 1);
        column(wind, kvUtils::integerText(std::llround(direction)), 4, "Wind direction: %1 °", direction, 0);
        column(level.temperature.valid, kvUtils::fixedText(level.temperature.value, 1), 6,
               "Temperature: %1 °C", level.temperature.value, 1);
        column(level.humidity.valid, kvUtils::integerText(static_cast<long long>(level.humidity.value)), 4,
               "Relative humidity: %1 %", level.humidity.value, 1);
        column(level.dewPointDeficit.valid, kvUtils::fixedText(level.dewPointDeficit.value, 1), 5,
               "Dew point deficiency: %1 °C", level.dewPointDeficit.value, 1);
        writer.writeDescription(0, std::string());
        writer.writeGroup(i + 1 == table.layerLevels.size() ? "=" : "\r\n", std::string(), 0,
                          telegramTextWriter::noValue);
    }
    const std::string tail = headTailText(context, "hdr-e");
    if (!tail.empty())
        out << "\r\n" << tail;
    return true;
}

} // namespace formats
