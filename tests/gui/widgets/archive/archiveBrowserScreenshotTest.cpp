// The Archive page with three archived flights and a damaged file, the May
// 2024 records current with their details and chart; saved as a PNG for a
// person to look at.
#include "archiveBrowserTestSupport.h"

#include "support/screenshotCheck.h"

namespace {

using archiveBrowserTest::archiveBrowser;

} // namespace

TEST_F(archiveBrowser, ArchivePageScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    auto& window = openWithFlights();
    QArchiveViewWidget& browser = showArchive(window);
    ASSERT_TRUE(kvTest::processUntil([&] { return browser.infoPanel()->chart() != nullptr; }));
    EXPECT_TRUE(kvTest::checkScreenshot(window, "archiveBrowser", 8));
}
