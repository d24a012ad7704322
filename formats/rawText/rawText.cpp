#include "formats/rawText/rawText.h"

#include "formats/fmtIOContext.h"
#include "formats/formatConfigurations.h"
#include "dataContainers/telemetryColumns.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/numberText.h"
#include "utilities/translationMarks.h"

#include <ostream>

namespace formats {

namespace {

constexpr const char* defaultDelimiter = "\t";

struct headerLine_t {
    const char* label;
    const char* key;
    bool text; // else a number
};

constexpr headerLine_t headerLines[] = {
    {KV_TRANSLATE_NOOP("formats::rawText", "StationSynopticIndex:"), "station.synindex", true},
    {KV_TRANSLATE_NOOP("formats::rawText", "StationLongitude:"), "station.pos.lon", false},
    {KV_TRANSLATE_NOOP("formats::rawText", "StationLatitude:"), "station.pos.lat", false},
    {KV_TRANSLATE_NOOP("formats::rawText", "StationHeightAboveSeaLevel:"), "station.launchpad.height", false},
    {KV_TRANSLATE_NOOP("formats::rawText", "OnGroundPressure:"), "surface.pressure", false},
    {KV_TRANSLATE_NOOP("formats::rawText", "OnGroundWindDirection:"), "surface.wind.dir", false},
    {KV_TRANSLATE_NOOP("formats::rawText", "OnGroundWindVelocity:"), "surface.wind.speed", false},
    {KV_TRANSLATE_NOOP("formats::rawText", "NebulosityCode:"), "surface.clouds", true},
};

} // namespace

const fmtBasicInfo_t& rawText::staticBasicInfo() {
    static const fmtBasicInfo_t info = [] {
        fmtBasicInfo_t i;
        i.id = "raw.txt";
        i.name = "Raw in txt";
        i.className = className;
        i.extension = "txt";
        i.description = "Raw data in text format";
        i.canSave = true;
        i.canLoad = false;
        i.textFormat = 1;
        i.factory = factory;
        return i;
    }();
    return info;
}

std::unique_ptr<formatBase> rawText::factory() {
    return std::make_unique<rawText>();
}

std::shared_ptr<kvOptions::kvOptDescriptors>
rawText::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    if (!options)
        return {};
    auto set = std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(options));
    set->setOwner(kvOptions::ownerInterface, options->name());
    auto declare = [&](const char* key, int32_t type, const char* caption) -> kvOptions::kvOptionDescriptor& {
        return set->newDescriptor()
            ->setPage("1. Saving")
            .setGroup("3|RAW txt file format")
            .setOwnerClass(className)
            .setOrder(0)
            .setKey(key)
            .setValueType(type)
            .setCaption(caption);
    };
    formatConfigurations::setNameDefault(declare("name", kvOptions::dvtString, "Configuration name"), *set);
    declare("exportable", kvOptions::dvtBool, "Add to export menu").setDefaultBool(false);
    declare("delimiter", kvOptions::dvtString, "Delimiter char")
        .setDefaultString(defaultDelimiter)
        .addChoice(defaultDelimiter, "Tab symbol")
        .addChoice(",", "Comma")
        .addChoice(";", "Semicolon");
    return set;
}

bool rawText::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    const auto table = context.getTelemetryData();
    if (!table) {
        context.setError("No telemetry data to save", className);
        return false;
    }
    auto translated = [&context](const char* text, const char* translationContext) {
        return context.translate(text, translationContext);
    };
    const meteoSession::tableLock lock = table->lockRead();

    std::shared_ptr<kvOptions::optionsInterface> attributes = table->options();
    if (!attributes && context.getSource())
        attributes = context.getSource()->options();
    const auto& configuration = context.getConfigOptions();
    const std::string delimiter =
        configuration ? configuration->getString("delimiter", std::string(defaultDelimiter)) : defaultDelimiter;

    for (const headerLine_t& line : headerLines) {
        std::string value;
        if (line.text)
            value = attributes ? attributes->getString(line.key, std::string()) : std::string();
        else
            value = kvUtils::generalText(attributes ? attributes->getDouble(line.key, 0.0) : 0.0);
        out << translated(line.label, className) << delimiter << value << lineEnd;
    }
    out << lineEnd;

    const auto& records = table->telemetry();
    const auto& columns = records.allDescriptors();
    std::string text;
    text.reserve(1024);
    for (size_t c = 0; c < columns.size(); ++c)
        text += (c ? delimiter : std::string()) + columns[c].code;
    out << text << lineEnd;

    const int32_t begin = table->beginIndex();
    const int32_t end = table->endIndex();
    const auto count = static_cast<int32_t>(records.size());
    for (int32_t i = 0; i < count; ++i) {
        if (i == begin)
            out << translated(KV_TRANSLATE_NOOP("formats::rawText", "<Start index>"), className) << lineEnd;
        text.clear();
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c)
                text += delimiter;
            text += meteoSession::columnText(i, columns[c], records);
        }
        out << text;
        if (i == end)
            out << lineEnd << translated(KV_TRANSLATE_NOOP("formats::rawText", "<End index>"), className);
        out << lineEnd;
    }
    out << lineEnd;

    for (const auto& column : columns)
        out << column.code << delimiter << translated(column.caption.c_str(), meteoSession::columnCaptionContext)
            << lineEnd;
    return true;
}

} // namespace formats
