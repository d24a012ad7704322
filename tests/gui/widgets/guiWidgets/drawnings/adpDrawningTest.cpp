// The aerological diagram: its coordinates and scales, the parcel it lifts,
// the wind barbs, the tropopause and inversion bands, and the grid layer it
// starts every render from.
#include "gui/widgets/guiWidgets/drawnings/adpDrawning.h"

#include "dataContainers/groundInversions.h"
#include "dataContainers/specialPointFlags.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/drawningTestSupport.h"
#include "support/screenshotCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using record_t = adpDrawning::record_t;

double standardPressure(double h) {
    return h <= 11000 ? 1013.25 * std::pow(1 - 2.25577e-5 * h, 5.25588) : 226.32 * std::exp(-(h - 11000.0) / 6341.6);
}

// A record of the standard atmosphere at height h with the temperature and dew point given.
record_t level(double h, double t, double td, double p = -1) {
    kvTest::profileLevel_t l{};
    l.height = h;
    l.temperature = t;
    l.pressure = p > 0 ? p : standardPressure(h);
    l.windSpeed = 10;
    l.windDirection = 270;
    record_t r = kvTest::profileRecord(l, h);
    r.humiTempFilt.dewPoint = td;
    r.humiTempFilt.dewPointValid = true;
    return r;
}

// Records every `step` m from h0 up to top, falling 6.5 °C/km from t0, dew point `spread` below.
std::vector<record_t> profile(double h0, double top, double step, double t0, double spread) {
    std::vector<record_t> records;
    for (double h = h0; h <= top; h += step) {
        const double t = t0 - 6.5 * (h - h0) / 1000.0;
        records.push_back(level(h, t, t - spread));
    }
    return records;
}

// An independent pseudo-adiabat: Euler steps of 0.01 hPa with Tetens' saturation pressure.
double pseudoAdiabat(double t, double p, double to) {
    const double rd = 287.05, cp = 1004.0, eps = 0.622;
    for (; p > to; p -= 0.01) {
        const double tk = t + 273.15;
        const double es = 6.1078 * std::pow(10.0, 7.5 * t / (t + 237.3));
        const double rs = eps * es / (p - es);
        const double l = 2.5e6 - 2370 * t;
        t -= 0.01 * (rd * tk + l * rs) / (p * (cp + l * l * rs * eps / (rd * tk * tk)));
    }
    return t;
}

class AdpDrawning : public ::testing::Test {
protected:
    void SetUp() override {
        session = kvTest::makeDetachedSession();
        table = session->getTelemetryData();
        diagram.setSession(session);
    }
    void fill(const std::vector<record_t>& records) {
        const auto lock = table->lockWrite();
        for (const record_t& r : records)
            table->appendRecord(r, &lock);
    }
    // In flight from the first record on (the launch sets the start at the newest record).
    void fly() {
        kvTest::forceState(*session, "flyup");
        table->startIndex(0, meteoSession::noLockHeld);
    }
    void show() {
        kvTest::showAt(diagram, 800, 600);
        diagram.updateDiagram(false);
    }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::shared_ptr<meteoSession::telemetryDataClass> table;
    adpDrawning diagram;
};

} // namespace

TEST(AdpGeometry, CoordinatesFollowTheStuveLayout) {
    struct {
        double p, y;
    } const pressures[] = {{100, 1000}, {1050, 3400}, {1013, 3349.959763592754}, {104, 1028.2266731170544}};
    for (const auto& c : pressures)
        EXPECT_NEAR(adpDrawning::diagramY(c.p), c.y, 1e-6) << c.p;
    for (double t : {-80.0, -12.5, 0.0, 40.0})
        EXPECT_NEAR(adpDrawning::diagramX(t), (t + 80) * 80.0 / 3.0 + 1000, 1e-9) << t;
    EXPECT_NEAR(adpDrawning::diagramX(-80), 1000, 1e-9);
    EXPECT_NEAR(adpDrawning::diagramX(40), 4200, 1e-9);
}

