// The locator service window's Control page over the live loopback locator,
// looked at on a screen: the ESA and position control, the step and stop
// buttons, the coordinates with the sun position, and the phase bars.
#include "serviceWindowSupport.h"

#include "options/kvOptionsLinkedCollection.h"
#include "support/screenshotCheck.h"

#include <QLineEdit>

namespace {

class serviceWindowScreenshot : public serviceTest::serviceWindowTest {};

} // namespace

TEST_F(serviceWindowScreenshot, ScreenshotOfTheControlPage) {
    KV_SKIP_WITHOUT_SCREEN();
    startWindow();
    session->getOptions()->setDouble(locatorServiceWindow::latitudeKey, 55.75, false);
    session->getOptions()->setDouble(locatorServiceWindow::longitudeKey, 37.62, false);
    clockUtc = kvUtils::dateToTime(2024, 6, 21) + 9 * 3600;
    ASSERT_TRUE(served([&] {
        window->refresh();
        return window->geoAzimuthEdit()->text() == "121.00" && window->sunAzimuthEdit()->text() != "";
    }));
    EXPECT_TRUE(kvTest::checkScreenshot(*window, "locatorServiceWindow", 8));
}
