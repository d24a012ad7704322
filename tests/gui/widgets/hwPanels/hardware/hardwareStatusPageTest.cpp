// The status page of a hardware set over real hardware sets: the title, one
// tile per component of a shown kind in the order of the sorted list, the
// values the real components put into their graphs, a component object
// replaced under the same name, a component or set that went away, and the
// rule by which pages share a view's height.
#include "gui/widgets/hwPanels/hardware/hardwareStatusPage.h"
#include "gui/widgets/hwPanels/hardware/compStatComPort.h"
#include "gui/widgets/hwPanels/hardware/compStatFan.h"
#include "gui/widgets/hwPanels/hardware/compStatPowerline.h"
#include "gui/widgets/hwPanels/hardware/compStatTelemetryViewer.h"
#include "gui/widgets/hwPanels/hardware/graphicLine.h"
#include "gui/widgets/hwPanels/hardware/statusTestSupport.h"
#include "hardware/hwComponents/hwComponentComport.h"
#include "hardware/hwComponents/hwComponentFan.h"
#include "hardware/hwComponents/hwComponentPowerLine.h"
#include "hardware/hwComponents/hwComponentTelemetryView.h"
#include "hardware/hwTestSupport.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "support/waitUntil.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using hardware::hwComponentFan;
using hardware::hwComponentPowerLine;

QWidget* itemAtOf(hardwareStatusPage& page, int index) {
    QLayoutItem* item = page.layout()->itemAt(index);
    return item ? item->widget() : nullptr;
}

class statusPageTest : public kvTest::hardwareAppTest {
protected:
    void SetUp() override {
        kvApp::kvApplication::startOptions_t options;
        options.hardwareFactory = hardware::makeHardwareSetFactory(kvTest::makeNoDevices);
        makeApp(2, std::move(options));
        first = set("hw0");
        ASSERT_TRUE(first);
    }
    void TearDown() override {
        components.clear();
        first.reset();
        hardwareAppTest::TearDown();
    }

    // Held by the test, listed by the set.
    template <class Component, class... Args>
    std::shared_ptr<Component> add(const std::shared_ptr<hardware::zmBaseStationHardware>& to, Args&&... args) {
        auto component = std::make_shared<Component>(to, std::forward<Args>(args)...);
        to->addComponent(component);
        components.push_back(component);
        return component;
    }
    std::unique_ptr<hardwareStatusPage> shownPage(const std::shared_ptr<hardware::zmBaseStationHardware>& of) {
        auto page = std::make_unique<hardwareStatusPage>(nullptr, of);
        page->resize(600, 400);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page;
    }
    // Drops the test's hold; the set's status worker may hold the object a moment longer.
    static void destroy(std::vector<std::shared_ptr<hardware::hwComponentBase>>& held,
                        std::shared_ptr<hwComponentFan>& component) {
        std::weak_ptr<hwComponentFan> gone = component;
        std::erase(held, component);
        component.reset();
        ASSERT_TRUE(kvTest::waitUntil([&] { return gone.expired(); }));
    }
    // Refreshed, and refreshed again once the tiles it made are shown: a
    // graph paints only while visible.
    static void refreshShown(hardwareStatusPage& page) {
        page.refresh();
        QCoreApplication::processEvents();
        page.refresh();
    }
    static QStringList legends(compStatSimpleBase* tile) {
        QStringList texts;
        if (tile)
            for (const auto& legend : tile->graph()->legends())
                texts << legend.text;
        return texts;
    }

    std::shared_ptr<hardware::zmBaseStationHardware> first;
    std::vector<std::shared_ptr<hardware::hwComponentBase>> components;
};

} // namespace

