// The Archive page with three archived flights and a damaged file, the May
// 2024 records current with their details and chart, in both languages, at
// 1280 x 800 and at the window's minimum size, no text cut; saved as PNGs for
// a person to look at.
#include "archiveBrowserTestSupport.h"

#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/windowShots.h"

#include <QCoreApplication>
#include <QWindow>

namespace {

using archiveBrowserTest::archiveBrowser;

} // namespace

TEST_F(archiveBrowser, ArchivePageScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        mainWindowWidget* window = nullptr;
        if (!controller_) {
            window = &openWithFlights();
        } else {
            // The window made anew in this language over the same archive.
            controller_.reset();
            app_.reset();
            window = &open();
            ASSERT_TRUE(rescanned(4));
        }
        kvTest::selectPane(*window, QCoreApplication::translate("archivePane", "Archive"));
        QArchiveViewWidget& browser = *window->archiveBrowser();
        ASSERT_TRUE(kvTest::processUntil([&] { return browser.infoPanel()->chart() != nullptr; }));
        // At the top left of the display, so that the grab sees the whole window.
        window->setGeometry(0, 0, 1280, 800);
        ASSERT_TRUE(kvTest::processUntil([&] {
            return window->windowHandle() && window->windowHandle()->geometry() == QRect(0, 0, 1280, 800);
        }));
        // The flights' station and operator are the test's data.
        kvTest::shootWindow(*window, "archiveBrowser", language.name, {"Test station", "op7"});
    }
}
