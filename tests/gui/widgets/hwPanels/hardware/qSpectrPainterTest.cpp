// The spectrum and waterfall view over a session's tuner channel: rows of
// the history, the columns a spectrum is spread over, the peak, tuning by a
// left click, the waterfall hidden by a right click and kept as an option,
// the station's power and link, the waterfall colours of the design.
#include "gui/widgets/hwPanels/hardware/qSpectrPainter.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/hwPanels/hardware/hwPanelsTestSupport.h"
#include "hardware/ostra-eth-sb/tunerChannelOstraEthSb.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "hardware/simulating/channelSnapshots.h"
#include "options/kvOptionsHolder.h"

#include <QGraphicsBlurEffect>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr double offsetHz = 402.0e6;
// 405 pixels: plot columns 2 to 402, 401 of them, one per sample of a
// 401-sample spectrum over 400 kHz, so column c is sample c at c kHz.
constexpr int viewWidth = 405;
constexpr int viewHeight = 150;
constexpr int samples = 401;
const QRgb green = qRgb(0, 255, 0);

hardware::tunerChannelInfo_t spectrumOf(std::vector<double> values, double first = 0.0, double last = 400.0e3,
                                        double offset = offsetHz) {
    hardware::tunerChannelInfo_t s;
    s.firstFrequency = first;
    s.lastFrequency = last;
    s.offsetFrequency = offset;
    s.values = std::move(values);
    return s;
}

// Zero everywhere but the given samples.
hardware::tunerChannelInfo_t peaks(const std::map<int, double>& at, double floor = 0.0) {
    std::vector<double> values(samples, floor);
    for (const auto& [index, value] : at)
        values[size_t(index)] = value;
    return spectrumOf(std::move(values));
}

// Restores the design the test main starts with.
struct designGuard {
    ~designGuard() { DesignConfig::instance().setDesign(DesignConfig::designLightIndex); }
};

class spectrumView : public kvTest::liveViewTest<QSpectrPainter> {
protected:
    spectrumView() : liveViewTest({viewWidth, viewHeight}) {}

    void publish(hardware::tunerChannelInfo_t s) {
        tuner->channel->publish(std::move(s));
        view->timerEventS2();
    }

    // Painted twice with a tick between, so that the label strip has the
    // height of the font measured at the first paint.
    QImage picture() {
        view->grab();
        view->timerEventS2();
        return view->grab().toImage();
    }

    QRgb background() const { return view->palette().color(view->backgroundRole()).rgb(); }
    QRgb foreground() const { return view->palette().color(view->foregroundRole()).rgb(); }
    int x(int column) const { return view->plotLeft() + column; }
    // The k-th waterfall line from the top: the newest spectrum is line 0.
    int waterfallLine(int k) const { return viewHeight - 6 - view->rowCount() + k; }
};

} // namespace

TEST_F(spectrumView, RowsGrowToTheHistoryDepthThenTheNewestReplacesTheOldest) {
    view->timerEventS2();
    EXPECT_EQ(view->rowCount(), 0);
    QImage image = picture();
    int drawn = 0; // "No data" in the middle
    for (int px = 0; px < viewWidth; ++px)
        drawn += image.pixel(px, viewHeight / 2) != background();
    EXPECT_GT(drawn, 0);

    // Spectrum k has its peak at sample 10 + 3k.
    for (int k = 1; k <= QSpectrPainter::historyDepth + 1; ++k) {
        publish(peaks({{10 + 3 * k, 1.0}}));
        EXPECT_EQ(view->rowCount(), std::min(k, QSpectrPainter::historyDepth)) << k;
        EXPECT_EQ(view->row(view->currentRow()).spectrum.counter, k);
    }
    EXPECT_EQ(view->currentRow(), 0);

    image = picture();
    const int newest = 10 + 3 * (QSpectrPainter::historyDepth + 1);
    EXPECT_EQ(image.pixel(x(newest), waterfallLine(0)), green);
    EXPECT_EQ(image.pixel(x(newest - 3), waterfallLine(0)), background());
    EXPECT_EQ(image.pixel(x(newest - 3), waterfallLine(1)), green);
    // The oldest kept is spectrum 2, on the bottom line.
    EXPECT_EQ(waterfallLine(QSpectrPainter::historyDepth - 1), viewHeight - 7);
    EXPECT_EQ(image.pixel(x(16), viewHeight - 7), green);
    EXPECT_EQ(image.pixel(x(13), viewHeight - 7), background()); // spectrum 1 is gone

    // Nothing newer, nothing stored.
    view->timerEventS2();
    EXPECT_EQ(view->row(view->currentRow()).spectrum.counter, QSpectrPainter::historyDepth + 1);
}

