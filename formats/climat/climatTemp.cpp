#include "formats/climat/climatTemp.h"

#include "formats/climat/climatBasic.h"
#include "formats/fmtIOContext.h"
#include "formats/stationTableText.h"
#include "formats/tae3Table.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"
#include "utilities/translationMarks.h"

#include <array>
#include <istream>
#include <ostream>
#include <string>

namespace formats {

namespace {

constexpr std::array<const char*, 12> upperMonths = {
    KV_TRANSLATE_NOOP("formats::climatTemp", "JANUARY"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "FEBRUARY"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "MARCH"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "APRIL"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "MAY"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "JUNE"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "JULY"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "AUGUST"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "SEPTEMBER"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "OCTOBER"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "NOVEMBER"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "DECEMBER"),
};
constexpr std::array<const char*, 12> mixedMonths = {
    KV_TRANSLATE_NOOP("formats::climatTemp", "January"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "February"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "March"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "April"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "May"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "June"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "July"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "August"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "September"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "October"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "November"),
    KV_TRANSLATE_NOOP("formats::climatTemp", "December"),
};

const char* monthName(const std::array<const char*, 12>& names, int month) {
    return month >= 1 && month <= 12 ? names[static_cast<size_t>(month - 1)] : names[0];
}

std::string replaced(std::string text, const std::string& marker, const std::string& value) {
    const size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
    return text;
}

// The mean, or the dash text at count 0 (height and pressure print the plain sum then).
std::string meanColumn(const meanValue_t& v, size_t width, int decimals, bool sumWhenEmpty) {
    if (v.count <= 0 && !sumWhenEmpty)
        return kvUtils::padLeft("-", width);
    return kvUtils::padLeft(tableText::fixed(v.value(), decimals), width);
}

} // namespace

const fmtBasicInfo_t& climatTemp::staticBasicInfo() {
    static const fmtBasicInfo_t info{.id = "cliTmp",
                                     .name = "Climat-temp",
                                     .className = className,
                                     .extension = "climat",
                                     .description = "Climat-temp telegramm",
                                     .canSave = true,
                                     .textFormat = 1,
                                     .factory = factory};
    return info;
}

std::unique_ptr<formatBase> climatTemp::factory() {
    return std::make_unique<climatTemp>();
}

std::shared_ptr<kvOptions::kvOptDescriptors>
climatTemp::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    return newConfigDescriptors(options, "1. Saving", std::string(), className);
}

bool climatTemp::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    climatBasic month;
    if (!month.prepareMonthlyData(context))
        return false;
    writeMonth(out, month, [&](const dt::trString& text) { return context.translate(text); });
    return true;
}

void climatTemp::writeMonth(std::ostream& out, const climatBasic& month, const translator_t& label) {
    const kvUtils::timeParts_t& date = month.refDate;
    const std::string year = kvUtils::integerText(static_cast<int>(date.year));
    auto twoDigits = [](int value) { return kvUtils::padLeft(kvUtils::integerText(value), 2, '0'); };

    std::string title = label(KV_TR("formats::climatTemp", "                        CLIMAT-TEMP %1 %2yr"));
    title = replaced(title, "%1", label(dt::trString(monthName(upperMonths, date.month), className)));
    title = replaced(title, "%2", year);
    out << title << lineEnd << lineEnd;
    out << label(KV_TR("formats::climatTemp", "Mean aerological data on isobaric surfaces.")) << lineEnd;
    std::string station = label(KV_TR("formats::climatTemp", "Station %1 %2 Year %3 Month %4(%5-%6 %7)"));
    station = replaced(station, "%1", month.refTable->synIndex);
    station = replaced(station, "%2", month.refTable->viewPoint);
    station = replaced(station, "%3", year);
    station = replaced(station, "%4", twoDigits(date.month));
    station = replaced(station, "%5", twoDigits(month.firstDate.day));
    station = replaced(station, "%6", twoDigits(month.lastDate.day));
    station = replaced(station, "%7", label(dt::trString(monthName(mixedMonths, date.month), className)));
    out << station << lineEnd;
    const std::string dashes(75, '-');
    out << dashes << lineEnd;
    out << "    H     P       T     Tr     Dtr    Vx     Vy     Dr    Vr     Vs     R  " << lineEnd;
    out << label(KV_TR("formats::climatTemp",
                       "    м    гПа     °C     °C      °C    м/с    м/с   град   м/с   м/с     %  "))
        << lineEnd;
    out << dashes << lineEnd;
    for (const climatLevel_t& l : month.levels) {
        out << meanColumn(l.avgHeight, 6, 0, true) << ' ' << meanColumn(l.avgPressure, 6, 1, true)
            << meanColumn(l.avgTemp, 7, 1, false) << meanColumn(l.avgDewPoint, 7, 1, false)
            << meanColumn(l.dewPointDeficit, 7, 1, false) << meanColumn(l.avgWindU, 7, 2, false)
            << meanColumn(l.avgWindV, 7, 2, false) << meanColumn(l.vectorWindDir, 6, 0, false)
            << meanColumn(l.vectorWindSpeed, 7, 1, false) << meanColumn(l.avgWindSpeed, 7, 1, false)
            << meanColumn(l.windSteadiness, 6, 1, false) << lineEnd;
    }
    out << lineEnd;
    out << label(KV_TR("formats::climatTemp", " Number of observations:")) << lineEnd;
    out << label(KV_TR("formats::climatTemp", "      P      H   P   T  TD  dd  ff")) << lineEnd;
    auto count = [](int32_t n) { return kvUtils::padLeft(kvUtils::integerText(n), 4); };
    for (const climatLevel_t& l : month.levels) {
        out << meanColumn(l.avgPressure, 8, 1, true) << meanColumn(l.avgHeight, 6, 0, true)
            << count(l.avgPressure.count) << count(l.avgHeight.count) << count(l.avgTemp.count)
            << count(l.dewPointDeficit.count) << count(l.vectorWindDir.count) << count(l.windSteadiness.count)
            << lineEnd;
    }
}

} // namespace formats
