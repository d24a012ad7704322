#include "formats/layer/layerFileFormat.h"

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
#include "utilities/translationMarks.h"

#include <ostream>

namespace formats {

namespace {

struct standardHeight_t {
    double height;
    const char* description;
};
constexpr standardHeight_t standardHeights[] = {
    {1500, KV_TRANSLATE_NOOP("formats::layerFileFormat", "Standart height 1.5km")},
    {3000, KV_TRANSLATE_NOOP("formats::layerFileFormat", "Standart height 3km")},
    {6000, KV_TRANSLATE_NOOP("formats::layerFileFormat", "Standart height 6km")},
    {12000, KV_TRANSLATE_NOOP("formats::layerFileFormat", "Standart height 12km")},
    {18000, KV_TRANSLATE_NOOP("formats::layerFileFormat", "Standart height 18km")},
    {24000, KV_TRANSLATE_NOOP("formats::layerFileFormat", "Standart height 24km")},
    {30000, KV_TRANSLATE_NOOP("formats::layerFileFormat", "Standart height 30km")},
};

// A whole number of two characters at least.
std::string twoDigits(double value) {
    return kvUtils::padLeft(kvUtils::integerText(static_cast<long long>(value)), 2, '0');
}

bool hasHeight(const kvBaseTypes::zmTelemetryRecordStruct& r) {
    return r.coordFilt.geopotentialHeightValid;
}

} // namespace

const fmtBasicInfo_t& layerFileFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info =
        exportFormatInfo<layerFileFormat>("layer", "Layer", "LAYERS", "Layer coding format", true);
    return info;
}

std::shared_ptr<kvOptions::kvOptDescriptors>
layerFileFormat::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    auto set = nationalTelegram::makeConfigDescriptors(options);
    if (!set)
        return set;
    set->newDescriptor()
        ->setPage("1. Saving")
        .setGroup(group_)
        .setOwnerClass(className)
        .setOrder(0)
        .setKey("use-slash-skips")
        .setValueType(kvOptions::dvtBool)
        .setCaption("Use ///// group for not existed counts")
        .setDefaultBool(false);
    return set;
}

void layerFileFormat::registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) {
    declareWord(target, "Telegramms/Configs/Layer", "layer.hdrtext", "LAYER", true);
}

