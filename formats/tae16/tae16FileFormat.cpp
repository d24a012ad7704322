#include "formats/tae16/tae16FileFormat.h"

#include "formats/fmtIOContext.h"
#include "formats/preparedDataFlags.h"
#include "formats/sondeCodes.h"
#include "formats/stationTableText.h"
#include "formats/tae3Table.h"
#include "formats/telegramHeadTail.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"
#include "utilities/timeUtils.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>

namespace formats {

namespace {

using namespace tableText;
using link_t = telegramGroupLink_t;


// Sections and the link kinds of their cells.
enum section_t : uint32_t {
    sectionGround = 1,
    sectionIsobars,
    sectionHeights,
    sectionTemperature,
    sectionWind,
    sectionTropopauses,
    sectionMaxWinds,
    sectionHigherWinds
};
enum linkKind_t : int32_t {
    linkNone = 0,
    linkTemperature = 1,
    linkHumidity = 2,
    linkSpeed = 3,
    linkDirection = 4,
    linkSection = 6
};

bool isSpecial100hPa(const fmtPreparedLevel_t& level) {
    constexpr uint32_t all = flagTemp | flagIsobar | flagSpeed;
    return (level.flags & all) == all && std::fabs(level.pressure - 100.0) <= 0.1;
}

} // namespace

const fmtBasicInfo_t& tae16FileFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info{.id = "tae16",
                                     .name = "TAE-16",
                                     .className = className,
                                     .extension = "TAE16",
                                     .description = "TAE-16 table",
                                     .canSave = true,
                                     .textFormat = 1,
                                     .factory = factory,
                                     .descriptionsSupported = true};
    return info;
}

std::unique_ptr<formatBase> tae16FileFormat::factory() {
    return std::make_unique<tae16FileFormat>();
}

std::shared_ptr<kvOptions::kvOptDescriptors>
tae16FileFormat::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    const std::string group = "3|TAE-16 file format";
    auto set = newConfigDescriptors(options, "1. Saving", group, className);
    if (!set)
        return set;
    declareHeadTailOptions(*set, className, 40, group);
    return set;
}

