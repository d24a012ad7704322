// The session map on a real session fed with decoded records: its first
// start, the stored view and tile source, the sonde icon and the track as
// the table grows, shrinks and is reworked, the update timer, the access key
// kept out of the log, and the menu bar whole at the minimum size.
#include "gui/widgets/guiWidgets/mapPainter/telemetryMapWidget.h"

#include "appCore/kvApplication.h"
#include "gui/widgets/guiWidgets/mapPainter/mapObjects.h"
#include "gui/widgets/guiWidgets/mapPainter/mpLayerMercatorTileMap.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/secretKeys.h"

#include "gui/guiUtils/designConfig.h"
#include "support/guiTestApp.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/traceLog.h"
#include "support/wholeTexts.h"
#include "tileTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using meteoSession::MeteoSessionController;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;

constexpr int mapWaitMs = 30000;

record_t fix(double t, double lat, double lon, bool valid = true) {
    record_t r;
    r.clear();
    r.referenceTime = t;
    r.referenceTimeValid = true;
    r.coordFilt.wgs84.lat = lat;
    r.coordFilt.wgs84.lon = lon;
    r.coordFilt.wgs84Valid = valid;
    return r;
}

// A session of the GUI tests' application (running, so that tiles download),
// its tile sources pointed at the test's tile server.
class MapWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.started());
        if (!app.isRunning())
            app.run();
        for (const char* id : {"osm", "mtilersat", "osmintl", "toner", "wcol"})
            options()->setString(appKey(mapTileSources::templatesKey(id)), server.urlTemplate().toStdString(), false);
        static int sessions = 0;
        uid = "msmap" + std::to_string(++sessions);
        session = std::make_shared<MeteoSessionController>(uid, app.getOptions(), &app, 60 + sessions);
        session->init(session);
    }
    void TearDown() override { session.reset(); }

    std::shared_ptr<kvOptions::kvOptionsHolder> options() const { return app.getOptions(); }
    std::string appKey(const std::string& shortKey) const { return app.getAppId() + "." + shortKey; }
    std::string viewKey(const std::string& suffix) const { return uid + ".mtmap" + suffix; }
    std::unique_ptr<telemetryMapWidget> makeWindow() {
        auto window = std::make_unique<telemetryMapWidget>(nullptr, "mtmap", session);
        window->resize(640, 480);
        return window;
    }
    void feed(const record_t& record) {
        record_t r = record;
        kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
        ASSERT_TRUE(session->collectDecodedData(r, &attributes));
    }
    size_t records() const {
        auto table = session->getTelemetryData();
        const auto lock = table->lockRead();
        return table->recordCount();
    }

    kvApp::kvApplication& app = kvTest::guiApplication();
    kvTest::tileServer server;
    std::string uid;
    std::shared_ptr<MeteoSessionController> session;
};

} // namespace

TEST_F(MapWindowTest, FirstStartWithoutOptions) {
    auto window = makeWindow();
    EXPECT_EQ(window->currentTileSource(), 0);
    EXPECT_EQ(window->tileLayer()->sourceName(), "osm");
    EXPECT_DOUBLE_EQ(window->centerLat(), 55.171316);
    EXPECT_DOUBLE_EQ(window->centerLon(), 61.278693);
    EXPECT_EQ(window->zoom(), 13);
    EXPECT_EQ(options()->getLLong(uid + ".mtmapmap.tile", int64_t{-5}), 0);
    EXPECT_EQ(window->mapMenuBar()->objectName(), "mapBar");
    // The home icon is drawn over the sonde's.
    ASSERT_EQ(window->icons().size(), 2);
    EXPECT_EQ(window->icons()[0], window->sondeIcon());
    EXPECT_EQ(window->icons()[1], window->homeIcon());
    EXPECT_DOUBLE_EQ(window->homeIcon()->scale(), 0.5);
    EXPECT_EQ(window->homeIcon()->anchor(), mapIcon::anchorBottomCenter);
    EXPECT_EQ(window->homeIcon()->pixmap().size(), QSize(64, 64));
    EXPECT_EQ(window->sondeIcon()->pixmap().size(), QSize(64, 64));
}