TEST(AdpGeometry, HeightScaleIsTheStandardAtmosphere) {
    const auto& pressures = adpDrawning::heightScalePressures();
    ASSERT_EQ(pressures.size(), 33u);
    for (size_t i = 0; i < pressures.size(); ++i)
        // The listed 104 hPa at 16 km lies 1.1 hPa above the standard 102.9 hPa.
        EXPECT_NEAR(pressures[i], standardPressure(500.0 * i), i == 32 ? 1.2 : 1.01) << i * 500 << " m";
}

TEST(AdpGeometry, CondensationLevelAndBarbFeathers) {
    EXPECT_DOUBLE_EQ(adpDrawning::condensationHeight(20, 15, 100), 710);
    struct {
        double speed;
        int pennants, full, half;
    } const cases[] = {{37.5, 1, 2, 1}, {2.4, 0, 0, 0}, {2.5, 0, 0, 1}, {5, 0, 1, 0}, {25, 1, 0, 0}, {52.5, 2, 0, 1}};
    for (const auto& c : cases) {
        const auto f = adpDrawning::barbFeathers(c.speed);
        EXPECT_EQ(f.pennants, c.pennants) << c.speed;
        EXPECT_EQ(f.full, c.full) << c.speed;
        EXPECT_EQ(f.half, c.half) << c.speed;
    }
}

TEST(AdpGeometry, StoredMoistAdiabatsAreThirtyNineCurvesEvery2hPa) {
    const auto& curves = adpDrawning::moistAdiabats();
    ASSERT_EQ(curves.size(), 39u);
    EXPECT_EQ(curves.front().label, -40);
    EXPECT_EQ(curves.back().label, 150);
    EXPECT_EQ(curves[0].temperatures.size(), 160u);
    EXPECT_EQ(curves[36].temperatures.size(), 476u);
    for (const auto& c : curves)
        for (size_t i = 1; i < c.temperatures.size(); ++i)
            ASSERT_LT(c.temperatures[i], c.temperatures[i - 1]) << c.label;
}

TEST(AdpParcel, FollowsAPseudoAdiabatAboveTheCondensationLevel) {
    // From 1000 hPa, 20 °C, dew point 15 °C.
    std::vector<record_t> records;
    for (double h = 111; h <= 12000; h += 20) {
        const double t = 20 - 6.5 * (h - 111) / 1000;
        records.push_back(level(h, t, t - 5));
    }
    ASSERT_NEAR(records[0].pressureCalc, 1000, 0.5);
    const auto parcel = adpDrawning::liftParcel(records, 0, static_cast<int>(records.size()) - 1, 0);
    ASSERT_TRUE(parcel.drawn);
    ASSERT_TRUE(parcel.condensation);
    EXPECT_EQ(parcel.startRecord, 0);
    EXPECT_DOUBLE_EQ(parcel.condensationHeight, 111 + 5 * 122);
    EXPECT_NEAR(parcel.condensationPressure, standardPressure(721), 0.5);
    ASSERT_GT(parcel.points.size(), parcel.dryPoints);
    const double pc = parcel.condensationPressure;
    const double tc = parcel.condensationTemperature;
    for (double target : {850.0, 700.0, 500.0, 300.0}) {
        const QPointF* found = nullptr;
        for (const QPointF& point : parcel.points)
            if (std::fabs(point.y() - target) <= 1.0)
                found = &point;
        ASSERT_NE(found, nullptr) << target;
        EXPECT_NEAR(found->x(), pseudoAdiabat(tc, pc, found->y()), 1.0) << target << " hPa";
    }
}

