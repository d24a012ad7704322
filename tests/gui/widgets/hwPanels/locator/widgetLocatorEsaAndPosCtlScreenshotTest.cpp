// The control over the tracking locator device connected to the loopback
// locator: it shows the locator's live position and ESA values, its clicks
// reach the locator as target writes, and its picture is looked at on a
// screen.
#include "esaTestSupport.h"

#include "hwLocatorTesseline/locatorDeviceSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "support/screenshotCheck.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace {

// The session "msess0" on the device's set, receiving through its channel;
// the control bound to both, as the session's widget set binds it.
class esaDevice : public locatorTest::locatorDeviceTest {
protected:
    void startDevice() {
        storeOption("msess0.hardware", std::string("hw0"));
        storeOption("msess0.tunerchannel", int64_t(0));
        start(true, true);
        ASSERT_TRUE(online());
        session = app_->getSession(0);
        ASSERT_TRUE(session);
        ASSERT_EQ(session->getLocator().lock(), device);
        control = std::make_unique<widgetLocatorEsaAndPosCtl>();
        control->setMeteoSession(session);
        control->setLocator(device);
        control->setAutoRepaint(true);
    }
    // The control's own refresh, until it shows the locator's values.
    bool showsLiveValues() {
        return kvTest::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return control->isDataValid() && control->displayedHalfRangeH() > 0;
            },
            30);
    }
    // The last value the station wrote to a parameter of the loopback locator.
    bool written(const std::string& name, double& value) {
        return kvTest::waitUntil(
            [&] {
                bool found = false;
                for (const auto& w : peer.writes())
                    if (w.name == name) {
                        w.value.withNumber([&](auto n) { value = double(n); });
                        found = true;
                    }
                return found;
            },
            30);
    }
    void TearDown() override {
        control.reset();
        window.reset();
        session.reset();
        locatorTest::locatorDeviceTest::TearDown();
    }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::unique_ptr<widgetLocatorEsaAndPosCtl> control;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(esaDevice, ClickInsideTheCircleWritesTheLocatorsTargets) {
    startDevice();
    control->resize(300, 300);
    control->show();
    ASSERT_TRUE(showsLiveValues());
    // The locator points at 120, 15 with an ESA maximum of 3: 4.8 degrees
    // from the centre (139, 139) to the rim, 136 pixels out.
    esaTest::clickAt(*control, {139 + 68, 139 + 34});
    double azimuth = 0, elevation = 0;
    ASSERT_TRUE(written("loc.az.t", azimuth));
    ASSERT_TRUE(written("loc.he.t", elevation));
    EXPECT_NEAR(azimuth, 120.0 + 2.4, 1e-6);
    EXPECT_NEAR(elevation, 15.0 + 1.2, 1e-6);
}

// Far from the locator's own position the azimuth values near the rim lie at the control's
// edge: they are written whole or not at all.
TEST_F(esaDevice, GridValuesStayInsideTheControl) {
    peer.set("esa.max", 5.0);
    peer.set("loc.az.t", 150.0);
    peer.set("loc.he.t", 40.0);
    startDevice();
    control->resize(320, 320);
    control->show();
    ASSERT_TRUE(showsLiveValues());
    control->grab();
    const QRect inside = control->rect();
    ASSERT_FALSE(control->gridLabelRects().empty());
    for (const QRect& label : control->gridLabelRects())
        EXPECT_TRUE(inside.contains(label))
            << label.x() << "," << label.y() << " " << label.width() << "x" << label.height();
}

TEST_F(esaDevice, ScreenshotWithLiveLocator) {
    KV_SKIP_WITHOUT_SCREEN();
    peer.set("esa.max", 5.0);
    peer.set("esa.x", 2.0);
    peer.set("esa.y", -1.5);
    peer.set("loc.az.t", 150.0);
    peer.set("loc.he.t", 40.0);
    startDevice();
    set("hw0")->getOptions()->setDouble("releasepoint.az", 200.0, false);
    set("hw0")->getOptions()->setDouble("releasepoint.el", 10.0, false);

    window = std::make_unique<QWidget>();
    window->setWindowTitle("Locator ESA and position control");
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(control.get());
    window->resize(340, 340);
    window->show();
    ASSERT_TRUE(showsLiveValues());
    esaTest::sendMouse(*control, QEvent::MouseMove, control->centre() + QPoint(40, 50));
    EXPECT_TRUE(kvTest::checkScreenshot(*window, "locatorEsaAndPosCtl", 8));
}