TEST_F(spectrumView, RightClickHidesTheWaterfallAndTheOptionKeepsIt) {
    const std::string key = "gui.spectrum.msess0.prep.wfen";
    for (int k = 0; k < 3; ++k)
        publish(peaks({{100 + k, 1.0}}));
    ASSERT_EQ(view->rowCount(), 3);

    kvTest::clickMouse(*view, {50, 50}, Qt::RightButton);
    EXPECT_TRUE(view->waterfallHidden());
    EXPECT_TRUE(app().getOptions()->getBool(key, false));
    EXPECT_EQ(view->rowCount(), 3); // the rows follow with the next spectrum
    publish(peaks({{203, 1.0}}));
    EXPECT_EQ(view->rowCount(), 1);
    EXPECT_EQ(view->currentRow(), 0);
    // The one row's line at the bottom stays empty.
    const QImage image = picture();
    EXPECT_EQ(image.pixel(x(203), viewHeight - 7), background());

    // A view made now starts as the operator left it.
    EXPECT_TRUE(makeView()->waterfallHidden());

    kvTest::clickMouse(*view, {50, 50}, Qt::RightButton);
    EXPECT_FALSE(view->waterfallHidden());
    EXPECT_FALSE(app().getOptions()->getBool(key, true));
    publish(peaks({{210, 1.0}}));
    EXPECT_EQ(view->rowCount(), 2);
    EXPECT_EQ(picture().pixel(x(210), waterfallLine(0)), green);
}

// Columns take the greatest value of their samples; neighbouring columns
// share their boundary sample; the last column holding the peak is its column.
TEST_F(spectrumView, ColumnsOfASpectrum) {
    // 37 pixels: 33 columns.
    view = makeView(37);
    std::vector<double> twoPerColumn(66);
    for (size_t i = 0; i < twoPerColumn.size(); ++i)
        twoPerColumn[i] = double((i * 37) % 11);
    auto pairs = [&] {
        std::vector<float> columns(33);
        for (size_t c = 0; c < columns.size(); ++c)
            columns[c] = float(std::max(twoPerColumn[2 * c], twoPerColumn[2 * c + 1]) / 10.0);
        // The last column ends at the last sample, which it does not take.
        columns.back() = float(twoPerColumn[64] / 10.0);
        return columns;
    };
    const auto firstTen =
        int(std::find(twoPerColumn.begin(), twoPerColumn.end(), 10.0) - twoPerColumn.begin());
    // Three samples over 33 columns: 6 columns of sample 0, 11 of sample 1, 16 of sample 2.
    std::vector<float> spread(33, 0.0f);
    std::fill(spread.begin() + 6, spread.begin() + 17, 1.0f);
    std::fill(spread.begin() + 17, spread.end(), 0.5f);
    struct columnCase {
        const char* name;
        std::vector<double> values;
        std::vector<float> columns;
        int peakIndex;
        int peakColumn;
    };
    const columnCase cases[] = {
        {"two samples per column", twoPerColumn, pairs(), firstTen, firstTen / 2},
        {"fewer samples than columns", {0.0, 10.0, 5.0}, spread, 1, 16},
        {"negative levels", {-100.0, -60.0, -80.0}, spread, 1, 16},
        {"equal maxima: the first is the peak", {0.0, 10.0, 10.0}, {}, 1, -1},
        {"flat", {3.0, 3.0, 3.0}, std::vector<float>(33, 0.0f), 0, 5},
        {"no samples", {}, std::vector<float>(33, 0.0f), 0, 0},
    };
    for (const columnCase& c : cases) {
        SCOPED_TRACE(c.name);
        publish(spectrumOf(c.values));
        const auto& row = view->row(view->currentRow());
        EXPECT_EQ(row.peakIndex, c.peakIndex);
        if (!c.columns.empty()) {
            EXPECT_EQ(row.columns, c.columns);
            EXPECT_EQ(row.peakColumn, c.peakColumn);
        }
    }
}

