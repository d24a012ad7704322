// The tables a Russian station prints: the program's own catalogue installed
// as the headless replay installs it for a station set to Russian, then the
// TAE-16 table of a flight of the archived month and the month's CLIMAT-TEMP
// written as the archive writes them. The expected labels are the station's
// Russian texts as the operators' documents give them, not the catalogue's.
#include "formats/monthlyTestSupport.h"
#include "formats/tae16RussianLabels.h"
#include "gui/guiUtils/guiStartup.h"
#include "gui/guiUtils/translationInstaller.h"
#include "utilities/stringUtils.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace monthlyTest;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool hasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& line : lines)
        if (kvUtils::trimSpaces(line).rfind(start, 0) == 0)
            return true;
    return false;
}

using formatsTest::label_t;

// The month names of CLIMAT-TEMP: the title's and the station line's.
const label_t climatMonths[] = {
    {"JANUARY", "ЯНВАРЬ"},  {"FEBRUARY", "ФЕВРАЛЬ"}, {"MARCH", "МАРТ"},
    {"APRIL", "АПРЕЛ"},     {"MAY", "МАЙ"},          {"JUNE", "ИЮНЬ"},
    {"JULY", "ИЮЛЬ"},       {"AUGUST", "АВГУСТ"},    {"SEPTEMBER", "СЕНТЯБРЬ"},
    {"OCTOBER", "ОКТЯБРЬ"}, {"NOVEMBER", "НОЯБРЬ"},  {"DECEMBER", "ДЕКАБРЬ"},
    {"January", "Января"},  {"February", "Февраля"}, {"March", "Марта"},
    {"April", "Апреля"},    {"May", "Мая"},          {"June", "Июня"},
    {"July", "Июля"},       {"August", "Августа"},   {"September", "Сентября"},
    {"October", "Октября"}, {"November", "Ноября"},  {"December", "Декабря"},
};

class russianStation : public monthFolder {
protected:
    // The month's archive, and the program's catalogue of the station's language.
    void startRussianStation() {
        parts_t parts;
        parts.archive = archiveKeeper_->factory(formats_);
        parts.textOptions = {{"app.arch.path", archiveDir.string()}, {"app.language", "ru"}};
        makeApp(parts);
        guiStartup::initResources();
        translationInstaller::installForHeadlessApp(*app_);
        writeMonth();
        runAndWaitListed();
    }
};

TEST_F(russianStation, Tae16CarriesTheRussianLabels) {
    ASSERT_NO_FATAL_FAILURE(startRussianStation());
    for (const label_t& label : formatsTest::tae16RussianLabels)
        EXPECT_EQ(app_->translate(dt::trString(label.english, "formats::tae16FileFormat")), label.russian)
            << label.english;

    configure("tae16");
    bool ok = false;
    const std::string text = write("tae16", makeMonthSounding(may[2], may2024), true, ok);
    ASSERT_TRUE(ok) << context->getError().text;
    const auto lines = linesOf(text);
    ASSERT_GT(lines.size(), 12u) << text;
    EXPECT_EQ(kvUtils::trimSpaces(lines[0]), "ТАБЛИЦА РЕЗУЛЬТАТОВ ЗОНДИРОВАНИЯ ТАЭ-16") << text;
    for (const char* header : {"Станция ", "Широта: ", "Долгота: ", "Дата: ", "Время: ", "Код Облачности: ",
                               "Средняя скорость подъема: ", "Радиозонд: "})
        EXPECT_TRUE(hasLineStarting(lines, header)) << header << "\n" << text;
    for (const char* title :
         {"Изобарические поверхности", "Приземный слой", "Стандартные высоты", "Особые точки температуры",
          "Особые точки ветра", "Тропопаузы", "Максимальный ветер", "Наибольший ветер"})
        EXPECT_NE(text.find(title), std::string::npos) << title << "\n" << text;
    // The station stands north and east.
    EXPECT_TRUE(hasLineStarting(lines, "Широта: С")) << text;
    EXPECT_TRUE(hasLineStarting(lines, "Долгота: В")) << text;
    for (const label_t& label : formatsTest::tae16RussianLabels)
        if (std::string(label.english).size() > 1) {
            EXPECT_EQ(text.find(label.english), std::string::npos) << label.english << "\n" << text;
        }
}

TEST_F(russianStation, ClimatTempCarriesTheRussianLabels) {
    ASSERT_NO_FATAL_FAILURE(startRussianStation());
    for (const label_t& month : climatMonths)
        EXPECT_EQ(app_->translate(dt::trString(month.english, "formats::climatTemp")), month.russian)
            << month.english;

    configure("cliTmp");
    const auto saved = makeMonthSounding(may[2], may2024);
    auto climat = registry().makeFormat("cliTmp");
    formats::fmtIOContext_t prepare(nullptr, saved, 0, climat.get(), app_->formatIO(), "default");
    formats::fmtPrepareSaveContext byTime;
    byTime.flyTime = may2024 + 9 * day + 6.5 * 3600;
    byTime.flags = formats::fmtPrepareSaveContext::prepByTime;
    ASSERT_TRUE(climat->prepareSave(prepare, byTime));
    preset = prepare.getPrepareContext();
    bool ok = false;
    const std::string text = write("cliTmp", saved, true, ok);
    ASSERT_TRUE(ok) << context->getError().text;
    const auto lines = linesOf(text);
    ASSERT_GT(lines.size(), 6u) << text;
    EXPECT_EQ(lines[0], "                        КЛИМАТ-ТЕМП МАЙ 2024г.");
    EXPECT_EQ(lines[2], "Среднее данные  аэрологических наблюдений на изобарических поверхностях.");
    EXPECT_EQ(lines[3].rfind("Станция ", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find(" Год 2024 Месяц 05("), std::string::npos) << lines[3];
    EXPECT_EQ(lines[3].substr(lines[3].size() - std::string(" Мая)").size()), " Мая)") << lines[3];
    EXPECT_TRUE(hasLineStarting(lines, "Количество наблюдений:")) << text;
    for (const char* english :
         {"CLIMAT-TEMP", "Mean aerological", "Station ", "Number of observations", "May"})
        EXPECT_EQ(text.find(english), std::string::npos) << english << "\n" << text;
}

} // namespace
