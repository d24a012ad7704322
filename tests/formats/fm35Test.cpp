// FM 35 TEMP: the group encoders and whole messages of flights through the standard atmosphere.
#include "formats/fm35/fm35Groups.h"
#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "messageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace messageTest;
namespace fm35 = formats::fm35;

// Telegram lines joined with CR LF, each part ending in "=" and CR LF.
std::string lines(std::initializer_list<const char*> text) {
    std::string out;
    for (const char* line : text)
        out += std::string(line) + "\r\n";
    return out;
}

// The groups of a message on one line: every line end a blank.
std::string flat(std::string text) {
    // The search resumes at the blank just put in, so a CR LF right behind it is found too. Groups
    // can then be searched for with blanks around them, wherever the writer broke the line.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, " ");
    return text;
}

TEST(fm35Groups, Encoders) {
    // The tenths digit carries the sign: even for zero and above, odd below zero. So 12.3 drops to
    // 122 while -12.3 keeps 123, and -0.04 still gives 001. From 100 degrees on, either sign,
    // there is no code.
    struct temp_t {
        double t;
        const char* code;
    };
    for (const temp_t c : {temp_t{12.3, "122"},
                           {-12.3, "123"},
                           {0, "000"},
                           {-0.04, "001"},
                           {0.05, "000"},
                           {-0.05, "001"},
                           {-99.9, "999"},
                           {-100, "///"},
                           {-123.4, "///"},
                           {100, "///"}})
        EXPECT_EQ(fm35::temperatureCode(c.t), c.code) << c.t;

    // Up to 5.0 the code is tenths, above that whole degrees plus 50: 5.7 rounds to 6 and gives
    // 56. Halves go to the even degree, so 12.5 gives 62 and 13.5 gives 64. The sign is dropped.
    // 49.4 gives 99, the last code; 49.5 rounds to 50 and has none.
    struct dep_t {
        double d;
        const char* code;
    };
    for (const dep_t c : {dep_t{0, "00"},
                          {3.4, "34"},
                          {5.0, "50"},
                          {5.2, "50"},
                          {5.7, "56"},
                          {6.0, "56"},
                          {12.4, "62"},
                          {12.5, "62"},
                          {13.5, "64"},
                          {13.46, "63"}, // once from the full value, not 63.5 first
                          {12.54, "63"},
                          {-13.5, "64"},
                          {49.4, "99"},
                          {49.5, "//"},
                          {49.9, "//"},
                          {60, "//"}})
        EXPECT_EQ(fm35::dewPointDepressionCode(c.d), c.code) << c.d;

    // The direction is rounded to 5 degrees, two digits of it are written, and a remaining 5
    // becomes 500 added to the speed: 273 and 12.4 give 275, so 27 and 500 + 12. North is 360, -10
    // is taken as 350, and a speed that rounds to zero makes the group 00000.
    struct wind_t {
        double direction;
        double speed;
        const char* code;
    };
    for (const wind_t c : {wind_t{273, 12.4, "27512"},
                           {358, 7, "36007"},
                           {275, 123, "27623"},
                           {0.2, 0.004, "00000"},
                           {2.4, 3, "36003"},
                           {357.4, 3, "35503"},
                           {357.6, 3, "36003"},
                           {180, 0.3, "00000"},
                           {270, 99.6, "27100"},
                           {-10, 5, "35005"},
                           {272.46, 10, "27010"}, // once to 5 degrees, not 272.5 first
                           {272.54, 10, "27510"}})
        EXPECT_EQ(fm35::windCode(c.direction, c.speed), c.code) << c.direction << " " << c.speed;

    // Three digits are kept, of metres at 1000, 850 and 700 hPa and of tens of metres at 500 and
    // 100: 1457 m gives 457, 16500 m is 1650 tens and gives 650. Below sea level 500 is added to
    // the amount, so -35 m gives 535.
    struct height_t {
        double pressure;
        double height;
        const char* code;
    };
    for (const height_t c : {height_t{1000, -35, "535"},
                             {1000, 111, "111"},
                             {850, 1457, "457"},
                             {500, 5570, "557"},
                             {100, 16500, "650"},
                             {700, 3012.9, "013"}, // the nearest metre
                             {500, 5574.6, "557"},
                             {500, 5575.0, "558"}})
        EXPECT_EQ("PP" + fm35::isobarHeightCode(c.pressure, c.height), std::string("PP") + c.code)
            << c.pressure;

    // Part A uses the hundreds of hPa, with 1000 as 0, and the other parts the tens. Surfaces can
    // share a digit: 250 and 200 both give 2.
    struct id_t {
        double pressure;
        bool partA;
        const char* id;
    };
    for (const id_t c : {id_t{1000, true, "0"},
                         {925, true, "9"},
                         {850, true, "8"},
                         {300, true, "3"},
                         {250, true, "2"},
                         {200, true, "2"},
                         {150, true, "1"},
                         {100, true, "1"},
                         {70, false, "7"},
                         {10, false, "1"}})
        EXPECT_EQ(fm35::isobarIndicator(c.pressure, c.partA), c.id) << c.pressure;

    // Squares of 10 degrees count westward from Greenwich, 36 to a band, from 1 in the north and
    // from 300 in the south. For 55.7, 37.6 five full bands make 180 and the fourth square east of
    // Greenwich is the 33rd, in all 213.
    struct square_t {
        double lat;
        double lon;
        int square;
    };
    for (const square_t c : {square_t{5, -5, 1},
                             {5, 5, 36},
                             {-5, -5, 300},
                             {-5, 5, 335},
                             {55.7, 37.6, 213},
                             {-33.95, -70.65, 415}})
        EXPECT_EQ(fm35::marsdenSquare(c.lat, c.lon), c.square) << c.lat << " " << c.lon;

    // The position rounded to tenths, every group from the rounded one.
    struct position_t {
        double lat;
        double lon;
        const char* groups;
    };
    // The longitude group begins with a quadrant digit, 1 for north-east and 5 for south-west. The
    // last group is the square and the units digits of both coordinates: 55.96, 37.96 becomes
    // 56.0, 38.0 with units 6 and 8, where the raw values would give 5 and 7.
    for (const position_t c : {position_t{55.75, 37.62, "99558 10376 21357"},
                               {55.96, 37.96, "99560 10380 21368"},
                               {55.74, 37.64, "99557 10376 21357"},
                               {-33.96, -70.66, "99340 50707 41540"}}) {
        const fm35::positionGroups_t g = fm35::positionGroups(c.lat, c.lon);
        EXPECT_EQ(g.latitude + " " + g.longitude + " " + g.square, c.groups) << c.lat << " " << c.lon;
    }
}