// At its minimum size, in either language, the menu bar shows every item
// whole, none behind the bar's extension button.
TEST_F(MapWindowTest, TheMenuBarShowsEveryItemAtTheMinimumSize) {
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        auto window = makeWindow();
        window->resize(window->minimumSize().expandedTo(window->minimumSizeHint()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QMenuBar* bar = window->mapMenuBar();
        ASSERT_EQ(bar->actions().size(), 3);
        for (QAction* action : bar->actions()) {
            const QRect item = bar->actionGeometry(action);
            EXPECT_FALSE(item.isEmpty()) << action->text().toStdString();
            EXPECT_TRUE(bar->rect().contains(item)) << action->text().toStdString();
            EXPECT_GE(item.width(), bar->fontMetrics().horizontalAdvance(action->text()))
                << action->text().toStdString();
        }
    }
}

TEST_F(MapWindowTest, StoredZoomIsTakenIntoTheSourcesLimits) {
    struct zoomCase {
        int stored, shown;
    };
    for (const auto& c : {zoomCase{20, 16}, zoomCase{1, 3}, zoomCase{9, 9}}) {
        options()->setLLong(viewKey(".z"), c.stored);
        EXPECT_EQ(makeWindow()->zoom(), c.shown) << c.stored;
    }
}

TEST_F(MapWindowTest, TileSourcesFromTheMenuAndTheStoredIndex) {
    auto window = makeWindow();
    QMenu* tiles = window->mapMenuBar()->actions()[0]->menu();
    ASSERT_TRUE(tiles);
    EXPECT_EQ(tiles->title(), "Tiles");
    const QStringList captions = {"OpenStreetMap", "Map tiler (SAT)", "OSM intel (wikimedia)", "Toner (stamen)",
                                  "Watercolor (stamen)"};
    ASSERT_EQ(tiles->actions().size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tiles->actions()[i]->text(), captions[i]);
    EXPECT_EQ(window->mapMenuBar()->actions()[1]->text(), "Zoom+");
    EXPECT_EQ(window->mapMenuBar()->actions()[2]->text(), "Zoom-");

    tiles->actions()[3]->trigger();
    EXPECT_EQ(window->currentTileSource(), 3);
    EXPECT_EQ(window->tileLayer()->sourceName(), "toner");
    EXPECT_EQ(options()->getLLong(uid + ".mtmapmap.tile", int64_t{-5}), 3);

    // The current source again: reloaded (memory list emptied), not stored again.
    window->repaint();
    window->tileLayer()->getTile(1, 1, 5);
    const int32_t counter = options()->changeCounter();
    tiles->actions()[3]->trigger();
    EXPECT_TRUE(window->tileLayer()->tiles().isEmpty());
    EXPECT_EQ(options()->changeCounter(), counter);

    // Zoom+ at the source's maximum changes nothing.
    window->setZoom(16);
    window->mapMenuBar()->actions()[1]->trigger();
    EXPECT_EQ(window->zoom(), 16);
    window->mapMenuBar()->actions()[2]->trigger();
    EXPECT_EQ(window->zoom(), 15);
    window.reset();

    // The stored source comes back; one outside the table is clamped into it.
    EXPECT_EQ(makeWindow()->currentTileSource(), 3);
    options()->setLLong(uid + ".mtmapmap.tile", 9);
    EXPECT_EQ(makeWindow()->tileLayer()->sourceName(), "wcol");
    EXPECT_EQ(options()->getLLong(uid + ".mtmapmap.tile", int64_t{-5}), 4);
}

TEST_F(MapWindowTest, ViewIsStoredOnDestructionAndComesBack) {
    {
        auto window = makeWindow();
        window->setCenter(56.5, 60.25);
        window->setZoom(9);
    }
    EXPECT_DOUBLE_EQ(options()->getDouble(viewKey(".lat"), 0.0), 56.5);
    EXPECT_DOUBLE_EQ(options()->getDouble(viewKey(".lon"), 0.0), 60.25);
    EXPECT_EQ(options()->getLLong(viewKey(".z"), int64_t{0}), 9);
    auto again = makeWindow();
    EXPECT_DOUBLE_EQ(again->centerLat(), 56.5);
    EXPECT_DOUBLE_EQ(again->centerLon(), 60.25);
    EXPECT_EQ(again->zoom(), 9);
}

TEST_F(MapWindowTest, SondeIconAndTrackFollowTheTable) {
    auto window = makeWindow();
    session->getOptions()->setDouble("station.pos.lat", 56.1, false);
    session->getOptions()->setDouble("station.pos.lon", 60.2, false);
    EXPECT_FALSE(window->sondeIcon()->isVisible() && records() > 0);

    // One record: the sonde moves, no track yet.
    feed(fix(1, 56.2, 60.3));
    window->updateFromSession();
    EXPECT_DOUBLE_EQ(window->homeIcon()->lat(), 56.1);
    EXPECT_DOUBLE_EQ(window->homeIcon()->lon(), 60.2);
    EXPECT_TRUE(window->sondeIcon()->isVisible());
    EXPECT_DOUBLE_EQ(window->sondeIcon()->lat(), 56.2);
    EXPECT_DOUBLE_EQ(window->sondeIcon()->lon(), 60.3);
    EXPECT_TRUE(window->track()->empty());

    // A second record without a position: a point and a gap, no line; the sonde hides.
    feed(fix(2, 0, 0, false));
    window->updateFromSession();
    ASSERT_EQ(window->track()->size(), 2u);
    EXPECT_EQ((*window->track())[0].marker, 0);
    EXPECT_EQ((*window->track())[1].marker, -1);
    EXPECT_FALSE(window->sondeIcon()->isVisible());

    for (int i = 3; i <= 6; ++i)
        feed(fix(i, 56.2 + 0.01 * i, 60.3));
    window->updateFromSession();
    ASSERT_EQ(window->track()->size(), 6u);
    EXPECT_DOUBLE_EQ((*window->track())[5].lat, 56.26);

    // A new sounding: a shorter table, the track rebuilt from it; already
    // its first record takes the old track off the map.
    session->getTelemetryData()->clear(meteoSession::noLockHeld);
    feed(fix(10, 50.0, 40.0));
    QSignalSpy trackChanges(window->track(), &mapPath::onContentChange);
    window->updateFromSession();
    EXPECT_TRUE(window->track()->empty());
    EXPECT_EQ(trackChanges.count(), 1);
    feed(fix(11, 50.1, 40.1));
    feed(fix(12, 50.2, 40.2));
    window->updateFromSession();
    ASSERT_EQ(window->track()->size(), 3u);
    EXPECT_DOUBLE_EQ((*window->track())[0].lat, 50.0);
    EXPECT_DOUBLE_EQ((*window->track())[2].lon, 40.2);
    EXPECT_DOUBLE_EQ(window->sondeIcon()->lat(), 50.2);
}

// Records reworked behind the newest: within the tail at once, older ones in
// the rounds of the check, every one at once after a change that is not an
// append.
TEST_F(MapWindowTest, ReworkedRecordsReachTheTrack) {
    auto window = makeWindow();
    for (int i = 0; i < 400; ++i)
        feed(fix(i, 50 + i * 1e-3, 40.0));
    window->updateFromSession();
    ASSERT_EQ(window->track()->size(), 400u);
    auto table = session->getTelemetryData();
    auto rework = [&](size_t index, double lat, bool withAppend, int next) {
        const auto lock = table->lockWrite();
        table->telemetry().records()[index].coordFilt.wgs84.lat = lat;
        if (withAppend)
            table->appendRecord(fix(next, 51.0, 40.0), &lock);
        table->notifyDataChanged();
    };
    // A change without a new record: all read again.
    rework(5, 49.5, false, 0);
    window->updateFromSession();
    EXPECT_DOUBLE_EQ((*window->track())[5].lat, 49.5);
    // A change of its own beside a new record (the counter moved by two for
    // one record): all read again too.
    rework(200, 49.55, false, 0);
    feed(fix(400, 51.0, 40.0));
    window->updateFromSession();
    EXPECT_DOUBLE_EQ((*window->track())[200].lat, 49.55);
    EXPECT_EQ(window->track()->size(), 401u);
    // Reworked along with a new record: near the newest at once ...
    rework(390, 49.6, true, 401);
    window->updateFromSession();
    EXPECT_DOUBLE_EQ((*window->track())[390].lat, 49.6);
    EXPECT_EQ(window->track()->size(), 402u);
    // ... far behind within a round of the check.
    rework(7, 49.7, true, 402);
    int updates = 0;
    for (int next = 403; next < 403 + 20 && (*window->track())[7].lat != 49.7; ++next, ++updates) {
        window->updateFromSession();
        feed(fix(next, 51.0, 40.0));
    }
    EXPECT_DOUBLE_EQ((*window->track())[7].lat, 49.7) << updates << " updates";
}

TEST_F(MapWindowTest, HidingStopsTheTimerAndShowingUpdatesAtOnce) {
    auto window = makeWindow();
    EXPECT_FALSE(window->isUpdating());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->isUpdating());
    window->hide();
    EXPECT_FALSE(window->isUpdating());

    feed(fix(1, 56.2, 60.3));
    window->onUpdTmr(); // hidden: nothing
    EXPECT_DOUBLE_EQ(window->sondeIcon()->lat(), 0.0);
    window->show();
    EXPECT_DOUBLE_EQ(window->sondeIcon()->lat(), 56.2);
    EXPECT_TRUE(window->isUpdating());

    // Shown, the timer brings new records.
    feed(fix(2, 56.3, 60.3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->track()->size() == 2; }, mapWaitMs));
    EXPECT_EQ(window->mapMenuBar()->geometry(), QRect(0, 0, window->width(), 32));
}

