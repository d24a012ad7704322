#include "formats/meteo/meteoMessages.h"

#include "formats/exportFormatInfo.h"
#include "formats/fmtIOContext.h"
#include "formats/fmtOptionsSource.h"
#include "formats/formatConfigurations.h"
#include "formats/telegramHeadTail.h"
#include "dataContainers/tableLock.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/numberText.h"

#include <cmath>
#include <optional>

namespace formats {

namespace meteo {

namespace {

constexpr const char* calmDirection = "\\\\";

std::string wholeText(double value) {
    return kvUtils::integerText(static_cast<long long>(value));
}

} // namespace

void meteoFormatCommonConfigs(kvOptions::kvOptDescriptors& set, const std::string& page,
                              const std::string& group) {
    using namespace kvOptions;
    auto declare = [&](const char* key, int32_t type, int32_t order,
                       const char* caption) -> kvOptionDescriptor& {
        return set.newDescriptor()
            ->setPage(page)
            .setGroup(group)
            .setOwnerClass("formats::meteo::meteoFormatCommonConfigs")
            .setOrder(order)
            .setKey(key)
            .setValueType(type)
            .setCaption(caption);
    };
    formats::formatConfigurations::setNameDefault(declare("name", dvtString, 10, "Configuration name"), set);
    declare("exportable", dvtBool, 20, "Add to export menu").setDefaultBool(false);
    declare("statnum", dvtInteger, 30, "Weather station number (or -1)").setDefaultLLong(-1);
    declare("ref.height", dvtInteger, 60, "Type of reference height")
        .setDefaultLLong(0)
        .addChoice("0", "Station height", std::string())
        .addChoice("1", "Antenna height", std::string())
        .addChoice("2", "Surface data height", std::string())
        .addChoice("3", "Launchpad height", std::string());
    declare("time.src", dvtInteger, 80, "Type of sonding time")
        .setDefaultLLong(0)
        .addChoice("0", "Release time", std::string())
        .addChoice("1", "Completion time", std::string());
}

std::shared_ptr<kvOptions::kvOptDescriptors>
meteoMessageFormat::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    if (!options)
        return {};
    using namespace kvOptions;
    auto set = std::make_shared<kvOptDescriptors>(std::weak_ptr<optionsInterface>(options));
    set->setOwner(ownerInterface, options->name());
    declareOwnOptions(*set);
    meteoFormatCommonConfigs(*set, "1. Saving", std::string());
    declareHeadTailOptions(*set, traits_.className, 140);
    return set;
}

void meteoMessageFormat::declareOwnOptions(kvOptions::kvOptDescriptors&) {}

void meteoMessageFormat::completeCalculator(meteoCalculator&) {}

void meteoMessageFormat::registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) {
    declareWord(target, traits_.wordPage, traits_.wordKey, traits_.wordDefault, false);
}

bool meteoMessageFormat::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    stream_ = &out;
    context_ = &context;
    std::optional<meteoSession::tableLock> lock;
    if (const auto& telemetry = context.getTelemetryData())
        lock.emplace(telemetry->lockRead());
    sessionOptions_ = sessionOptionsOf(context);

    meteoCalculator calculator(context, traits_.heights, traits_.heightCount, traits_.kind);
    if (calculator.valid)
        completeCalculator(calculator);

    telegramTextWriter writer(&out);
    writer_ = &writer;
    writer.setDescriptions(context.withDescriptions());
    writer.setSeparatorText("- ");
    writer.setLineWrap(false);
    if (!calculator.valid) {
        writer_ = nullptr;
        return false;
    }
    meteoCalculator::writeHeaderTail(context, writer, "hdr-b", "Telegram header", "Telegram header text");
    writer.writeDescription(0, traits_.title);
    writer.writeDescription(1, traits_.partHeader);

    std::string word = traits_.literalWord;
    if (const auto& source = context.getSource())
        if (const auto options = source->options())
            word = options->getStringOr(traits_.wordKey, word);
    if (sessionOptions_)
        word = sessionOptions_->getStringOr(traits_.wordKey, word);
    writeGroup(word, "TAG string");
    writeGroup(calculator.stationNumberText, "Station number");
    writer.nextGroup();

    writeBody(calculator);

    writer.setSeparatorText(std::string());
    meteoCalculator::writeHeaderTail(context, writer, "hdr-e", "Telegram tail", "Telegram tail text");
    writer_ = nullptr;
    return true;
}