std::string tae16FileFormat::rowKindName(int32_t kind, bool plural) {
    static const std::array<std::pair<const char*, const char*>, 10> names = {{
        {KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Ground layer"),
         KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Ground layers")},
        {KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Isobaric surface"),
         KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Isobaric surfaces")},
        {KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Temperature specpoint"),
         KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Temperature specpoints")},
        {KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Standart height"),
         KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Standart heights")},
        {KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Humidity specpoint"),
         KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Humidity specpoints")},
        {KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Wind speed specpoint"),
         KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Wind speed specpoints")},
        {KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Wind direction specpoint"),
         KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Wind direction specpoints")},
        {KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Tropopause"),
         KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Tropopause points")},
        {KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Maximal wind"),
         KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Maximal wind points")},
        {KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Highest wind"),
         KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Highest wind points")},
    }};
    if (kind < 0 || static_cast<size_t>(kind) >= names.size())
        return {};
    return plural ? names[static_cast<size_t>(kind)].second : names[static_cast<size_t>(kind)].first;
}

void tae16FileFormat::setColumnTitle(column_t& column, const std::string& title) {
    column.title = title;
    column.width = std::max(column.width, kvUtils::utf8Length(title));
}

void tae16FileFormat::writeRowCell(column_t& column, const fmtPreparedLevel_t& original, const link_t& link,
                                   int32_t kind, double baseHeight) {
    telegramTextWriter& w = *writer_;
    const bool descriptions = w.descriptionsEnabled();
    w.setCopyText(true);
    w.clearCopyText();
    if (descriptions) {
        scratch_.str(std::string());
        scratch_.clear();
        w.setStream(&scratch_);
        w.writeDescription(0, rowKindName(kind, true), sectionLink_);
        w.writeDescription(1, rowKindName(kind, false), link);
    } else {
        w.setStream(nullptr);
    }
    fmtPreparedLevel_t level = original;
    const double height = baseHeight > 0 ? level.unroundedHeight - baseHeight : level.height;
    w.writeGroup(kvUtils::padLeft(fixed(height, 0), 5),
                 KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Height (%1 m)"), height, 0);
    w.writeGroup(kvUtils::padLeft(fixed(level.pressure, 1), 7),
                 KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Pressure (%1 hPa)"), level.pressure, 1);
    auto valueGroup = [&](const fmtPreparedLevel_t::value_t& v, int decimals, size_t width, const char* caption,
                          const char* missingCaption) {
        if (v.valid)
            w.writeGroup(kvUtils::padLeft(fixed(v.value, decimals), width), caption, v.value, decimals);
        else
            w.writeGroup(kvUtils::padLeft("-", width), missingCaption, 0, -2);
    };
    valueGroup(level.temperature, 1, 6, KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Temperature (%1 °C)"),
               KV_TRANSLATE_NOOP("formats::tae16FileFormat", "No temperature data"));
    valueGroup(level.humidity, 0, 4,
               KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Relative humidity (%1 %)"),
               KV_TRANSLATE_NOOP("formats::tae16FileFormat", "No humidity data"));
    valueGroup(level.dewPointDeficit, 1, 5,
               KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Dew point deficiency (%1 °C)"),
               KV_TRANSLATE_NOOP("formats::tae16FileFormat", "No dew point deficiency data"));
    if (level.windSpeed.valid && level.windDirection.valid) {
        roundValidValue(level.windSpeed, level.windDirection, 0, 0);
        valueGroup(level.windDirection, 0, 4,
                   KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Wind direction (%1 °)"), "");
        valueGroup(level.windSpeed, 0, 4,
                   KV_TRANSLATE_NOOP("formats::tae16FileFormat", "Wind speed (%1 m/s)"), "");
    } else {
        w.writeGroup("   -   -", KV_TRANSLATE_NOOP("formats::tae16FileFormat", "No wind data"), 0, -2);
    }
    if (descriptions)
        w.writeDescription(0, std::string());
    cell_t cell;
    cell.width = kvUtils::utf8Length(w.getCopyText());
    cell.text = descriptions ? scratch_.str() : w.getCopyText();
    column.width = std::max(column.width, cell.width);
    column.cells.push_back(std::move(cell));
}

void tae16FileFormat::equalizeColumns(column_t& left, column_t& right) const {
    const cell_t blank{blankCell_, kvUtils::utf8Length(blankCell_)};
    while (left.cells.size() < right.cells.size())
        left.cells.push_back(blank);
    while (right.cells.size() < left.cells.size())
        right.cells.push_back(blank);
}

void tae16FileFormat::appendColumn(column_t& target, column_t& source) const {
    target.cells.push_back({blankCell_, kvUtils::utf8Length(blankCell_)});
    target.cells.push_back({source.title, kvUtils::utf8Length(source.title)});
    for (cell_t& cell : source.cells)
        target.cells.push_back(std::move(cell));
    source.cells.clear();
}

void tae16FileFormat::writeColumnPair(std::ostream& out, column_t& left, column_t& right) const {
    equalizeColumns(left, right);
    out << left.title << ' ' << right.title << lineEnd;
    for (size_t i = 0; i < left.cells.size(); ++i)
        out << left.cells[i].text << ' ' << right.cells[i].text << lineEnd;
}

bool tae16FileFormat::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    const auto telemetry = context.getTelemetryData();
    if (!telemetry)
        return false;
    const auto label = [&](const dt::trString& text) { return context.translate(text); };
    const meteoSession::tableLock lock = telemetry->lockRead();
    std::shared_ptr<kvOptions::optionsInterface> attributes = telemetry->options();
    if (!attributes && context.getSource())
        attributes = context.getSource()->options();

    fmtPreparedDataRequest_t request;
    request.kind = tableT16;
    request.excludeStartPoint = true;
    request.blankAfter100hPa = false;
    request.pressureDecimals = 1;
    request.stopAt100hPa = context.isPreliminary();
    const tae3::tae3Table table(context.getAppOptions(), context.getSource().get(), telemetry, request);
    if (table.levels.empty())
        return false;

    writer_ = std::make_unique<telegramTextWriter>(&out);
    writer_->setDescriptions(context.withDescriptions());
    writer_->setSeparatorText(std::string());
    writer_->setLineWrap(false);

    column_t isobars, ground, heights, temperature, wind, tropopauses, maxWinds, higherWinds;
    setColumnTitle(isobars, label(KV_TR("formats::tae16FileFormat", "Isobars")));
    setColumnTitle(ground, label(KV_TR("formats::tae16FileFormat", "Ground layer")));
    setColumnTitle(heights, label(KV_TR("formats::tae16FileFormat", "Standart heights")));
    setColumnTitle(temperature, label(KV_TR("formats::tae16FileFormat", "Temp specpoints")));
    setColumnTitle(wind, label(KV_TR("formats::tae16FileFormat", "Wind specpoints")));
    setColumnTitle(tropopauses, label(KV_TR("formats::tae16FileFormat", "Tropopauses")));
    setColumnTitle(maxWinds, label(KV_TR("formats::tae16FileFormat", "Max winds")));
    setColumnTitle(higherWinds, label(KV_TR("formats::tae16FileFormat", "Higher winds")));

    sectionLink_ = {linkSection, sectionGround};
    for (const fmtPreparedLevel_t& level : table.layerLevels)
        writeRowCell(ground, level, {}, 0, table.stationGeopotential);
    for (const fmtPreparedLevel_t& level : table.levels) {
        const uint32_t f = level.flags;
        const bool special = isSpecial100hPa(level);
        auto linkOf = [&](int32_t kind) {
            return level.hasRecord ? link_t{kind, static_cast<uint32_t>(level.recordIndex)} : link_t{};
        };
        auto cell = [&](column_t& column, section_t section, int32_t rowKind, const link_t& link) {
            sectionLink_.value = section;
            writeRowCell(column, level, link, rowKind, 0);
        };
        if (f & flagIsobar)
            cell(isobars, sectionIsobars, 1, {});
        if (f & flagStdHeight)
            cell(heights, sectionHeights, 3, {});
        if (f & (flagHumi | flagTemp | flagTropopa)) {
            const bool humidity = (f & flagHumi) != 0;
            cell(temperature, sectionTemperature, humidity ? 4 : 2,
                 special ? link_t{} : linkOf(humidity ? linkHumidity : linkTemperature));
        }
        if (f & flagSpeed)
            cell(wind, sectionWind, 5, special ? link_t{} : linkOf(linkSpeed));
        else if ((f & flagDir) && level.windSpeed.valid && level.windSpeed.value >= 2.0)
            cell(wind, sectionWind, 6, special ? link_t{} : linkOf(linkDirection));
        if (f & flagTropopa)
            cell(tropopauses, sectionTropopauses, 7, special ? link_t{} : linkOf(linkTemperature));
        if (f & flagMaxWind)
            cell(maxWinds, sectionMaxWinds, 8, linkOf(linkSpeed));
        if (f & flagHighestWind)
            cell(higherWinds, sectionHigherWinds, 9, linkOf(linkSpeed));
    }

    std::array<column_t*, 8> columns = {&isobars, &ground,      &heights,  &temperature,
                                        &wind,    &tropopauses, &maxWinds, &higherWinds};
    size_t width = 0;
    for (const column_t* c : columns)
        width = std::max(width, c->width);
    for (column_t* c : columns) {
        for (cell_t& cell : c->cells)
            if (cell.width < width) {
                cell.text.append(width - cell.width, ' ');
                cell.width = width;
            }
        c->title = centerText(c->title, width);
    }
    blankCell_ = std::string(width, ' ');
    const size_t pageWidth = 2 * width + 1;
    appendColumn(isobars, ground);
    appendColumn(maxWinds, higherWinds);

    auto attributeText = [&](const char* key) {
        return attributes ? attributes->getString(key, std::string()) : std::string();
    };
    auto attributeDouble = [&](const char* key) { return attributes ? attributes->getDouble(key, 0.0) : 0.0; };
    int64_t sondeType = attributes ? attributes->getLLong("consts.0-02-011fm", int64_t{19}) : 19;
    if (sondeType < 1)
        sondeType = readSondeCode(*telemetry, context.getDecoders(), "0-02-011fm");
    const std::vector<std::string> header = {
        label(KV_TR("formats::tae16FileFormat", "Station")) + " " + attributeText("station.descript"),
        label(KV_TR("formats::tae16FileFormat", "Latitude:")) + " " +
            positionText(attributeDouble("station.pos.lat"), label(KV_TR("formats::tae16FileFormat", "S")),
                         label(KV_TR("formats::tae16FileFormat", "N"))),
        label(KV_TR("formats::tae16FileFormat", "Longitude:")) + " " +
            positionText(attributeDouble("station.pos.lon"), label(KV_TR("formats::tae16FileFormat", "W")),
                         label(KV_TR("formats::tae16FileFormat", "E"))),
        label(KV_TR("formats::tae16FileFormat", "Date:")) + " " +
            kvUtils::timeFormat("%d.%m.%Y", table.telegramLocalTime),
        label(KV_TR("formats::tae16FileFormat", "Time:")) + " " +
            kvUtils::timeFormat("%R", table.telegramLocalTime),
        label(KV_TR("formats::tae16FileFormat", "Clouds code:")) + " " + table.clouds,
        label(KV_TR("formats::tae16FileFormat", "Average lift speed:")) + " " + fixed(table.ascentRate, 0),
        label(KV_TR("formats::tae16FileFormat", "Meteo sonde:")) + " " + kvUtils::integerText(sondeType),
    };
    size_t longest = 0;
    for (const std::string& line : header)
        longest = std::max(longest, kvUtils::utf8Length(line));
    const std::string indent(longest < pageWidth ? (pageWidth - longest) / 2 : 0, ' ');

    const auto& configuration = context.getConfigOptions();
    const std::string head = configuration ? configuration->getString("hdr-b", std::string()) : std::string();
    out << context.expandTemplate(head);
    out << centerText(label(KV_TR("formats::tae16FileFormat", "Meteosounding data table tae-16")), pageWidth)
        << lineEnd;
    for (const std::string& line : header)
        out << indent << line << lineEnd;
    const std::string blankLine = blankCell_ + " " + blankCell_ + lineEnd;
    writeColumnPair(out, isobars, heights);
    out << blankLine;
    writeColumnPair(out, temperature, wind);
    out << blankLine;
    writeColumnPair(out, tropopauses, maxWinds);
    const std::string tail = configuration ? configuration->getString("hdr-e", std::string()) : std::string();
    if (!tail.empty())
        out << lineEnd << context.expandTemplate(tail);
    writer_.reset();
    return true;
}

} // namespace formats