TEST_F(MapWindowTest, TheAccessKeyNeverReachesTheLog) {
    const std::string keyOption = appKey(mapTileSources::accessKeyKey);
    EXPECT_TRUE(kvOptions::isSecretKey(keyOption));
    EXPECT_EQ(kvOptions::loggableValue(keyOption, "abc"), "<hidden>");
    server.addTiles(13, 5490, 5492, 2600, 2603, "jpg");
    options()->setString(appKey(mapTileSources::templatesKey("mtilersat")), server.urlTemplate("jpg").toStdString(),
                         false);
    kvTest::traceLog trace(kvTest::traceLog::allGroups());
    auto window = makeWindow();
    window->selectTileSource(mapTileSources::satelliteIndex);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requested().empty(); }, mapWaitMs));
    const std::string key = mapTileSources::defaultAccessKey;
    EXPECT_NE(server.requested()[0].find("?key=" + key), std::string::npos) << server.requested()[0];
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace.has("Curl result on getting  ["); }, mapWaitMs));
    EXPECT_TRUE(trace.has("?key=<hidden>"));
    EXPECT_EQ(options()->getString(keyOption, ""), key);

    // Nor the options file's load, nor a text import of the option.
    const std::string file = (server.folder() / "options.cfg").string();
    ASSERT_TRUE(options()->saveToFile(file));
    kvOptions::kvOptionsHolder reread("app");
    ASSERT_TRUE(reread.loadFromFile(file));
    EXPECT_EQ(reread.getString(keyOption, ""), key);
    ASSERT_TRUE(reread.insertValueAuto(keyOption, key));
    window.reset();
    for (const std::string& message : trace.messages())
        EXPECT_EQ(message.find(key), std::string::npos) << message;
    EXPECT_TRUE(trace.has(keyOption + "=<hidden>"));
}

