// The "BS status" pane of the main window over real hardware sets: one
// status page per set, made and refreshed at once when the operator opens
// the pane, refreshed by the window's tick only while the pane shows, the
// pane's height shared among the pages by their tiles; and the pane as the
// operator sees it, with histories in its graphs (a screenshot).
#include "mainWindowTestSupport.h"

#include "gui/widgets/hwPanels/hardware/compStatSimpleBase.h"
#include "gui/widgets/hwPanels/hardware/graphicLine.h"
#include "gui/widgets/hwPanels/hardware/hardwareStatusPage.h"
#include "hardware/hwComponents/hwComponentComport.h"
#include "hardware/hwComponents/hwComponentFan.h"
#include "hardware/hwComponents/hwComponentPowerLine.h"
#include "hardware/hwComponents/hwComponentTelemetryView.h"
#include "hardware/hwTestSupport.h"
#include "support/guiTestApp.h"
#include "support/screenshotCheck.h"

#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using hardware::hwComponentFan;
using hardware::hwComponentPowerLine;

class statusPane : public kvTest::mainWindowTest {
protected:
    void TearDown() override {
        held.clear();
        mainWindowTest::TearDown();
        DesignConfig::instance().loadFromOptions(&kvTest::guiApplication());
    }

    // The window over sets that hold only what the test adds to them.
    mainWindowWidget& openWithSets(int sets) {
        hardwareFactory = hardware::makeHardwareSetFactory(kvTest::makeNoDevices);
        configure([&](kvOptions::kvOptionsHolder& holder) {
            windowed(holder);
            holder.setLLong("app.hardwares", sets);
        });
        return open();
    }
    template <class Component, class... Args> std::shared_ptr<Component> add(int set, Args&&... args) {
        auto hardware = app_->findHardware("hw" + std::to_string(set));
        EXPECT_TRUE(hardware);
        auto component = std::make_shared<Component>(hardware, std::forward<Args>(args)...);
        if (hardware)
            hardware->addComponent(component);
        held.push_back(component);
        return component;
    }

    std::vector<std::shared_ptr<hardware::hwComponentBase>> held;
};

} // namespace

TEST_F(statusPane, PagesPerSetRefreshedWhileTheirPaneShows) {
    auto& window = openWithSets(2);
    add<hwComponentFan>(0, "0");
    add<hwComponentFan>(1, "0");
    add<hwComponentPowerLine>(1, "1");
    add<hardware::hwComponentComport>(1, "sport0");

    // The pane is hidden: its ticks make nothing.
    window.quadSecondTimer();
    ASSERT_TRUE(window.statusPane());
    EXPECT_TRUE(window.statusPages().empty());

    // Opened: the pages are made and refreshed at once, the set's number in each title.
    kvTest::selectPane(window, "BS status");
    const auto& pages = window.statusPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->tilesCount(), 1);
    EXPECT_EQ(pages[1]->tilesCount(), 3);
    EXPECT_TRUE(pages[1]->title()->text().contains("Hardware set 2"));
    for (auto* page : pages)
        EXPECT_EQ(page->parentWidget(), window.statusPane());

    // The pane's height shared 1 : 3 after the fixed parts, each page at most 300 px.
    const int paneHeight = window.statusPane()->height();
    const int fixedSum = pages[0]->fixedPartHeight() + pages[1]->fixedPartHeight();
    for (int i : {0, 1}) {
        const int tiles = pages[size_t(i)]->tilesCount();
        const int expected = std::min(pages[size_t(i)]->fixedPartHeight() + tiles * (paneHeight - fixedSum) / 4, 300);
        EXPECT_EQ(pages[size_t(i)]->minimumHeight(), expected) << i;
        EXPECT_EQ(pages[size_t(i)]->maximumHeight(), expected) << i;
    }

    // The window's tick keeps the shown pane up to date.
    add<hwComponentPowerLine>(0, "1");
    EXPECT_TRUE(kvTest::processUntil([&] { return pages[0]->tilesCount() == 2; }));

    // Another pane shows: the ticks leave the pages alone until the pane is opened again.
    kvTest::selectPane(window, "Telemetry");
    add<hardware::hwComponentComport>(0, "sport0");
    window.quadSecondTimer();
    EXPECT_EQ(pages[0]->tilesCount(), 2);
    kvTest::selectPane(window, "BS status");
    EXPECT_EQ(pages[0]->tilesCount(), 3);
    EXPECT_EQ(window.statusPages().size(), 2u);
}