TEST(AdpParcel, HotHumidProfilesGiveFinitePointsOnly) {
    struct {
        double t, spread, p0;
    } const cases[] = {{40, 1, 1050}, {35, 0.2, 1040}, {30, 0, 1013}, {-30, 2, 900}, {45, 3, 1050}};
    for (const auto& c : cases) {
        std::vector<record_t> records;
        for (double h = 0; h <= 14000; h += 50) {
            const double p = c.p0 * std::pow(1 - 2.25577e-5 * h, 5.25588);
            const double t = c.t - 6.5 * h / 1000;
            records.push_back(level(h, t, t - c.spread, p));
        }
        const auto parcel = adpDrawning::liftParcel(records, 0, static_cast<int>(records.size()) - 1, 0);
        ASSERT_TRUE(parcel.drawn) << c.t;
        for (const QPointF& point : parcel.points) {
            ASSERT_TRUE(std::isfinite(point.x()) && std::isfinite(point.y())) << c.t;
            EXPECT_GE(point.x(), -80.0) << c.t;
        }
        EXPECT_GT(parcel.points.size(), parcel.dryPoints) << c.t;
    }
}

TEST(AdpParcel, NothingWithoutTwoRecordsOrAValidTemperature) {
    auto records = profile(100, 300, 100, 20, 5);
    EXPECT_FALSE(adpDrawning::liftParcel({records[0]}, 0, 0, 0).drawn);
    for (auto& r : records)
        r.humiTempFilt.temperatureValid = false;
    EXPECT_FALSE(adpDrawning::liftParcel(records, 0, 2, 0).drawn);
}

TEST_F(AdpDrawning, ReadyStateShowsTheGridOnlyAndFlightTheProfile) {
    fill(profile(100, 16000, 50, 20, 5));
    kvTest::forceState(*session, "ready");
    show();
    EXPECT_FALSE(diagram.lastRenderFacts().profileDrawn);
    EXPECT_TRUE(diagram.temperatureCurvePoints().empty());
    fly();
    fill({level(16050, -84, -90)}); // a change of the table renders again
    diagram.updateDiagram(false);
    const auto& facts = diagram.lastRenderFacts();
    EXPECT_TRUE(facts.profileDrawn);
    EXPECT_EQ(diagram.temperatureCurvePoints().size(), table->recordCount());
    EXPECT_TRUE(facts.parcel.drawn);
    EXPECT_FALSE(facts.barbRecords.empty());
    // Cooler than the air below its condensation level, warmer above: the
    // areas a search over every pair of segments finds.
    EXPECT_EQ(facts.negativeAreas, 1);
    EXPECT_EQ(facts.positiveAreas, 2);
}

TEST_F(AdpDrawning, CrowdedBarbsAreThinnedOut) {
    fill(profile(100, 16000, 10, 20, 5));
    fly();
    show();
    const auto& barbs = diagram.lastRenderFacts().barbRecords;
    ASSERT_GT(barbs.size(), 5u);
    ASSERT_LT(barbs.size(), table->recordCount() / 10);
    const auto& records = table->telemetry().records();
    for (size_t k = 1; k < barbs.size(); ++k) {
        // A westerly wind: the staff lies flat, so base and tip share the level's Y.
        const double below = adpDrawning::diagramY(records[barbs[k - 1]].pressureCalc);
        const double above = adpDrawning::diagramY(records[barbs[k]].pressureCalc);
        EXPECT_GE(below - above, 40.0 + diagram.devicePixelRatioF() * 30.0 - 1e-9) << k;
    }
}

TEST_F(AdpDrawning, TropopauseBandsEndAbove150hPaAndSpan2000m) {
    fill(profile(100, 16000, 50, 20, 5));
    fly();
    const auto& records = table->telemetry().records();
    int at160 = -1, at140 = -1, at300 = -1;
    for (size_t i = 0; i < records.size(); ++i) {
        if (at300 < 0 && records[i].pressureCalc <= 300)
            at300 = static_cast<int>(i);
        if (at160 < 0 && records[i].pressureCalc <= 160)
            at160 = static_cast<int>(i);
        if (at140 < 0 && records[i].pressureCalc <= 140)
            at140 = static_cast<int>(i);
    }
    kvTest::setPoints(*table, "spTemp",
                      {{static_cast<size_t>(at300), meteoSession::spTropopause},
                       {static_cast<size_t>(at160), meteoSession::spTropopause},
                       {static_cast<size_t>(at140), meteoSession::spTropopause}});
    show();
    const auto& bands = diagram.lastRenderFacts().tropopauseBands;
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].first, at300);
    EXPECT_EQ(bands[1].first, at160);
    // Records every 50 m: 40 records up to 2000 m above.
    EXPECT_EQ(bands[0].second, at300 + 40);
}