TEST_F(statusPageTest, TitleAndOneTilePerShownKindInSortedOrder) {
    add<hwComponentPowerLine>(first, "1");
    add<kvTest::scriptedComponent>(first, "gps", "gpsrx");
    add<hwComponentFan>(first, "0");
    auto page = shownPage(first);
    ASSERT_TRUE(page->title());
    EXPECT_EQ(page->title()->text(), "Hardware components status for \"Hardware set 1\":");
    EXPECT_EQ(itemAtOf(*page, 0), page->title());
    EXPECT_EQ(page->tilesCount(), 0);

    page->refresh();
    EXPECT_EQ(page->tilesCount(), 2);
    // The list is sorted by type: the fan first.
    EXPECT_TRUE(dynamic_cast<compStatFan*>(itemAtOf(*page, 1)));
    EXPECT_TRUE(dynamic_cast<compStatPowerline*>(itemAtOf(*page, 2)));
    EXPECT_EQ(itemAtOf(*page, 3), nullptr);
    EXPECT_EQ(page->tile("fan:0"), itemAtOf(*page, 1));
    EXPECT_EQ(page->tile("pwrline:1"), itemAtOf(*page, 2));
    // The unknown kind is known to the page, without a tile.
    EXPECT_EQ(page->knownComponents(), 3u);
    EXPECT_EQ(page->tile("gpsrx:gps"), nullptr);

    const int spacing = page->layout()->spacing();
    EXPECT_EQ(page->fixedPartHeight(), spacing * 4 + page->title()->sizeHint().height());
    // Refreshing again makes nothing new.
    page->refresh();
    EXPECT_EQ(page->tilesCount(), 2);
    EXPECT_EQ(page->layout()->count(), 3);
}

TEST_F(statusPageTest, RealComponentsShowTheirValues) {
    auto fan = add<hwComponentFan>(first, "0");
    auto line = add<hwComponentPowerLine>(first, "1");
    auto port = add<hardware::hwComponentComport>(first, "sport0");
    auto view = add<hardware::hwComponentTelemetryView>(first, "teleView");
    fan->setState(true, 0, 1500);
    line->setState(12.0, 12.31, 0.0, 1.0, 2.0, 3.0, 4.0, 1);
    auto holder = port->acquire(dt::trString("test"), nullptr);
    const std::vector<uint8_t> bytes(40, 0x55);
    port->write(bytes.data(), bytes.size());
    port->deviceDeliver(bytes.data(), 5);
    for (int i = 0; i < 3; ++i) {
        fan->pollStatus();
        line->pollStatus();
        port->pollStatus();
    }
    std::vector<int8_t> samples(600);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int8_t(std::lround(100.0 * std::sin(double(i) / 10.0)));
    view->putSamples(samples.data(), samples.size());

    auto page = shownPage(first);
    refreshShown(*page);
    ASSERT_EQ(page->tilesCount(), 4);
    auto* fanTile = page->tile("fan:0");
    auto* lineTile = page->tile("pwrline:1");
    auto* portTile = page->tile("spport:sport0");
    auto* viewTile = page->tile("telev:teleView");
    EXPECT_TRUE(dynamic_cast<compStatFan*>(fanTile));
    EXPECT_TRUE(dynamic_cast<compStatPowerline*>(lineTile));
    EXPECT_TRUE(dynamic_cast<compStatComPort*>(portTile));
    EXPECT_TRUE(dynamic_cast<compStatTelemetryViewer*>(viewTile));
    EXPECT_EQ(legends(fanTile), QStringList{"Fan speed: 1500RPM"});
    EXPECT_EQ(legends(lineTile), QStringList{"Main power line (12.0 V): 12.3V"});
    EXPECT_EQ(legends(portTile), (QStringList{"Transmit bytes: 40Bytes", "Receive bytes: 5Bytes"}));
    EXPECT_EQ(legends(viewTile), QStringList{"Telemetry view"});
    EXPECT_FALSE(viewTile->graph()->hoverEnabled());
}