TEST_F(spectrumView, PeakText) {
    struct peakCase {
        const char* name;
        hardware::tunerChannelInfo_t spectrum;
        QString text;
    };
    const peakCase cases[] = {
        {"500 MHz in kHz", spectrumOf({1.0}, 0.0, 0.0, 500.0e6), "Peak freq: 500000.0 kHz"},
        {"above 500 MHz in MHz", spectrumOf({1.0}, 1.0, 1.0, 500.0e6), "Peak freq: 500.0 MHz"},
        {"the first of equal maxima", spectrumOf({0.0, 5.0, 1.0, 5.0, 0.0}, 0.0, 400.0e3),
         "Peak freq: 402100.0 kHz"},
        {"the peak sample's frequency", peaks({{250, 2.0}}), "Peak freq: 402250.0 kHz"},
    };
    for (const peakCase& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.spectrum);
        EXPECT_EQ(view->peakText(), c.text);
    }
}

// A left click tunes to the strongest sample within 8 columns of the
// pointer and inside the tuner's range.
TEST_F(spectrumView, LeftClickTunesToTheStrongestSignalNearThePointer) {
    struct tuneCase {
        const char* name;
        std::map<int, double> peaksAt;
        double topHz;
        std::optional<double> tunedKhz;
    };
    const tuneCase cases[] = {
        {"the strongest in the band", {{105, 10.0}}, 406.0e6, 105.0},
        {"a stronger one outside the band is passed over", {{120, 20.0}, {95, 5.0}}, 406.0e6, 95.0},
        {"of equal ones the nearer", {{96, 7.0}, {103, 7.0}}, 406.0e6, 103.0},
        {"of equal ones at equal distance the first", {{97, 7.0}, {103, 7.0}}, 406.0e6, 97.0},
        {"the band ends at the tuner's top", {{106, 9.0}, {102, 4.0}}, offsetHz + 104.0e3, 102.0},
        {"a pointer beyond the tuner's range", {{100, 9.0}}, offsetHz + 50.0e3, std::nullopt},
    };
    for (const tuneCase& c : cases) {
        SCOPED_TRACE(c.name);
        tuner->channel->setRange({400.0e6, true}, {c.topHz, true});
        publish(peaks(c.peaksAt, 1.0));
        const size_t before = tuner->channel->tuned().size();
        kvTest::moveMouse(*view, {x(100), 20});
        EXPECT_EQ(view->selectionText().isEmpty(), !c.tunedKhz.has_value());
        kvTest::clickMouse(*view, {x(100), 20}, Qt::LeftButton);
        const auto tuned = tuner->channel->tuned();
        if (c.tunedKhz) {
            ASSERT_EQ(tuned.size(), before + 1);
            EXPECT_DOUBLE_EQ(tuned.back(), offsetHz + *c.tunedKhz * 1e3);
            EXPECT_EQ(view->selectionText(), "Selected freq: 402100.0 kHz");
        } else {
            EXPECT_EQ(tuned.size(), before);
            EXPECT_LT(view->selectedFrequency(), 0);
        }
    }
    // Leaving the view drops the selection.
    tuner->channel->setRange({400.0e6, true}, {406.0e6, true});
    publish(peaks({{100, 9.0}}));
    kvTest::moveMouse(*view, {x(100), 20});
    EXPECT_GT(view->selectedFrequency(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_LT(view->selectedFrequency(), 0);
}

TEST_F(spectrumView, StationPowerAndLink) {
    publish(peaks({{350, 1.0}}));
    // The curve's peak touches the top margin.
    QImage image = picture();
    const QPoint top(x(350), QSpectrPainter::topMargin);
    EXPECT_EQ(image.pixel(top), foreground());
    EXPECT_EQ(image.pixel(x(350), waterfallLine(0)), green);

    // Power off: no curve, grid and waterfall stay, no tuning.
    tuner->power = false;
    view->timerEventS2();
    EXPECT_FALSE(view->stationPowerOn());
    image = picture();
    EXPECT_NE(image.pixel(top), foreground());
    EXPECT_EQ(image.pixel(x(350), waterfallLine(0)), green);
    kvTest::moveMouse(*view, {x(350), 20});
    kvTest::clickMouse(*view, {x(350), 20}, Qt::LeftButton);
    EXPECT_TRUE(tuner->channel->tuned().empty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);

    // Offline: blurred and without power; back online the power is read again.
    tuner->power = true;
    tuner->link = false;
    view->timerEventS2();
    auto* blur = qobject_cast<QGraphicsBlurEffect*>(view->graphicsEffect());
    ASSERT_NE(blur, nullptr);
    EXPECT_DOUBLE_EQ(blur->blurRadius(), 4.0);
    EXPECT_FALSE(view->stationPowerOn());
    tuner->link = true;
    view->timerEventS2();
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    EXPECT_TRUE(view->stationPowerOn());
    EXPECT_EQ(picture().pixel(top), foreground());
}

// A hidden view reads nothing; the spectrum is taken once it shows.
TEST_F(spectrumView, HiddenViewReadsNothing) {
    view->hide();
    publish(peaks({{10, 1.0}}));
    EXPECT_EQ(view->rowCount(), 0);
    view->show();
    view->timerEventS2();
    EXPECT_EQ(view->rowCount(), 1);
}

TEST_F(spectrumView, ANewDesignRebuildsTheWaterfallColours) {
    designGuard restore;
    publish(peaks({{10, 1.0}}));
    view->grab();
    EXPECT_EQ(view->colorFor(0.0f).rgb(), background());
    EXPECT_EQ(view->colorFor(1.0f).rgb(), green);
    EXPECT_EQ(view->colorFor(5.5f / 255.0f).rgb(), qRgb(100, 100, 100));
    EXPECT_EQ(view->colorFor(20.5f / 255.0f).rgb(), qRgb(0, 100, 100));

    // Another background is taken into the colours with the next design.
    QPalette palette = view->palette();
    palette.setColor(view->backgroundRole(), QColor(10, 20, 30));
    view->setPalette(palette);
    view->grab();
    EXPECT_NE(view->colorFor(0.0f).rgb(), background());
    DesignConfig::instance().setDesign(DesignConfig::designDarkIndex);
    view->setPalette(palette);
    view->grab();
    EXPECT_EQ(view->colorFor(0.0f).rgb(), background());
}

// The base-station tuner replaying a session log: its channel's spectrum
// reaches the view, and the replay counts as a powered station on line.
class stationSpectrumView : public kvTest::hardwareAppTest {};

TEST_F(stationSpectrumView, ShowsTheReplayedSpectrumAndGoesOfflineWithTheReplay) {
    storeOption("hw0.tunertype", std::string(bsOstraEth::tunerTypeName));
    kvApp::kvApplication::startOptions_t options;
    options.sessionFactory = meteoSession::makeSessionFactory();
    options.hardwareFactory = hardware::makeHardwareSetFactory();
    auto& app = makeApp(1, std::move(options));
    auto session = app.getSession(0);
    ASSERT_TRUE(session);
    auto tuner =
        std::dynamic_pointer_cast<bsOstraEth::hwTunerClassOstraEthSb>(app.findHardware("hw0")->getTuner());
    ASSERT_TRUE(tuner);
    auto channel = tuner->channel();
    ASSERT_EQ(session->getTunerChannel().lock(), channel);

    QSpectrPainter view(&app, "msess0.fly");
    view.setMeteoSession(session);
    view.resize(viewWidth, viewHeight);
    view.show();
    view.timerEventS2();
    EXPECT_FALSE(view.stationPowerOn()); // no board on the network
    EXPECT_NE(view.graphicsEffect(), nullptr);

    channel->setSimulationMode(true);
    const auto bytes = simulator::encodeSpectrumSnapshot(peaks({{123, 5.0}}, 1.0));
    channel->simulateSnapshot(simulator::channelKindSpectrumSnapshot, bytes.data(), bytes.size());
    view.timerEventS2();
    EXPECT_TRUE(view.stationPowerOn());
    EXPECT_EQ(view.graphicsEffect(), nullptr);
    ASSERT_EQ(view.rowCount(), 1);
    EXPECT_EQ(view.peakText(), "Peak freq: 402123.0 kHz");

    channel->setSimulationMode(false);
    view.timerEventS2();
    EXPECT_FALSE(view.stationPowerOn());
    EXPECT_NE(view.graphicsEffect(), nullptr);
}