class fm35Message : public writerFixture {
protected:
    std::shared_ptr<telemetryDataClass> fixture(double topPressure) {
        flight_t f;
        f.topPressure = topPressure;
        return makeFixture(f);
    }
};

// Burst at 120 hPa: part AA up to 150 hPa, parts CC and DD NIL with the completion code.
TEST_F(fm35Message, GoldenBurstBelow100hPa) {
    // Lines hold up to eight groups, the part letters counting as one. 99013 15034 24003 is the
    // surface: 1013 hPa, 15.0 degrees with a depression of 3.4, wind from 240 at 3. 92762 is 925
    // hPa at 762 m; 88226 is the tropopause and 77226 the strongest wind. Part BB numbers its
    // levels 00, 11 to 99 and then from 11 again, and ///// marks a missing temperature.
    EXPECT_EQ(write("fm-35", fixture(120)),
              lines({"TTAA  10071 27612 99013 15034 24003 00111 14235",
                     "25005 92762 10041 25005 85457 05447 25005 70012",
                     "04756 25005 50557 21358 25005 40719 31759 25009",
                     "30916 44761 25028 25036 52563 25042 20178 56566",
                     "25041 15361 56571 25018 88226 56564 25045 77226",
                     "25045 40606=", "TTBB  10078 27612 00013 15034 11955 11839 22846",
                     "05248 33747 01356 44658 07956 55616 11157 66577",
                     "14357 77505 20958 88440 27359 99394 ///// 11383",
                     "33960 22331 40361 33285 46962 44226 56564 21212",
                     "00013 24003 11701 25005 22472 25006 33226 25045",
                     "44141 25014 31313 51908 80630 41414 71564 61616",
                     "12345=", "TTCC  10071 27612 NIL=", "TTDD  10071 27612 NIL="}));
}

