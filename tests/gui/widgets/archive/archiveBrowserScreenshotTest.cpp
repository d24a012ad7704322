// The Archive page with three archived flights and a damaged file, the May
// 2024 records current with their details and chart, in both languages;
// saved as PNGs for a person to look at.
#include "archiveBrowserTestSupport.h"

#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/wholeTexts.h"

#include <QCoreApplication>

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
        EXPECT_TRUE(kvTest::checkScreenshot(*window, QString("archiveBrowser-") + language.name, 8));
        const auto cut = kvTest::cutTexts(browser);
        EXPECT_TRUE(cut.empty()) << kvTest::joinedLines(cut);
    }
}