TEST_F(AdpDrawning, ParcelStartsAtTheTopOfALowInversion) {
    fill(profile(100, 12000, 50, 20, 5));
    fly();
    {
        const auto lock = table->lockWrite();
        auto& inversions = table->groundInversions()->list();
        inversions.push_back({30, onGroundInversion_t{40}}); // from 1600 m: too high
        inversions.push_back({2, onGroundInversion_t{8}});   // from 200 m
        inversions.push_back({1, onGroundInversion_t{5}});   // also low, but later in the list
    }
    show();
    const auto& facts = diagram.lastRenderFacts();
    EXPECT_EQ(facts.inversionBands.size(), 3u);
    EXPECT_EQ(facts.parcelStartIndex, 8);
    EXPECT_EQ(facts.parcel.startRecord, 8);
}

TEST_F(AdpDrawning, ParcelStartsAtTheFirstValidTemperatureWithoutALowInversion) {
    auto records = profile(100, 12000, 50, 20, 5);
    records[0].humiTempFilt.temperatureValid = false;
    records[1].humiTempFilt.temperatureValid = false;
    fill(records);
    fly();
    {
        const auto lock = table->lockWrite();
        table->groundInversions()->list().push_back({30, onGroundInversion_t{40}});
    }
    show();
    EXPECT_EQ(diagram.lastRenderFacts().parcelStartIndex, 0);
    EXPECT_EQ(diagram.lastRenderFacts().parcel.startRecord, 2);
}

TEST_F(AdpDrawning, TheGridLayerGivesTheSamePixelsAsDrawingItAgain) {
    fill(profile(100, 16000, 50, 20, 5));
    fly();
    show();
    diagram.setLayerCaching(true);
    diagram.updateDiagram(false);
    diagram.setLayerCaching(true); // drops the layer: this render makes it ...
    diagram.updateDiagram(false);
    fill({level(16050, -84, -90)}); // ... and this one starts from it
    diagram.updateDiagram(false);
    const QImage cached = diagram.renderedPixmap().toImage();
    diagram.setLayerCaching(false);
    diagram.updateDiagram(false);
    const QImage direct = diagram.renderedPixmap().toImage();
    ASSERT_EQ(cached.size(), direct.size());
    EXPECT_TRUE(cached == direct);
}

namespace {

// The picture a fresh diagram with no cache draws of the session at a size.
QImage uncachedPicture(const std::shared_ptr<meteoSession::MeteoSessionController>& session, QSize size) {
    adpDrawning fresh;
    fresh.setLayerCaching(false);
    fresh.setSession(session);
    kvTest::showAt(fresh, size.width(), size.height());
    fresh.updateDiagram(false);
    return fresh.renderedPixmap().toImage();
}

} // namespace