// Up to 8 hPa: part AA ends at 100 hPa, part CC lists 70 to 10 hPa, part DD the levels above 100 hPa.
TEST_F(fm35Message, GoldenAbove10hPa) {
    // Above 100 hPa pressures are coded in tenths: 11547 in part DD is 54.7 hPa, and the strongest
    // wind in part CC, 77293, lies at 29.3 hPa and returns in DD as 22293. 88999 reports no
    // tropopause. Part AA gains the three groups of 100 hPa, and part BB the level 55100 in both
    // its lists.
    EXPECT_EQ(
        write("fm-35", fixture(8)),
        lines({"TTAA  10071 27612 99013 15034 24003 00111 14235",
               "25005 92762 10041 25005 85457 05447 25005 70012",
               "04756 25005 50557 21358 25005 40719 31759 25009",
               "30916 44761 25028 25036 52563 25042 20178 56566",
               "25041 15361 56571 25018 10618 56571 25006 88226",
               "56564 25045 77226 25045 40606=", "TTBB  10078 27612 00013 15034 11955 11839 22846",
               "05248 33747 01356 44658 07956 55616 11157 66577",
               "14357 77505 20958 88440 27359 99394 ///// 11383",
               "33960 22331 40361 33285 46962 44226 56564 55100",
               "56571 21212 00013 24003 11701 25005 22472 25006",
               "33226 25045 44141 25014 55100 25006 31313 51908",
               "80630 41414 71564 61616 12345=", "TTCC  10071 27612 70844 56571 25005 50058 55971",
               "25005 30385 52772 25005 20648 50173 25005 10105", "45574 25005 88999 77293 25030 4////=",
               "TTDD  1007/ 27612 11547 56571 22400 54572 21212", "11400 25005 22293 25030="}));
}

TEST_F(fm35Message, PreliminaryStopsAt100hPa) {
    const std::string text = write("fm-35", fixture(8), true);
    // Part CC names the last surface reached but lists nothing above 100 hPa; part DD is NIL.
    EXPECT_NE(text.find("TTCC  10071 27612 88999 77999=\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TTDD  10071 27612 NIL=\r\n"), std::string::npos) << text;
    // The 100 hPa surface itself stays in part AA; the cut begins above it.
    EXPECT_NE(text.find("10618 56571 25006"), std::string::npos) << text;
}

TEST_F(fm35Message, ShipWithCallSignAndSeaTemperature) {
    // With -1 the configuration leaves the type to station.type, where 2 is a ship. The letters
    // become UU, and the call sign and three position groups take the place of the station number
    // 27612.
    setConfig("fm-35", "tempType", int64_t{-1});
    auto table = fixture(120);
    table->options()->setLLong("station.type", 2);
    const std::string text = flat(write("fm-35", table));
    EXPECT_EQ(text.substr(0, 52), "UUAA  UBCX 10071 99558 10376 21357 99013 15034 24003");
    EXPECT_NE(text.find("UUBB  UBCX 10078 99558 10376 21357 00013"), std::string::npos) << text;
    // 9, then 1 for below zero, then tenths: the sea is at -1.3 degrees.
    EXPECT_NE(text.find(" 80630 91013 41414 "), std::string::npos) << text;
    EXPECT_NE(text.find("UUCC  UBCX 10071 99558 10376 21357 NIL="), std::string::npos) << text;
    // Part DD without data has no position groups.
    EXPECT_NE(text.find("UUDD  UBCX 10071 NIL="), std::string::npos) << text;
    // Without the option the sea group says 3.0 °C.
    table->options()->remove("sea.wather.temp");
    EXPECT_NE(flat(write("fm-35", table)).find(" 80630 90030 41414 "), std::string::npos);
    // The configuration's type wins over the station's; a mobile station adds its height.
    setConfig("fm-35", "tempType", int64_t{1});
    const std::string mobil = flat(write("fm-35", table));
    EXPECT_EQ(mobil.substr(0, 58), "IIAA  UBCX 10071 99558 10376 21357 00001 99013 15034 24003");
    EXPECT_EQ(mobil.find(" 90030 "), std::string::npos);
}

TEST_F(fm35Message, APositionIsTheStationsRoundedToTenths) {
    // The fixture's land station sends its number and no position, so another type is needed to
    // see these groups.
    setConfig("fm-35", "tempType", int64_t{1});
    auto table = fixture(120);
    // The first record lies at 55.75 N 37.62 E; the station a little north-east of it.
    table->options()->setDouble("station.pos.lat", 55.86, false);
    table->options()->setDouble("station.pos.lon", 37.66, false);
    const std::string text = flat(write("fm-35", table));
    // 55.86 and 37.66 round to 55.9 and 37.7, while the first record would give 99558 10376. The
    // square group would be the same for both.
    EXPECT_EQ(text.substr(0, 34), "IIAA  UBCX 10071 99559 10377 21357") << text;
}

