#include "formats/climat/climatTemp.h"

#include "formats/climat/climatBasic.h"
#include "formats/fmtIOContext.h"
#include "formats/stationTableText.h"
#include "formats/tae3Table.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include <array>
#include <ostream>

namespace formats {

namespace {

constexpr std::array<const char*, 12> upperMonths = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",
                                                     "MAY",     "JUNE",     "JULY",      "AUGUST",
                                                     "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
constexpr std::array<const char*, 12> mixedMonths = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};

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
    auto tr = [&](const std::string& text) { return context.translate(text, className); };
    const kvUtils::timeParts_t& date = month.refDate;
    const std::string year = kvUtils::integerText(static_cast<int>(date.year));
    auto twoDigits = [](int value) { return kvUtils::padLeft(kvUtils::integerText(value), 2, '0'); };

    std::string title = tr("                        CLIMAT-TEMP %1 %2yr");
    title = replaced(title, "%1", tr(monthName(upperMonths, date.month)));
    title = replaced(title, "%2", year);
    out << title << lineEnd << lineEnd;
    out << tr("Mean aerological data on isobaric surfaces.") << lineEnd;
    std::string station = tr("Station %1 %2 Year %3 Month %4(%5-%6 %7)");
    station = replaced(station, "%1", month.refTable->synIndex);
    station = replaced(station, "%2", month.refTable->viewPoint);
    station = replaced(station, "%3", year);
    station = replaced(station, "%4", twoDigits(date.month));
    station = replaced(station, "%5", twoDigits(month.firstDate.day));
    station = replaced(station, "%6", twoDigits(month.lastDate.day));
    station = replaced(station, "%7", tr(monthName(mixedMonths, date.month)));
    out << station << lineEnd;
    const std::string dashes = tr(std::string(75, '-'));
    out << dashes << lineEnd;
    out << tr("    H     P       T     Tr     Dtr    Vx     Vy     Dr    Vr     Vs     R  ") << lineEnd;
    out << tr("    м    гПа     °C     °C      °C    м/с    м/с   град   м/с   м/с     %  ") << lineEnd;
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
    out << tr(" Number of observations:") << lineEnd;
    out << tr("      P      H   P   T  TD  dd  ff") << lineEnd;
    auto count = [](int32_t n) { return kvUtils::padLeft(kvUtils::integerText(n), 4); };
    for (const climatLevel_t& l : month.levels) {
        out << meanColumn(l.avgPressure, 8, 1, true) << meanColumn(l.avgHeight, 6, 0, true)
            << count(l.avgPressure.count) << count(l.avgHeight.count) << count(l.avgTemp.count)
            << count(l.dewPointDeficit.count) << count(l.vectorWindDir.count) << count(l.windSteadiness.count)
            << lineEnd;
    }
    return true;
}

} // namespace formats