bool layerFileFormat::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    const auto telemetry = context.getTelemetryData();
    const auto options = sessionOptionsOf(context);
    const auto label = [&](const dt::trString& text) { return context.translate(text); };
    if (!telemetry || !options) {
        context.setError(label(KV_TR("formats::layerFileFormat", "Not enough data for building telegram")),
                         className);
        return false;
    }
    const meteoSession::tableLock lock = telemetry->lockRead();
    fmtPreparedDataRequest_t request;
    request.kind = tableLayer;
    request.pressureDecimals = 1;
    request.stopAt100hPa = context.isPreliminary();
    const tae3::tae3Table table(context.getAppOptions(), context.getSource().get(), telemetry, request);
    const std::string word = options->getString("layer.hdrtext", std::string("LAYER"));
    const std::string index = kvUtils::padLeft(table.synIndex, 5, '0');
    const std::string term = kvUtils::padRight(table.dayHourText, 5, '0');

    const bool descriptions = context.withDescriptions();
    telegramTextWriter meters;
    telegramTextWriter kilometres;
    for (telegramTextWriter* w : {&meters, &kilometres}) {
        w->setDescriptions(descriptions);
        w->setLineWrap(false);
        w->setSeparatorText(" ");
        if (descriptions) {
            w->useInternalStream();
            w->writeDescription(0, std::string());
        } else {
            w->setCopyText(true);
        }
    }
    const auto& configuration = context.getConfigOptions();
    const bool slashSkips = configuration && configuration->getBool("use-slash-skips", false);
    out << headTailText(context, "hdr-b");

    for (telegramTextWriter* w : {&meters, &kilometres}) {
        w->writeGroup(word + " ", label(KV_TR("formats::layerFileFormat", "Telegramm start word")), 0,
                      telegramTextWriter::noValue);
        w->writeGroup(index + " ", label(KV_TR("formats::layerFileFormat", "Synoptic station index")), 0,
                      telegramTextWriter::noValue);
        w->writeGroup(term, label(KV_TR("formats::layerFileFormat", "Synoptic fly time")), 0,
                      telegramTextWriter::noValue);
        w->writeDescription(0, label(KV_TR("formats::layerFileFormat", "Wind data")));
    }

    const auto& records = telemetry->telemetry().records();
    const auto end = static_cast<size_t>(telemetry->endIndex());
    size_t cursor = static_cast<size_t>(telemetry->beginIndex());
    int written = 0;
    for (size_t n = 0; n < std::size(standardHeights); ++n) {
        const double h = standardHeights[n].height;
        // The pair of records with valid heights around h; records without a
        // height are stepped over, so one dropout does not end the telegram.
        // A height the sounding never crossed (below a station that stands
        // above it, or above the top) leaves the cursor where it was, so the
        // heights after it are still found.
        const kvBaseTypes::zmTelemetryRecordStruct* a = nullptr;
        const kvBaseTypes::zmTelemetryRecordStruct* b = nullptr;
        const size_t from = cursor;
        while (cursor < end) {
            if (!hasHeight(records[cursor])) {
                ++cursor;
                continue;
            }
            size_t next = cursor + 1;
            while (next <= end && !hasHeight(records[next]))
                ++next;
            if (next > end) {
                cursor = end;
                break;
            }
            const double ha = records[cursor].coordFilt.geopotentialHeight;
            const double hb = records[next].coordFilt.geopotentialHeight;
            if (ha <= h && h <= hb) {
                a = &records[cursor];
                b = &records[next];
                break;
            }
            cursor = next;
        }
        if (!a) {
            cursor = from;
            continue;
        }
        kvBaseTypes::zmTelemetryRecordStruct at{};
        at.clear();
        interpolateRecord(*a, *b, at, a->coordFilt.geopotentialHeight, b->coordFilt.geopotentialHeight, h);
        const auto& wind = at.windFilt;
        std::string direction = wind.dirGradValid
                                    ? kvUtils::integerText(static_cast<long long>(wind.dirGrad / 10.0))
                                    : std::string("//");
        if (direction.size() == 1)
            direction = "0" + direction;
        const std::string number = kvUtils::integerText(static_cast<long long>(n + 1));
        const std::string description = label(dt::trString(standardHeights[n].description, className));
        const auto writeLevel = [&](telegramTextWriter& w, const std::string& dir, const std::string& speed,
                                    const char* speedDescription, double speedValue) {
            w.writeDescription(1, description);
            w.writeGroup(" ", std::string(), 0, telegramTextWriter::noValue);
            w.writeGroup(number, label(KV_TR("formats::layerFileFormat", "Point number")), 0,
                         telegramTextWriter::noValue);
            if (wind.speedValid) {
                w.writeGroup(dir, label(KV_TR("formats::layerFileFormat", "Wind direction: %1°")),
                             wind.dirGrad, 0);
                w.writeGroup(speed, label(dt::trString(speedDescription, className)), speedValue, 1);
            } else if (slashSkips) {
                w.writeGroup("////", label(KV_TR("formats::layerFileFormat", "No wind data")), 0,
                             telegramTextWriter::noValue);
            }
        };
        writeLevel(meters, direction, twoDigits(wind.speed),
                   KV_TRANSLATE_NOOP("formats::layerFileFormat", "Wind speed: %1m/s"), wind.speed);
        std::string kmh = twoDigits(3.6 * wind.speed);
        std::string kmhDirection = direction;
        if (kmh.size() == 3) {
            kmh = twoDigits(3.6 * wind.speed - 100.0);
            // No digit to raise in a missing direction: it stays solidi.
            if (wind.dirGradValid)
                kmhDirection = twoDigits(static_cast<long long>(wind.dirGrad / 10.0) + 50);
        }
        writeLevel(kilometres, kmhDirection, kmh,
                   KV_TRANSLATE_NOOP("formats::layerFileFormat", "Wind speed: %1km/h"), 3.6 * wind.speed);
        ++written;
        for (telegramTextWriter* w : {&meters, &kilometres})
            w->writeDescription(1, std::string());
    }
    for (telegramTextWriter* w : {&meters, &kilometres})
        w->writeDescription(0, label(KV_TR("formats::layerFileFormat", "Wind data")));
    if (written == 0) {
        context.setError(label(KV_TR("formats::layerFileFormat", "Not enough data for building telegram")),
                         className);
        return false;
    }
    meters.writeGroup("=\r\n", std::string(), 0, telegramTextWriter::noValue);
    kilometres.writeGroup("=", std::string(), 0, telegramTextWriter::noValue);
    for (telegramTextWriter* w : {&meters, &kilometres})
        out << (descriptions ? w->internalStream().str() : w->getCopyText());
    const std::string tail = headTailText(context, "hdr-e");
    if (!tail.empty())
        out << "\r\n" << tail;
    return true;
}

} // namespace formats