// Each coded figure rounds the full value once.
TEST_F(fm35Message, SurfaceAndLevelPressuresRoundedOnce) {
    // 996.5175 must give 997: rounded to 996.5 first, the half would go to the even 996. 1000.5
    // shows that rule, going to 1000 and not 1001, of which the last three digits are written.
    struct case_t {
        double pressure;
        const char* ppp;
    };
    for (const case_t c : {case_t{996.5175, "997"}, {996.4999, "996"}, {1000.5, "000"}, {1000.4, "000"}}) {
        auto table = fixture(120);
        table->options()->setDouble("surface.pressure", c.pressure, false);
        const std::string text = flat(write("fm-35", table));
        // The surface pressure is coded in three places, the surface block of part AA, the first
        // level of part BB and the first level of its wind list after 21212.
        EXPECT_NE(text.find(std::string(" 99") + c.ppp + " "), std::string::npos) << c.pressure << text;
        EXPECT_NE(text.find(std::string("TTBB  10078 27612 00") + c.ppp + " "), std::string::npos)
            << c.pressure;
        EXPECT_NE(text.find(std::string(" 21212 00") + c.ppp + " "), std::string::npos) << c.pressure;
    }
    // A significant level at 845.46 hPa is 845, not 845.5 and then 846.
    auto table = fixture(120);
    // Part BB lists chosen levels, not every record. The record changed here must be one of them,
    // or its new pressure would not show in the text.
    const size_t x = recordNear(*table, 1500);
    const auto& points = table->specPointsTemp()->list();
    ASSERT_TRUE(std::any_of(points.begin(), points.end(), [&](const auto& point) { return point.first == x; }));
    auto& r = table->telemetry().records()[x];
    r.pressureMeasured = 845.46;
    r.pressureMeasuredValid = true;
    const std::string text = flat(write("fm-35", table));
    EXPECT_NE(text.find(" 22845 "), std::string::npos) << text;
}

TEST_F(fm35Message, AStandardSurfaceBesideALevelCodedAlikeIsWritten) {
    auto table = fixture(120);
    // The sensor reads 0.8 hPa low: the 3000 m standard height codes to 700 hPa.
    for (auto& r : table->telemetry().records()) {
        r.pressureMeasured = r.pressureCalc - 0.8;
        r.pressureMeasuredValid = true;
    }
    const std::string text = flat(write("fm-35", table));
    std::vector<std::string> aa;
    std::istringstream in(text.substr(0, text.find('=')));
    for (std::string g; in >> g;)
        aa.push_back(g);
    std::vector<std::string> surfaces;
    // Six groups come first: letters, time, station and the three of the surface block. From index
    // 6 each standard surface takes three, the first beginning with its two-digit indicator, until
    // 88 opens the tropopause. A surface left out shortens the list.
    for (size_t i = 6; i + 2 < aa.size() && aa[i].substr(0, 2) != "88"; i += 3)
        surfaces.push_back(aa[i].substr(0, 2));
    EXPECT_EQ(surfaces,
              (std::vector<std::string>{"00", "92", "85", "70", "50", "40", "30", "25", "20", "15"}));
    EXPECT_NE(std::find(aa.begin(), aa.end(), "70012"), aa.end());
}

TEST_F(fm35Message, HeaderAndTailTexts) {
    setConfig("fm-35", "hdr-b", std::string("ZCZC %fmt.ext%"));
    setConfig("fm-35", "hdr-e", std::string("NNNN"));
    setConfig("fm-35", "hdr-a-b", std::string("A:"));
    setConfig("fm-35", "hdr-d-e", std::string("D."));
    setConfig("fm-35", "saveBB", false);
    setConfig("fm-35", "saveCC", false);
    const std::string glued = write("fm-35", fixture(120));
    EXPECT_EQ(glued.substr(0, 17), "ZCZC FM35A:TTAA  ");
    EXPECT_NE(glued.find("40606=\r\nTTDD  10071 27612 NIL=\r\nD.NNNN"), std::string::npos) << glued;
    setConfig("fm-35", "hdr-add-rn", true);
    const std::string broken = write("fm-35", fixture(120));
    EXPECT_EQ(broken.substr(0, 19), "ZCZC FM35\r\nA:\r\nTTAA");
    EXPECT_EQ(broken.substr(broken.size() - 34), "TTDD  10071 27612 NIL=\r\nD.\r\nNNNN\r\n");
    // Without parts only the texts.
    setConfig("fm-35", "saveAA", false);
    // hdr-a-b and hdr-d-e are still set, but a part that is switched off takes its texts with it.
    setConfig("fm-35", "saveDD", false);
    EXPECT_EQ(write("fm-35", fixture(120)), "ZCZC FM35\r\nNNNN\r\n");
}

