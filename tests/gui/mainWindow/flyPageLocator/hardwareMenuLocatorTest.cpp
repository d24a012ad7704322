// The Hardware menu of a session whose set has the tracking locator: once the
// locator is connected (its parameter tree known) it offers the locator's
// service window, a new one for the active session on every trigger, and the
// calibrate and flip commands, which reach the loopback locator.
#include "flyPageLocatorSupport.h"

#include "gui/widgets/hwPanels/locator/locatorServiceWindow.h"
#include "gui/widgets/hwPanels/locator/widgetLocatorEsaAndPosCtl.h"
#include "meteoSessions/MeteoSessionController.h"

#include <QMenu>
#include <gtest/gtest.h>

namespace {

class hardwareMenuLocator : public kvTest::flyPageLocatorTest {};

} // namespace

TEST_F(hardwareMenuLocator, OffersTheServiceWindowAndTheDriveCommandsOfAConnectedLocator) {
    auto& window = openWithLocator();
    const QString description =
        "[" + QString::fromStdString(app_->findHardware("hw0")->getDescription(true)) + "]";
    ASSERT_TRUE(online());
    QMenu& menu = kvTest::openMenu(window.hardwareMenu());
    EXPECT_EQ(kvTest::menuTexts(menu),
              QStringList({description, "Locator service window...", "Calibrate driver", "Flip locator"}));

    for (int opened = 1; opened <= 2; ++opened) {
        SCOPED_TRACE(opened);
        kvTest::entryNamed(menu, "Locator service window...")->trigger();
        const auto windows = window.findChildren<locatorServiceWindow*>();
        ASSERT_EQ(windows.size(), opened) << "a new window on every trigger";
        locatorServiceWindow* service = windows.back();
        EXPECT_TRUE(service->isVisible());
        EXPECT_TRUE(service->isWindow()) << "a tool window of its own";
        EXPECT_EQ(service->esaControl()->currentLocator(), device);
    }
    for (locatorServiceWindow* service : window.findChildren<locatorServiceWindow*>())
        service->close();

    kvTest::entryNamed(menu, "Calibrate driver")->trigger();
    EXPECT_TRUE(seen([&] { return peer.get("Calibr_cntr") == 1; }));
}

TEST_F(hardwareMenuLocator, WithoutTheLocatorsParametersThereIsNoServiceWindow) {
    auto& window = openWithLocator([](kvOptions::kvOptionsHolder& holder) {
        holder.setLLong("hw0.tcp.port", 1); // nobody listens there
    });
    QMenu& menu = kvTest::openMenu(window.hardwareMenu());
    EXPECT_EQ(kvTest::entryNamed(menu, "Locator service window..."), nullptr);
}
