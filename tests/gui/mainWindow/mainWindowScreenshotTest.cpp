// The main window on a display, windowed at 1000 x 700 with two
// notifications, in both designs, and with the About page over it; saved as
// screenshots for a person to look at (build/test-artefacts/).
#include "mainWindowTestSupport.h"

#include "application/notifications.h"
#include "gui/guiUtils/aboutWidget.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/qNotifyWidget.h"
#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "support/guiTestApp.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/wholeTexts.h"

#include <QMenu>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class mainWindowScreenshot : public kvTest::mainWindowTest {
protected:
    void TearDown() override {
        mainWindowTest::TearDown();
        // Back to the design of the test process.
        DesignConfig::instance().loadFromOptions(&kvTest::guiApplication());
    }

    // The window with an information and a question with a countdown.
    mainWindowWidget& openWithNotifications() {
        configure(windowed);
        auto& window = open();
        auto* centre = app_->getNotifications();
        while (centre->count() > 0)
            centre->remove(centre->getElement(0));
        auto* info = centre->create();
        info->setTitle("Sounding").setText("Sonde 7421063 prepared, waiting for the launch").setKind({0, 6});
        info->setSticky(true).setVisible(true, false);
        auto actions = std::make_shared<notifications::notifiActions>();
        for (const char* caption : {"Send", "Cancel"}) {
            notifications::notifiAction_t action;
            action.caption = dt::trString(caption);
            action.timeout = 30;
            actions->push_back(action);
        }
        auto* question = centre->create();
        question->setTitle("Report").setText("Send the TEMP report to the hydromet centre?").setKind({0, 5});
        question->setActions(actions, false).setVisible(true, false);
        EXPECT_TRUE(kvTest::processUntil([&] {
            auto* p = QNotifyWidget::popupOf(*question);
            return p && p->contentHeight > 0 && p->height == p->targetHeight && p->top == p->targetTop;
        }));
        return window;
    }
};

} // namespace

TEST_F(mainWindowScreenshot, WindowedWithNotificationsScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    const struct {
        int design;
        const char* name;
    } designs[] = {{DesignConfig::designLightIndex, "mainWindow_light"},
                   {DesignConfig::designDarkIndex, "mainWindow_dark"}};
    for (const auto& d : designs) {
        SCOPED_TRACE(d.name);
        controller_.reset();
        app_.reset();
        DesignConfig::instance().setDesign(d.design);
        auto& window = openWithNotifications();
        EXPECT_EQ(window.size(), QSize(1000, 700));
        EXPECT_TRUE(kvTest::checkScreenshot(window, d.name, 8));
    }
}

TEST_F(mainWindowScreenshot, AboutPageScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    DesignConfig::instance().setDesign(DesignConfig::designDarkIndex);
    auto& window = openWithNotifications();
    window.showAboutApp(true);
    EXPECT_TRUE(kvTest::checkScreenshot(window, "mainWindow_about", 8));
}

// The About page in either language, its texts whole.
TEST_F(mainWindowScreenshot, AboutPageInBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        auto& window = openIn(language.name, windowed);
        window.showAboutApp(true);
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("mainWindow_about-") + language.name, 8));
        ASSERT_NE(window.about(), nullptr);
        const auto cut = kvTest::cutTexts(*window.about());
        EXPECT_TRUE(cut.empty()) << kvTest::joinedLines(cut);
    }
}

TEST_F(mainWindowScreenshot, ViewMenuScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    DesignConfig::instance().setDesign(DesignConfig::designDarkIndex);
    configure([](kvOptions::kvOptionsHolder& h) {
        windowed(h);
        h.setLLong("app.meteosessions", 3);
    });
    auto& window = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    QMenu* menu = window.viewMenu();
    menu->popup(window.mapToGlobal(QPoint(40, 26)));
    EXPECT_TRUE(kvTest::checkScreenshot(*menu, "mainWindow_viewMenu", 5));
    menu->hide();
}

// The window and its option tree in either language, at 1280 x 800 and at the
// window's minimum size: no text of the other language, none cut.
TEST_F(mainWindowScreenshot, BothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        auto& window = openIn(language.name, windowed);
        // The whole display: opened centred at 1000 x 700, a window grown
        // where it stands runs past the display's right edge and the grab
        // shows that part black.
        window.setGeometry(0, 0, 1280, 800);
        ASSERT_TRUE(kvTest::processUntil([&] {
            return window.windowHandle() && window.windowHandle()->geometry() == QRect(0, 0, 1280, 800);
        }));
        const QString suffix = QString("-") + language.name;
        // The start notice kept (it goes after a few seconds) and its card
        // grown to its place, as tall as its texts.
        auto* centre = app_->getNotifications();
        for (size_t i = 0; i < centre->count(); ++i)
            if (const auto element = centre->getElement(i).lock())
                element->setTimeout(0.0);
        ASSERT_TRUE(kvTest::processUntil([&] {
            for (size_t i = 0; i < centre->count(); ++i) {
                const auto element = centre->getElement(i).lock();
                const notifyPopup_t* card = element ? QNotifyWidget::popupOf(*element) : nullptr;
                // Settled as the widget settles them: to within a fraction of a pixel.
                const auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
                if (card && (card->contentHeight <= 0 || !near(card->height, card->targetHeight) ||
                             !near(card->width, card->targetWidth) || !near(card->top, card->targetTop)))
                    return false;
            }
            return true;
        }));
        int cards = 0;
        for (size_t i = 0; i < centre->count(); ++i)
            if (const auto element = centre->getElement(i).lock())
                if (const notifyPopup_t* card = QNotifyWidget::popupOf(*element); card && card->height > 0) {
                    ++cards;
                    EXPECT_LE(card->contentHeight, card->height) << card->bodyText.toStdString();
                }
        EXPECT_GT(cards, 0) << "the start notice shows";
        EXPECT_TRUE(kvTest::checkScreenshot(window, "mainWindow" + suffix, 8));
        kvTest::selectPane(window, QCoreApplication::translate("optionsPane", "Options"));
        window.options()->tree()->expandAll();
        EXPECT_TRUE(kvTest::checkScreenshot(window, "mainWindow_options" + suffix, 8));
        QWidget& pane = *window.options()->page();
        EXPECT_TRUE(kvTest::cutTreeItems(pane).empty()) << kvTest::joinedLines(kvTest::cutTreeItems(pane));
        window.resize(window.minimumSize());
        EXPECT_TRUE(kvTest::checkScreenshot(window, "mainWindow_options_min" + suffix, 8));
        EXPECT_TRUE(kvTest::cutTreeItems(pane).empty()) << "at the minimum size:\n"
                                                        << kvTest::joinedLines(kvTest::cutTreeItems(pane));
        EXPECT_TRUE(kvTest::cutTexts(pane).empty()) << "at the minimum size:\n"
                                                    << kvTest::joinedLines(kvTest::cutTexts(pane));
    }
}