void meteoMessageFormat::writeGroup(const std::string& text, const std::string& description, double value,
                                    int32_t decimals) {
    writer_->writeGroup(text, description, value, decimals);
}

void meteoMessageFormat::writeTimeGroup(const meteoCalculator& calculator) {
    writer_->writeDescription(1, "Fly end time");
    writeGroup(calculator.timeGroupText, "Day, hour, minutes");
    writer_->nextGroup();
}

void meteoMessageFormat::writeAltitudeGroup(const meteoCalculator& calculator) {
    writer_->writeDescription(1, "Station altitude");
    writeGroup(calculator.stationHeightText, "Station altitude (m)");
    writer_->nextGroup();
}

void meteoMessageFormat::writeHeadGroups(const meteoCalculator& calculator, const std::string& pressureCode,
                                         const std::string& temperatureCode) {
    writeTimeGroup(calculator);
    writeAltitudeGroup(calculator);
    writer_->writeDescription(1, "Pressure and temp deltas on ground");
    writeGroup(pressureCode, "Pressure delta (mm)");
    writeGroup(temperatureCode, "Temp delta (deg)");
    writer_->nextGroup();
}

void meteoMessageFormat::writeDirection(double speed, const std::string& code) {
    writeGroup(speed < 0.5 ? std::string(calmDirection) : code, "Wind direction");
}

void meteoMessageFormat::writeValuesAtHeight(const meteoLayerRecord_t& record) {
    writer_->writeDescription(1, "Temp/dir/speed");
    const double t = record.virtTemp;
    writeGroup(meteoCalculator::formatCode(t <= -49.5 ? std::fabs(t) : t, 0, 2), "Temp delta (deg)");
    writeDirection(record.windSpeed, meteoCalculator::formatCode(record.windDir, 0, 2));
    writeGroup(meteoCalculator::formatCode(record.windSpeed, 0, 2), "Wind speed");
    writer_->nextGroup();
}

} // namespace meteo

using meteo::meteoCalculator;

// ---- meteo-44

meteo44::meteo44()
    : meteoMessageFormat({className, "Meteo-44 telegramm", "Part header", "Telegramms/Configs/Meteo/Meteo-44",
                          "meteo44.hdrtext", "Метео 44", "Meteo 44", meteo::meteo44Heights,
                          std::size(meteo::meteo44Heights), meteo::calcMeteo44}) {}

const fmtBasicInfo_t& meteo44::staticBasicInfo() {
    static const fmtBasicInfo_t info =
        exportFormatInfo<meteo44>("met-44", "Meteo-44", "m44", "Meteo-44 file format", true);
    return info;
}

void meteo44::writeBody(const meteoCalculator& c) {
    writeHeadGroups(c, meteoCalculator::formatCode(c.groundPressureDelta, 0, 4),
                    meteoCalculator::formatCode(c.groundTempDelta, 0, 2));
    for (const meteo::meteoLayerRecord_t& r : c.records) {
        writer_->writeDescription(1, "Standart point");
        writeGroup(meteo::wholeText(r.height / 1000.0), "Height %1 (km)", r.height / 1000.0, 1);
        writeGroup(meteoCalculator::formatCode(r.meanVirtTempDelta, 0, 2), "Temp delta (deg)");
        writer_->nextGroup();
        writeDirection(r.meanWindSpeed, meteoCalculator::formatCode(6.0 * r.meanWindDir, 0, 3));
        writeGroup(meteoCalculator::formatCode(r.meanWindSpeed, 0, 2), "Wind speed");
        writer_->nextGroup();
    }
}

// ---- meteo-actual