// Steps of a flight, each followed by an update of the cached diagram: its
// picture has the pixels of a fresh uncached one, and it paints only when
// what it would draw changed.
TEST_F(AdpDrawning, TheCachedPictureHasThePixelsOfAFreshRender) {
    fill(profile(100, 12000, 50, 20, 5));
    fly();
    show();
    const auto styleChange = [this] {
        QEvent event(QEvent::StyleChange);
        QCoreApplication::sendEvent(&diagram, &event);
    };
    const auto append = [this](double from, double to) {
        std::vector<record_t> records;
        for (double h = from; h <= to; h += 50)
            records.push_back(level(h, 20 - 6.5 * (h - 100) / 1000, 15 - 6.5 * (h - 100) / 1000));
        fill(records);
    };
    struct step_t {
        const char* name;
        std::function<void()> act;
        bool paints;
    };
    const step_t steps[] = {
        {"nothing moved", styleChange, false},
        {"the change counter moved without a change", [this] { table->notifyDataChanged(); }, false},
        {"a record on top of the profile", [&] { append(12050, 12050); }, true},
        {"a tropopause marked",
         [this] {
             kvTest::setPoints(*table, "spTemp", {{150, meteoSession::spTropopause}});
         },
         true},
        {"records up to 17 km, above 100 hPa", [&] { append(12100, 17000); }, true},
        {"one more record above 100 hPa", [&] { append(17050, 17050); }, false},
        {"resized", [this] { diagram.resize(640, 480); }, true},
        {"back in the state ready, no record changed",
         [&] {
             kvTest::forceState(*session, "ready");
             styleChange();
         },
         true},
    };
    ASSERT_EQ(diagram.renderedPixmap().toImage(), uncachedPicture(session, diagram.size()));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int paints = diagram.profilePaintCount();
        const int renders = diagram.renderCount();
        step.act();
        diagram.updateDiagram(false);
        EXPECT_EQ(diagram.renderCount(), renders + 1);
        EXPECT_EQ(diagram.profilePaintCount(), paints + (step.paints ? 1 : 0));
        const QImage cached = diagram.renderedPixmap().toImage();
        const QImage fresh = uncachedPicture(session, diagram.size());
        ASSERT_EQ(cached.size(), fresh.size());
        EXPECT_TRUE(cached == fresh);
    }
    EXPECT_FALSE(diagram.lastRenderFacts().profileDrawn);
}

TEST_F(AdpDrawning, WithoutSessionTheGridRendersOnEveryUpdate) {
    adpDrawning alone;
    kvTest::showAt(alone, 400, 300);
    alone.updateDiagram(false);
    const int renders = alone.renderCount();
    alone.updateDiagram(false);
    EXPECT_EQ(alone.renderCount(), renders + 1);
    EXPECT_GT(kvTest::colourCount(alone.renderedPixmap().toImage()), 3);
}

namespace {

// A session of an application, fed by a worker as its decoder feeds it.
class AdpDrawningOfAnApplication : public kvTest::appFolderTest {
protected:
    void TearDown() override {
        session.reset();
        appFolderTest::TearDown();
    }
    void feed(int first, int count) {
        std::thread worker([&] {
            for (int i = first; i < first + count; ++i) {
                auto record = kvTest::makeRecord(1000.0 + i);
                record.humiTemp.temperatureNoRadCorr = 20.0 - 0.02 * i;
                kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
                session->collectDecodedData(record, &attributes);
            }
        });
        worker.join();
    }
    std::shared_ptr<meteoSession::MeteoSessionController> session;
};

} // namespace

TEST_F(AdpDrawningOfAnApplication, FollowsTheSessionsTableFromReadyToFlight) {
    session = makeApp().getSession(0);
    ASSERT_TRUE(session);
    auto table = session->getTelemetryData();
    adpDrawning diagram;
    diagram.setSession(session);
    kvTest::showAt(diagram, 640, 480);
    feed(0, 50);
    diagram.updateDiagram(false);
    EXPECT_FALSE(diagram.lastRenderFacts().profileDrawn); // before the launch
    kvTest::forceState(*session, "flyup");
    feed(50, 100);
    size_t records = 0;
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            diagram.updateDiagram(false);
            const auto lock = table->lockRead();
            records = static_cast<size_t>(table->endIndex() - table->beginIndex() + 1);
            return diagram.lastRenderFacts().profileDrawn && diagram.temperatureCurvePoints().size() == records &&
                   table->recordCount() >= 150;
        },
        20));
    EXPECT_GT(records, 50u);
}