TEST_F(statusPane, PagesWithoutTilesKeepTheirHeights) {
    auto& window = openWithSets(2);
    kvTest::selectPane(window, "BS status");
    ASSERT_EQ(window.statusPages().size(), 2u);
    for (auto* page : window.statusPages()) {
        EXPECT_EQ(page->tilesCount(), 0);
        EXPECT_EQ(page->minimumHeight(), 0);
        EXPECT_EQ(page->maximumHeight(), QWIDGETSIZE_MAX);
    }
}

TEST_F(statusPane, BsStatusPaneScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    DesignConfig::instance().setDesign(DesignConfig::designDarkIndex);
    auto& window = openWithSets(2);
    // The tuner's set: its supply sagging under load and recovering, a fan
    // speeding up with it; the locator's set: its serial line's traffic and
    // the telemetry view's window of the signal.
    auto supply = add<hwComponentPowerLine>(0, "1");
    auto backup = add<hwComponentPowerLine>(0, "2");
    auto fan = add<hwComponentFan>(0, "0");
    auto port = add<hardware::hwComponentComport>(1, "sport0");
    auto view = add<hardware::hwComponentTelemetryView>(1, "teleView");
    auto holder = port->acquire(dt::trString("weather station"), nullptr);
    std::vector<uint8_t> bytes(200, 0x24);
    std::vector<uint8_t> drained(200);
    for (int i = 0; i < 400; ++i) {
        const double load = std::sin(double(i) / 37.0);
        supply->setState(24.0, 24.2 - 0.5 * load - 0.05 * std::sin(double(i) / 3.0), 0.0, 1.0, 2.0, 3.0, 4.0, 1);
        backup->setState(12.0, 12.6 + 0.1 * std::cos(double(i) / 23.0), 0.0, 1.0, 1.0, 2.0, 2.0, 2);
        fan->setState(true, 0, int(2400 + 600 * load));
        // Polled every 250 ms: a weather station's requests and its longer answers.
        port->write(bytes.data(), size_t(std::lround(30.0 + 20.0 * std::sin(double(i) / 15.0))));
        port->deviceRead(drained.data(), drained.size());
        port->deviceDeliver(bytes.data(), size_t(std::lround(90.0 + 60.0 * std::cos(double(i) / 29.0))));
        port->read(drained.data(), drained.size());
        supply->pollStatus();
        backup->pollStatus();
        fan->pollStatus();
        port->pollStatus();
    }
    std::vector<int8_t> signal(1200);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = int8_t(std::lround(95.0 * std::sin(double(i) / 6.0) * std::cos(double(i) / 71.0)));
    view->putSamples(signal.data(), signal.size());

    kvTest::selectPane(window, "BS status");
    ASSERT_EQ(window.statusPages().size(), 2u);
    ASSERT_EQ(window.statusPages()[0]->tilesCount(), 3);
    // The pointer over the fan's graph: its cursor and read-out.
    compStatSimpleBase* fanTile = window.statusPages()[0]->tile("fan:0");
    ASSERT_TRUE(fanTile);
    graphicLine& graph = *fanTile->graph();
    ASSERT_TRUE(kvTest::processUntil([&] { return graph.isVisible(); }));
    const QPointF at(graph.width() - 120, graph.height() / 2);
    QMouseEvent move(QEvent::MouseMove, at, graph.mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&graph, &move);
    EXPECT_FALSE(graph.readout().empty());
    EXPECT_TRUE(kvTest::checkScreenshot(window, "bsStatusPane_dark", 8));
}