namespace {

// A two-hour flight from the station: a record a second, drifting east-north-
// east ever faster with a slow swing, two minutes without a position every
// twenty-five minutes.
struct syntheticFlight {
    static constexpr double stationLat = 56.84;
    static constexpr double stationLon = 60.6;
    static constexpr int seconds = 7200;

    static bool hasFix(int t) { return t % 1500 < 1380; }
};

std::string designName(const ::testing::TestParamInfo<int>& info) {
    return info.param == DesignConfig::designDarkIndex ? "dark" : "light";
}

class MapWindowScreenshot : public MapWindowTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        KV_SKIP_WITHOUT_SCREEN();
        MapWindowTest::SetUp();
    }
    void TearDown() override {
        DesignConfig::instance().loadFromOptions(&app);
        MapWindowTest::TearDown();
    }
};

} // namespace

TEST_P(MapWindowScreenshot, FlightTrackOverServedTiles) {
    DesignConfig::instance().setDesign(GetParam());
    session->getOptions()->setDouble("station.pos.lat", syntheticFlight::stationLat, false);
    session->getOptions()->setDouble("station.pos.lon", syntheticFlight::stationLon, false);
    // Written into the table at once (a record at a time through the session
    // would have it save its recovery data thousands of times).
    double east = 0, north = 0;
    double lastLat = syntheticFlight::stationLat, lastLon = syntheticFlight::stationLon;
    {
        auto table = session->getTelemetryData();
        const auto lock = table->lockWrite();
        for (int t = 0; t < syntheticFlight::seconds; ++t) {
            const double speed = 3.0 + 9.0 * t / syntheticFlight::seconds;
            const double heading = (70.0 + 30.0 * std::sin(t / 700.0)) * M_PI / 180.0;
            east += speed * std::sin(heading);
            north += speed * std::cos(heading);
            lastLat = syntheticFlight::stationLat + north / 111320.0;
            lastLon =
                syntheticFlight::stationLon + east / (111320.0 * std::cos(syntheticFlight::stationLat * M_PI / 180.0));
            table->appendRecord(fix(t, lastLat, lastLon, syntheticFlight::hasFix(t)), &lock);
        }
    }
    ASSERT_EQ(records(), static_cast<size_t>(syntheticFlight::seconds));

    // The view between the station and the last fix, at zoom 10, its tiles served.
    const int zoom = 10;
    const double lat = (syntheticFlight::stationLat + lastLat) / 2, lon = (syntheticFlight::stationLon + lastLon) / 2;
    options()->setDouble(viewKey(".lat"), lat, false);
    options()->setDouble(viewKey(".lon"), lon, false);
    options()->setLLong(viewKey(".z"), zoom);
    const kvUtils::mercatorProjection_t projection(256);
    const kvUtils::mapTilePos_t centre = kvUtils::mercatorTileOf(projection, kvUtils::mercatorProject(projection, lat, lon, zoom));
    server.addTiles(zoom, centre.tileX - 3, centre.tileX + 3, centre.tileY - 3, centre.tileY + 3);

    // In either language: the window made in it.
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        auto window = makeWindow();
        // At the top left of the display, so that the grab sees the whole window.
        window->setGeometry(0, 0, 1280, 800);
        // Its tab's title in the main window.
        window->setWindowTitle(QCoreApplication::translate("mainInterfaceMSessionLinkedWidgets", "Map"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const auto tilesLoaded = [&] {
            return QTest::qWaitFor(
                [&] {
                    const auto& tiles = window->tileLayer()->tiles();
                    return !tiles.isEmpty() &&
                           std::all_of(tiles.begin(), tiles.end(), [](const std::shared_ptr<tilePixMap>& t) {
                               return t->pixmap() != nullptr;
                           });
                },
                mapWaitMs);
        };
        ASSERT_TRUE(tilesLoaded());
        EXPECT_EQ(window->track()->size(), static_cast<size_t>(syntheticFlight::seconds));
        EXPECT_TRUE(window->sondeIcon()->isVisible());
        window->onContentChanged();
        const QString name =
            QString(GetParam() == DesignConfig::designDarkIndex ? "map_window_dark" : "map_window_light") +
            "-" + language.name;
        QImage image;
        ASSERT_TRUE(kvTest::checkScreenshot(*window, name, 20, &image));
        const auto cut = kvTest::cutTexts(*window);
        EXPECT_TRUE(cut.empty()) << kvTest::joinedLines(cut);

        // The track's green at a fix in view, the station's marker above its position.
        const QPointF fixPoint =
            window->pixmapPointOf((*window->track())[3000].lat, (*window->track())[3000].lon);
        int green = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QColor c = image.pixelColor(fixPoint.toPoint() + QPoint(dx, dy));
                green += c.green() > 200 && c.red() < 120 && c.blue() < 120;
            }
        EXPECT_GT(green, 0);

        // And at its minimum size.
        window->resize(window->minimumSize().expandedTo(window->minimumSizeHint()));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window->windowHandle()->geometry().size() == window->size(); }));
        ASSERT_TRUE(tilesLoaded());
        window->onContentChanged();
        ASSERT_TRUE(kvTest::checkScreenshot(
            *window,
            QString(GetParam() == DesignConfig::designDarkIndex ? "map_window_dark" : "map_window_light") +
                "-min-" + language.name,
            8));
        const auto minimumCut = kvTest::cutTexts(*window);
        EXPECT_TRUE(minimumCut.empty()) << "at the minimum size:\n" << kvTest::joinedLines(minimumCut);
    }
}

INSTANTIATE_TEST_SUITE_P(BothDesigns, MapWindowScreenshot,
                         ::testing::Values(DesignConfig::designLightIndex, DesignConfig::designDarkIndex), designName);