TEST_F(fm35Message, StationsAboveTheLowestSurfaces) {
    flight_t f;
    f.topPressure = 120;
    // The surfaces from 1000 to 700 hPa now lie below the ground. They are left out altogether,
    // not filled with solidi, so 50557 follows the surface block directly.
    f.stationPressure = 650;
    const std::string high = write("fm-35", makeFixture(f));
    // Surface block, then 500 hPa: nothing for 1000 to 700 hPa.
    EXPECT_EQ(high.substr(0, 42), "TTAA  10071 27612 99650 08357 24003 50557 ") << high;
    EXPECT_NE(flat(high).find("TTBB  10078 27612 00650 08357 11616 "), std::string::npos) << high;
    f.stationPressure = 950;
    const std::string low = write("fm-35", makeFixture(f));
    // The 1000 hPa line below the ground: height, no temperature, no wind.
    const double h = soundingTest::stationHeightOf(f);
    // Checks the premise: the ground must be well above the 110 m coded for the 1000 hPa surface.
    EXPECT_GT(h, 500);
    EXPECT_EQ(flat(low).substr(0, 66), "TTAA  10071 27612 99950 11439 24003 00110 ///// ///// 92762 10041 ")
        << low;
}

TEST_F(fm35Message, SondeTypeFromTheSondeUnlessSet) {
    auto table = fixture(120);
    struct case_t {
        int64_t option; // < -1: absent
        const char* group;
    };
    // The two digits after the leading 5 are the type: option 5 gives 05, 0 leaves it to the
    // sonde's own code, here 27, and without the option it is 19.
    for (const case_t c : {case_t{-2, " 31313 51908 "}, {0, " 31313 52708 "}, {5, " 31313 50508 "}}) {
        if (c.option < -1)
            table->options()->remove("consts.0-02-011fm");
        else
            table->options()->setLLong("consts.0-02-011fm", c.option);
        EXPECT_NE(flat(write("fm-35", table)).find(c.group), std::string::npos) << c.option;
    }
    // Neither set nor known: solidi.
    table->options()->remove("sondeCode.0-02-011fm");
    table->options()->setLLong("consts.0-02-011fm", 0);
    EXPECT_NE(flat(write("fm-35", table)).find(" 31313 5//08 "), std::string::npos);
}

TEST_F(fm35Message, TimesAreUtcWhateverTheZone) {
    const auto table = fixture(120);
    const std::string utc = write("fm-35", table);
    app_->getOptions()->setLLong("app.tables-time-zone", 30);
    EXPECT_EQ(write("fm-35", table), utc);
}

TEST_F(fm35Message, NotEnoughData) {
    auto table = fixture(120);
    table->setEndIndex(0, meteoSession::noLockHeld);
    bool ok = true;
    std::string error;
    EXPECT_EQ(write("fm-35", table, false, &ok, &error), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Not enough data for building telegram");
    // A new table undoes the end index, so this refusal comes from the last record's calculated
    // pressure alone. Its text ends in a doubled m, unlike the first one.
    table = fixture(120);
    auto& records = table->telemetry().records();
    records.back().pressureCalcValid = false;
    EXPECT_EQ(write("fm-35", table, false, &ok, &error), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Not enough data for building telegramm");
}

TEST_F(fm35Message, DescriptionsLinkTheTropopauseToItsRecord) {
    auto table = fixture(120);
    auto format = registry().makeFormat("fm-35");
    formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
    ctx.setWithDescriptions(true);
    std::stringstream out;
    ASSERT_TRUE(format->saveToStream(out, ctx, nullptr));
    const std::string text = out.str();
    const uint32_t record = static_cast<uint32_t>(recordNear(*table, 11000));
    // The literals are split because a hex escape takes all hex digits that follow it: \x02565
    // would be one character. 565 is the temperature part of the tropopause group 56564; behind
    // the closing 0x03 come two marker bytes and the four bytes of the record index.
    std::string link = "\x02"
                       "565"
                       "\x03\x1C\x01";
    link.append(reinterpret_cast<const char*>(&record), 4);
    EXPECT_NE(text.find(link), std::string::npos);
    // Without descriptions the telegram has no control bytes at all.
    const std::string plain = write("fm-35", table);
    EXPECT_EQ(plain.find_first_of(std::string("\x01\x02\x03\x04", 4)), std::string::npos);
}

} // namespace
