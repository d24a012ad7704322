// The forecast window over forecasts put into the real application's
// forecast receiver: how records become day panels, which picture and
// colours the place's day or night chooses, what the rendering draws, and
// how a click closes it.
#include "gui/widgets/guiWidgets/weatherForecastWindow.h"

#include "appCore/kvApplication.h"
#include "application/weatherForecast.h"
#include "gui/guiUtils/designConfig.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/screenshotCheck.h"
#include "utilities/timeUtils.h"

#include <QPointer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double hour = 3600;
// Monday 2024-01-01 00:00 UTC.
const double monday = kvUtils::dateToTime(2024, 1, 1);

weather::weatherRec_t recordAt(double time, double temp = 5) {
    weather::weatherRec_t r;
    r.time = static_cast<uint64_t>(time);
    r.temp = temp;
    r.tempMin = temp - 1;
    r.tempMax = temp + 1;
    r.humidity = 80;
    r.pressure = 1012;
    r.windSpeed = 4;
    r.windDir = 270;
    r.iconPath = ":/weatherIcons/owIcons/10d.png";
    r.description = "light rain";
    return r;
}

// Records of the days from the first, at these UTC hours.
std::vector<weather::weatherRec_t> daysOf(int days, std::vector<int> hours, double first = monday) {
    std::vector<weather::weatherRec_t> records;
    for (int d = 0; d < days; ++d)
        for (int h : hours)
            records.push_back(recordAt(first + d * kvUtils::secondsPerDay + h * hour));
    return records;
}

class WeatherForecastWindow : public kvTest::appFolderTest {
protected:
    void SetUp() override { makeApp(); }
    void TearDown() override {
        window_.reset();
        appFolderTest::TearDown();
    }

    // A forecast for uid as the weather service delivers it.
    void deliver(const std::string& uid, const weather::weatherRec_t& current,
                 const std::vector<weather::weatherRec_t>& steps, double timezone = 0, int64_t sunrise = 0,
                 int64_t sunset = 0) {
        weather::geoPointData_t point;
        point.uid = uid;
        point.name = uid;
        point.timezone = timezone;
        point.sunrise = sunrise;
        point.sunset = sunset;
        app_->getWeatherForecast()->receivedForecast(point, current, steps.data(), steps.size(), {});
    }

    weatherForecastWindow& window() {
        if (!window_)
            window_ = std::make_unique<weatherForecastWindow>(app_.get(), nullptr);
        return *window_;
    }

    // What the window draws for uid.
    const weatherForecastWindow::rendered_t& drawn(const std::string& uid) {
        window().showForecast(uid);
        window().grab();
        return window().lastRendered();
    }

    std::unique_ptr<weatherForecastWindow> window_;
};

std::vector<int> daysOfMonth(const weatherForecastWindow& w) {
    std::vector<int> days;
    for (const auto& day : w.days())
        days.push_back(day.dayOfMonth);
    return days;
}

} // namespace