TEST_F(statusPageTest, ReplacedComponentObjectGetsANewTileAtTheEnd) {
    auto fan = add<hwComponentFan>(first, "0");
    add<hwComponentPowerLine>(first, "1");
    auto page = shownPage(first);
    refreshShown(*page);
    QPointer<compStatSimpleBase> old = page->tile("fan:0");
    ASSERT_TRUE(old);

    // A new object under the same type and name: the old one unlists itself as it goes.
    destroy(components, fan);
    add<hwComponentFan>(first, "0");
    page->refresh();
    EXPECT_EQ(page->tile("fan:0"), nullptr);
    EXPECT_EQ(page->tilesCount(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);

    page->refresh();
    ASSERT_TRUE(page->tile("fan:0"));
    EXPECT_EQ(itemAtOf(*page, 2), page->tile("fan:0"));
    EXPECT_TRUE(dynamic_cast<compStatPowerline*>(itemAtOf(*page, 1)));
    EXPECT_EQ(page->tilesCount(), 2);
}

TEST_F(statusPageTest, ComponentOrSetGoneLeavesTheTiles) {
    auto fan = add<hwComponentFan>(first, "0");
    add<hwComponentPowerLine>(first, "1");
    auto page = shownPage(first);
    refreshShown(*page);
    ASSERT_EQ(page->tilesCount(), 2);

    // No longer listed at all: not visited, so its tile stays, empty.
    QPointer<compStatSimpleBase> fanTile = page->tile("fan:0");
    destroy(components, fan);
    page->refresh();
    EXPECT_EQ(page->tilesCount(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(fanTile);
    EXPECT_EQ(page->tile("fan:0"), fanTile);
    EXPECT_FALSE(fanTile->refresh());
    EXPECT_TRUE(fanTile->graph()->legends().empty());

    // The set gone: the page keeps what it shows.
    first.reset();
    app_.reset();
    page->refresh();
    EXPECT_EQ(page->tilesCount(), 1);
    EXPECT_EQ(page->layout()->count(), 3);

    // A page made for a set already gone has no title.
    hardwareStatusPage orphan(nullptr, std::weak_ptr<hardware::zmBaseStationHardware>());
    EXPECT_EQ(orphan.title(), nullptr);
    orphan.refresh();
    EXPECT_EQ(orphan.tilesCount(), 0);
    EXPECT_EQ(orphan.fixedPartHeight(), orphan.layout()->spacing() * 2);
}

// The station's base-station tuner, as in the demo: its two serial lines from
// the start, its fans and supply lines once the board reports them.
class stationStatusPage : public kvTest::hardwareAppTest {};

TEST_F(stationStatusPage, BaseStationTunersComponents) {
    storeOption("hw0.tunertype", std::string(bsOstraEth::tunerTypeName));
    kvApp::kvApplication::startOptions_t options;
    options.hardwareFactory = hardware::makeHardwareSetFactory();
    makeApp(1, std::move(options));
    auto station = set("hw0");
    ASSERT_TRUE(station);
    auto tuner = std::dynamic_pointer_cast<bsOstraEth::hwTunerClassOstraEthSb>(station->getTuner());
    ASSERT_TRUE(tuner);

    hardwareStatusPage page(nullptr, station);
    page.resize(600, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.title()->text(),
              "Hardware components status for \"" + QString::fromStdString(station->getDescription(true)) + "\":");
    page.refresh();
    EXPECT_EQ(page.tilesCount(), 2);
    EXPECT_TRUE(dynamic_cast<compStatComPort*>(page.tile("spport:sport0")));
    EXPECT_TRUE(dynamic_cast<compStatComPort*>(page.tile("spport:sport1")));

    // What the board's housekeeping packets make.
    tuner->getFan(0)->setState(true, 0, 1800);
    tuner->getPowerLine(1)->setState(12.0, 12.4, 0.0, 1.0, 2.0, 3.0, 4.0, 1);
    page.refresh();
    EXPECT_EQ(page.tilesCount(), 4);
    EXPECT_TRUE(dynamic_cast<compStatFan*>(page.tile("fan:0")));
    EXPECT_TRUE(dynamic_cast<compStatPowerline*>(page.tile("pwrline:1")));
    // Appended after the tiles already shown.
    EXPECT_EQ(itemAtOf(page, 3), page.tile("fan:0"));
    EXPECT_EQ(itemAtOf(page, 4), page.tile("pwrline:1"));
}

TEST(hardwareStatusPageSizing, PagesShareTheViewByTiles) {
    const struct {
        const char* name;
        int fixedPart, tiles, viewHeight, fixedSum, tilesSum;
        int height;
    } cases[] = {
        // Two pages of 1 and 3 tiles with 40 px fixed each in 600 px: 520 px shared 1 : 3.
        {"one of four tiles", 40, 1, 600, 80, 4, 40 + 130},
        {"three of four, capped", 40, 3, 600, 80, 4, hardwareStatusPage::heightLimit},
        {"three of four in 400 px", 50, 3, 400, 80, 4, 50 + 240},
        // Multiplied before divided: 2 x 5 / 3, not 2 x (5 / 3).
        {"integer arithmetic", 10, 2, 25, 20, 3, 10 + 3},
        {"a page without tiles keeps its fixed part", 30, 0, 600, 80, 4, 30},
        {"a view smaller than the fixed parts", 50, 1, 20, 100, 1, 0},
        {"no tiles anywhere", 30, 0, 600, 60, 0, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hardwareStatusPage::sharedHeight(c.fixedPart, c.tiles, c.viewHeight, c.fixedSum, c.tilesSum),
                  c.height);
    }
}
