// The locator service window over the live loopback locator, looked at on a
// screen in both languages: every page (the Control page with the ESA and
// position control, the step and stop buttons, the coordinates with the sun
// position and the phase bars), at the window's opening size, and the
// Control page at its minimum size, with no text cut.
#include "serviceWindowSupport.h"

#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/wholeTexts.h"

#include <QLineEdit>

namespace {

class serviceWindowScreenshot : public serviceTest::serviceWindowTest {};

} // namespace

TEST_F(serviceWindowScreenshot, EveryPageInBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    startWindow();
    session->getOptions()->setDouble(locatorServiceWindow::latitudeKey, 55.75, false);
    session->getOptions()->setDouble(locatorServiceWindow::longitudeKey, 37.62, false);
    clockUtc = kvUtils::dateToTime(2024, 6, 21) + 9 * 3600;
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        // The window made in this language.
        delete window.data();
        openWindow();
        ASSERT_TRUE(served([&] {
            window->refresh();
            return window->geoAzimuthEdit()->text() == "121.00" && window->sunAzimuthEdit()->text() != "";
        }));
        EXPECT_FALSE(window->windowTitle().isEmpty());
        const QString suffix = QString("-") + language.name;
        const struct {
            const char* name;
            QWidget* page;
        } pages[] = {{"control", window->controlPage()},
                     {"search", window->searchPage()},
                     {"parameters", window->parametersPage()},
                     {"sun", window->sunPage()},
                     {"options", window->optionsPage()}};
        for (const auto& page : pages) {
            SCOPED_TRACE(page.name);
            if (!page.page)
                continue; // the locator gave no parameter tree
            showPage(page.page);
            if (page.page == window->parametersPage())
                window->parametersTree()->expandAll();
            EXPECT_TRUE(
                kvTest::checkScreenshot(*window, QString("locatorServiceWindow_") + page.name + suffix, 8));
            const auto cut = kvTest::cutTexts(*window);
            EXPECT_TRUE(cut.empty()) << kvTest::joinedLines(cut);
        }
        showPage(window->controlPage());
        window->resize(window->minimumSize().expandedTo(window->minimumSizeHint()));
        EXPECT_TRUE(kvTest::checkScreenshot(*window, "locatorServiceWindow_control-min" + suffix, 8));
        const auto cut = kvTest::cutTexts(*window);
        EXPECT_TRUE(cut.empty()) << "at the minimum size:\n" << kvTest::joinedLines(cut);
    }
}