TEST_F(WeatherForecastWindow, RecordsBecomeAfternoonDays) {
    struct dayCase_t {
        const char* name;
        std::vector<weather::weatherRec_t> records;
        double timezone;
        std::vector<int> days;
    };
    // Starts at 15 h: the afternoon record is the day's first.
    auto lateStart = daysOf(1, {15, 18, 21});
    for (const auto& r : daysOf(1, {0, 9, 15, 21}, monday + kvUtils::secondsPerDay))
        lateStart.push_back(r);
    const dayCase_t cases[] = {
        {"eight days keep the first six", daysOf(8, {0, 9, 15}), 0, {1, 2, 3, 4, 5, 6}},
        {"a first record at 15 h is no afternoon", lateStart, 0, {2}},
        {"a day of one record goes", daysOf(1, {15}), 0, {}},
        {"no afternoon record", daysOf(2, {0, 6, 9, 21}), 0, {}},
        // The marker of an unknown offset would move every record by 27.8 h.
        {"an unknown time zone groups by UTC",
         daysOf(1, {0, 6, 12, 15, 18, 21}, monday + 2 * kvUtils::secondsPerDay),
         weatherForecastWindow::unknownTimezone,
         {3}},
        // 22 UTC the day before is 01 local.
        {"a known time zone groups by local time", daysOf(1, {22, 28, 36, 39}), 3 * hour, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deliver(c.name, recordAt(monday), c.records, c.timezone);
        window().showForecast(c.name);
        EXPECT_EQ(daysOfMonth(window()), c.days);
    }
    ASSERT_FALSE(window().days().empty());
    const auto& tuesday = window().days().front();
    EXPECT_EQ(tuesday.weekday, 2);
    EXPECT_EQ(tuesday.dayName, "Tue");
    EXPECT_EQ(tuesday.count, 4);
    EXPECT_TRUE(tuesday.afternoon);
}

// The day takes the extremes of all its records and the afternoon record's other values.
TEST_F(WeatherForecastWindow, ADayTakesItsExtremesAndItsAfternoonValues) {
    std::vector<weather::weatherRec_t> records{
        recordAt(monday + 3 * hour, 2), recordAt(monday + 15 * hour, 9), recordAt(monday + 21 * hour, 4)};
    records[0].iconPath.clear();
    records[1].description = "clear sky";
    records[1].iconPath = ":/weatherIcons/owIcons/01d.png";
    records[1].windDir = 90;
    deliver("p", recordAt(monday), records);
    window().showForecast("p");
    ASSERT_EQ(window().days().size(), 1u);
    const auto& day = window().days().front();
    EXPECT_EQ(day.count, 3);
    EXPECT_DOUBLE_EQ(day.tempMin, 1);
    EXPECT_DOUBLE_EQ(day.tempMax, 10);
    EXPECT_DOUBLE_EQ(day.temp, 9);
    EXPECT_DOUBLE_EQ(day.windDir, 90);
    EXPECT_EQ(day.description, "clear sky");
    EXPECT_EQ(day.iconPath, ":/weatherIcons/owIcons/01d.png");
    EXPECT_EQ(weatherForecastWindow::dayName(7), "Sun");
    EXPECT_EQ(weatherForecastWindow::dayName(0), "Sun");
}

TEST_F(WeatherForecastWindow, SunTimesOrTheNightFlagChooseThePicture) {
    struct lookCase_t {
        const char* name;
        int32_t type;
        double time;
        int64_t sunrise, sunset;
        bool nightFlag;
        bool night;
        bool picture;
        QColor background;
    };
    const auto rise = static_cast<int64_t>(monday + 7 * hour);
    const auto set = static_cast<int64_t>(monday + 17 * hour);
    const QColor nightSky(10, 15, 20);
    const lookCase_t cases[] = {
        {"noon between sunrise and sunset", weather::wcClearSky, monday + 12 * hour, rise, set, true, false,
         true, QColor(195, 195, 200)},
        {"at sunrise", weather::wcClearSky, double(rise), rise, set, false, true, true, nightSky},
        {"at sunset", weather::wcClearSky, double(set), rise, set, false, true, true, nightSky},
        {"unknown sunrise, night flag", weather::wcClearSky, monday + 12 * hour, 9, set, true, true, true,
         nightSky},
        {"unknown sunset, day flag", weather::wcFogOrMist, monday + 12 * hour, rise, 0, false, false, true,
         QColor(209, 201, 182)},
        {"fog at night", weather::wcFogOrMist, monday + 2 * hour, rise, set, false, true, true,
         QColor(57, 59, 62)},
        {"class 0 has no picture", weather::wcUnknown, monday + 12 * hour, rise, set, false, false, false,
         nightSky},
        {"a class outside the table is class 0", 12, monday + 12 * hour, rise, set, false, false, false,
         nightSky},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        weather::weatherRec_t current = recordAt(c.time);
        current.type = c.type;
        current.night = c.nightFlag;
        deliver(c.name, current, {}, 0, c.sunrise, c.sunset);
        window().showForecast(c.name);
        EXPECT_EQ(window().isNight(), c.night);
        EXPECT_EQ(!window().backgroundImage().isNull(), c.picture);
        EXPECT_EQ(window().backgroundColor(), c.background);
    }
}

TEST_F(WeatherForecastWindow, FeelsLikeShowsOnlyAtATenthOfADegree) {
    struct feelCase_t {
        double temp, feelsLike;
        const char* text; // null: not drawn
    };
    const feelCase_t cases[] = {
        {10.0, 10.09, "Feels like 10.1°C"},
        {10.0, 10.08, nullptr},
        {10.0, 10.0, nullptr},
        {10.0, 9.91, "Feels like 9.9°C"},
        // The service's marker of a missing value is no temperature.
        {10.0, -100, nullptr},
        {-100, 3.5, "Feels like 3.5°C"},
        {-100, -100, nullptr},
    };
    for (const auto& c : cases) {
        const std::string uid = std::to_string(c.temp) + "/" + std::to_string(c.feelsLike);
        SCOPED_TRACE(uid);
        weather::weatherRec_t current = recordAt(monday);
        current.temp = c.temp;
        current.feelsLike = c.feelsLike;
        deliver(uid, current, {});
        const QStringList texts = drawn(uid).texts;
        const QStringList feels = texts.filter("Feels like");
        EXPECT_EQ(feels, c.text ? QStringList{QString::fromUtf8(c.text)} : QStringList{});
    }
}

// A reply without feels-like, minimum or maximum temperature shows them as
// missing, never the service's marker; a day takes its extremes from the
// records that have them.
TEST_F(WeatherForecastWindow, MissingValuesShowAsADashNeverAsTheMarker) {
    weather::weatherRec_t current = recordAt(monday);
    current.temp = -100;
    current.feelsLike = -100;
    auto records = daysOf(2, {0, 9, 15});
    for (auto& r : records) {
        r.tempMin = r.tempMax = r.feelsLike = -100;
        r.humidity = r.pressure = r.windSpeed = r.windDir = -1;
    }
    // The second day's night record has its extremes, the others not.
    records[3].tempMin = -3.5;
    records[3].tempMax = 2.0;
    deliver("gaps", current, records);
    const QStringList texts = drawn("gaps").texts;
    EXPECT_TRUE(texts.filter("-100").isEmpty()) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.filter("Feels like").isEmpty());
    EXPECT_TRUE(texts.contains(QString::fromUtf8("\u2014"))) << "the current temperature";
    EXPECT_TRUE(texts.contains(QString::fromUtf8("\u2014°/\u2014°C"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("-3.5°/2.0°C"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("\u2014% \u2014hPa"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("\u2014m/s \u2014°"))) << texts.join(" | ").toStdString();
}

// Unknown values are left out of the details; the panels draw their icon
// unless it is a data-cache key the cache does not hold.
TEST_F(WeatherForecastWindow, DetailsAndPanelsDrawWhatIsKnown) {
    weather::weatherRec_t current = recordAt(monday);
    current.clouds = 40;
    auto records = daysOf(3, {0, 9, 15});
    deliver("all", current, records);
    auto drawnAll = drawn("all");
    EXPECT_EQ(drawnAll.panels, 3);
    EXPECT_EQ(drawnAll.icons, 3);
    for (const char* line :
         {"Humidity: 80%", "Pressure: 1012.0hPa", "Wind speed: 4.0m/s", "Wind direction: 270°",
          "Cloud coverage: 40%", "Mon 1", "4.0°/6.0°C", "80% 1012hPa", "4.0m/s 270°"})
        EXPECT_TRUE(drawnAll.texts.contains(QString::fromUtf8(line))) << line;

    weather::weatherRec_t unknown;
    unknown.time = static_cast<uint64_t>(monday);
    for (auto& r : records)
        r.iconPath = "!weather.icon.10d";
    deliver("none", unknown, records);
    const auto& drawnNone = drawn("none");
    EXPECT_EQ(drawnNone.panels, 3);
    EXPECT_EQ(drawnNone.icons, 0) << "the data cache does not hold the key";
    for (const char* detail : {"Humidity", "Pressure", "Wind speed", "Wind direction", "Cloud coverage"})
        EXPECT_TRUE(drawnNone.texts.filter(detail).isEmpty()) << detail;
}

TEST_F(WeatherForecastWindow, AnUnknownPlaceLeavesTheWindowAsItWas) {
    deliver("known", recordAt(monday), daysOf(2, {0, 15}));
    window().showForecast("known");
    EXPECT_TRUE(window().isVisible());
    const auto days = daysOfMonth(window());
    window().showForecast("unknown");
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().geoUid(), "known");
    EXPECT_EQ(daysOfMonth(window()), days);

    weatherForecastWindow fresh(app_.get(), nullptr);
    fresh.showForecast("unknown");
    EXPECT_FALSE(fresh.isVisible()) << "nothing to show";
}

// Placed in the middle of its parent at its fixed size; a click hides it and,
// for an owner that keeps its pointer, removes it.
TEST_F(WeatherForecastWindow, AClickClosesTheWindow) {
    deliver("p", recordAt(monday), daysOf(2, {0, 15}));
    QWidget parent;
    parent.resize(1000, 700);
    QPointer<weatherForecastWindow> overlay = new weatherForecastWindow(app_.get(), &parent);
    EXPECT_EQ(overlay->geometry(), QRect(115, 110, 770, 480));
    int removed = 0;
    overlay->setRemovedCallback([&] { ++removed; });
    parent.show();
    overlay->showForecast("p");
    ASSERT_TRUE(overlay->isVisible());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(700, 400));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(removed, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(overlay);

    window().showForecast("p");
    QTest::mouseClick(&window(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(window().isVisible()) << "without an owner it only hides";
}

TEST_F(WeatherForecastWindow, WindowScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    weather::weatherRec_t current = recordAt(monday + 12 * hour, 3.4);
    current.feelsLike = 0.8;
    current.type = weather::wcRain;
    current.clouds = 90;
    current.description = "light rain";
    for (const auto& look :
         {std::pair{DesignConfig::designLightIndex, "light"}, {DesignConfig::designDarkIndex, "dark"}}) {
        DesignConfig::instance().setDesign(look.first);
        deliver("Lake Town", current, daysOf(6, {0, 6, 12, 15, 18}), 0,
                static_cast<int64_t>(monday + 7 * hour), static_cast<int64_t>(monday + 17 * hour));
        QWidget parent;
        parent.setFixedSize(weatherForecastWindow::windowWidth, weatherForecastWindow::windowHeight);
        auto* overlay = new weatherForecastWindow(app_.get(), &parent);
        overlay->showForecast("Lake Town");
        EXPECT_TRUE(kvTest::checkScreenshot(parent, QString("weatherForecastWindow_") + look.second, 20));
        EXPECT_EQ(overlay->lastRendered().panels, 6);
    }
    DesignConfig::instance().setDesign(DesignConfig::designLightIndex);
}