meteoActual::meteoActual()
    : meteoMessageFormat({className, "Meteo actual telegramm", "Part header",
                          "Telegramms/Configs/Meteo/Meteoactual", "meteodd.hdrtext", "METEODD ", "METEODD",
                          meteo::actualHeights, std::size(meteo::actualHeights), meteo::calcActual}) {}

const fmtBasicInfo_t& meteoActual::staticBasicInfo() {
    static const fmtBasicInfo_t info =
        exportFormatInfo<meteoActual>("met-ac", "Meteo-actual", "mact", "Meteo-actual file format", true);
    return info;
}

void meteoActual::writeBody(const meteoCalculator& c) {
    const meteo::gkCoord_t& g = c.gkCoord;
    writer_->writeDescription(1, "Station coordinates");
    writeGroup(g.south ? "1" : "0", "H");
    writeGroup(meteoCalculator::formatCode(g.x, 0, 7), "X");
    writer_->nextGroup();
    writeGroup(meteoCalculator::formatCode(g.zone, 0, 2), "N");
    // The easting within the zone: the zone stands in the group before.
    writeGroup(meteoCalculator::formatCode(g.y - g.zone * 1000000.0, 0, 6), "Y");
    writer_->nextGroup();
    writeHeadGroups(c, meteoCalculator::formatCode3(c.groundPressureDelta),
                    meteoCalculator::formatCode2(c.groundTempDelta));
    for (const meteo::meteoLayerRecord_t& r : c.records) {
        writer_->writeDescription(1, "Standart point");
        std::string code;
        if (r.height >= 10000)
            code = meteo::wholeText(r.height / 1000.0);
        else if (r.height >= 1000)
            code = meteoCalculator::formatCode(r.height / 100.0, 0, 2);
        else if (r.height >= 100)
            code = meteoCalculator::formatCode(r.height / 10.0, 0, 2);
        else
            code = meteoCalculator::formatCode(r.height, 0, 2);
        writeGroup(code, "Height %1 (m)", r.height, 0);
        if (r.densityDelta > -500)
            writeGroup(meteoCalculator::formatCode(r.densityDelta, 0, 2), "Density delta (%)");
        writer_->nextGroup();
        writeValuesAtHeight(r);
    }
    writer_->writeDescription(1, "Top point of sounding");
    writeGroup(c.topHeightText, "Top point of sounding (km/km)");
    writer_->nextGroup();
}

// ---- meteo-sound

meteoSound::meteoSound()
    : meteoMessageFormat({className, "Meteo-sound telegramm", "Part header",
                          "Telegramms/Configs/Meteo/Meteosound", "meteoSound.hdrtext", "Метео-звук",
                          "Meteo-sound", meteo::soundHeights, std::size(meteo::soundHeights),
                          meteo::calcSound}) {}

const fmtBasicInfo_t& meteoSound::staticBasicInfo() {
    static const fmtBasicInfo_t info =
        exportFormatInfo<meteoSound>("met-sn", "Meteo-sound", "msnd", "Meteo-sound file format", true);
    return info;
}

void meteoSound::writeBody(const meteoCalculator& c) {
    writeTimeGroup(c);
    writeAltitudeGroup(c);
    writer_->writeDescription(1, "Temp and wind on ground");
    writeGroup(meteoCalculator::formatCode2(c.groundTempDelta), "Temp (deg)");
    writeGroup(meteoCalculator::formatCode(c.surfaceRecord.windFilt.dirGrad / 6.0, 0, 2), "Wind direction");
    writeGroup(meteoCalculator::formatCode(c.surfaceRecord.windFilt.speed, 0, 2), "Wind speed");
    writer_->nextGroup();
    for (const meteo::meteoLayerRecord_t& r : c.records) {
        writer_->writeDescription(1, "Standart point");
        writeGroup(meteoCalculator::formatCode(r.height / 10.0, 0, 2), "Height %1 (m)", r.height, 0);
        writer_->nextGroup();
        writeValuesAtHeight(r);
    }
}

} // namespace formats
