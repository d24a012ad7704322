// The seam between the main window and its panes: a pane builds its page and
// takes its part of a session's widget set with no window in sight, the set
// built without a window places nothing and leaves nothing behind, and the
// window's pane list is what its selector buttons, page stack and View menu
// show.
#include "mainWindowTestSupport.h"

#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "gui/mainWindow/mainWindowPanes.h"
#include "meteoSessions/MeteoSessionController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using sets_t = mainInterfaceMSessionLinkedWidgets;

// An application with sessions and no main window: the panes and the sets
// are built by the test alone.
class paneSeam : public kvTest::mainWindowTest {
protected:
    void openSessions(int64_t count) {
        configure([count](kvOptions::kvOptionsHolder& h) {
            windowed(h);
            h.setLLong("app.meteosessions", count);
        });
        makeApp();
        app_->run();
        for (size_t i = 0; i < app_->sessionsCount(); ++i)
            if (const auto session = app_->getSession(i))
                sets_.push_back(std::make_shared<sets_t>(session, 600));
    }
    // A pane's page, kept by the test as the window would keep it: past the sets.
    QWidget* keep(QWidget* page) {
        pages_.emplace_back(page);
        return page;
    }
    void TearDown() override {
        sets_.clear();
        pages_.clear();
        mainWindowTest::TearDown();
    }

    static bool anyMainWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<mainWindowWidget*>(widget))
                return true;
        return false;
    }

    std::vector<std::shared_ptr<sets_t>> sets_;
    std::vector<std::unique_ptr<QWidget>> pages_;
};

} // namespace

TEST_F(paneSeam, StackPanesTakeTheirPagesAndShowTheActiveSession) {
    openSessions(2);
    ASSERT_EQ(sets_.size(), 2u);
    int menuRebuilds = 0;
    telemetryPane telemetry;
    telegramsPane telegrams([&menuRebuilds] { ++menuRebuilds; });
    QWidget* telemetryPage = keep(telemetry.buildPage(nullptr));
    QWidget* telegramPage = keep(telegrams.buildPage(nullptr));
    EXPECT_EQ(telemetry.buildPage(nullptr), telemetryPage) << "one page per pane";
    // The Telegramms page of a set exists once a pane asked for it.
    EXPECT_EQ(sets_[0]->specialPointsPage(), nullptr);
    for (const auto& set : sets_) {
        telemetry.bindSession(set);
        telegrams.bindSession(set);
    }
    EXPECT_FALSE(anyMainWindow());

    // Each set: its telemetry page and the empty local-weather page.
    ASSERT_EQ(telemetry.stack()->count(), 4);
    ASSERT_EQ(telegrams.stack()->count(), 2);
    for (const auto& set : sets_) {
        EXPECT_EQ(set->telemetryOuterPage()->window(), telemetryPage);
        ASSERT_NE(set->specialPointsPage(), nullptr);
        EXPECT_EQ(set->specialPointsPage()->window(), telegramPage);
        EXPECT_TRUE(set->specialPointsPage()->isAncestorOf(set->specialPointsTabs()));
    }

    struct showCase {
        const char* name;
        size_t shown; // index into sets_; 2: none
    };
    for (const showCase& c : {showCase{"second", 1}, showCase{"first", 0}, showCase{"none", 2}}) {
        SCOPED_TRACE(c.name);
        const auto session = c.shown < sets_.size() ? sets_[c.shown]->getSession() : nullptr;
        telemetry.showSession(session);
        telegrams.showSession(session);
        for (size_t i = 0; i < sets_.size(); ++i) {
            EXPECT_EQ(sets_[i]->telemetryOuterPage()->isHidden(), i != c.shown) << i;
            EXPECT_EQ(sets_[i]->specialPointsPage()->isHidden(), i != c.shown) << i;
        }
        if (c.shown < sets_.size()) {
            EXPECT_EQ(telemetry.stack()->currentWidget(), sets_[c.shown]->telemetryOuterPage());
            EXPECT_EQ(telegrams.stack()->currentWidget(), sets_[c.shown]->specialPointsPage());
        }
    }

    // The View menu follows the special-point tabs and the pane's selection:
    // through the callback it was given, never through a window.
    sets_[1]->specialPointsTabs()->setCurrentIndex(1);
    EXPECT_EQ(menuRebuilds, 1);
    telegrams.selected();
    EXPECT_EQ(menuRebuilds, 1) << "queued: the choice may come from that menu";
    QCoreApplication::processEvents();
    EXPECT_EQ(menuRebuilds, 2);

    // The sets go first, as in the window: the pages stay with the panes.
    QPointer<QWidget> page = sets_[0]->telemetryOuterPage();
    sets_.clear();
    EXPECT_FALSE(page.isNull());
}

TEST_F(paneSeam, PreparingPaneHoldsEveryColumnSideBySide) {
    openSessions(2);
    preparingPane preparing;
    keep(preparing.buildPage(nullptr));
    for (const auto& set : sets_)
        preparing.bindSession(set);
    ASSERT_NE(preparing.layout(), nullptr);
    EXPECT_EQ(preparing.layout()->indexOf(sets_[0]->preparationWidget()), 0);
    EXPECT_EQ(preparing.layout()->indexOf(sets_[1]->preparationWidget()), 1);
    // Showing a session leaves every column in place.
    preparing.showSession(sets_[1]->getSession());
    EXPECT_FALSE(sets_[0]->preparationWidget()->isHidden());
    EXPECT_FALSE(anyMainWindow());
}

// A set no pane took deletes its pages; one a pane took leaves them to the pane.
TEST_F(paneSeam, SetWithoutPanesLeavesNoPageBehind) {
    openSessions(1);
    ASSERT_EQ(sets_.size(), 1u);
    sets_t& set = *sets_.front();
    EXPECT_EQ(set.flyPage(), nullptr) << "the Fly page is built only for its pane";
    EXPECT_EQ(set.specialPointsPage(), nullptr);
    const std::vector<QPointer<QWidget>> pages = {set.summaryWidget(), set.preparationWidget(),
                                                  set.telemetryOuterPage(), set.localWeatherOuterPage(),
                                                  set.buildSpecialPointsPage()};
    for (const auto& page : pages) {
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page->parent(), nullptr);
    }
    sets_.clear();
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i].isNull()) << i;
}

using kvTest::mainWindowTest;

TEST_F(mainWindowTest, PaneListDrivesButtonsStackAndViewMenu) {
    configure([](kvOptions::kvOptionsHolder& h) {
        windowed(h);
        h.setLLong("app.meteosessions", 2);
    });
    auto& window = open();
    const auto& panes = window.panes();
    ASSERT_EQ(panes.size(), 6u);
    auto* stack = qobject_cast<QStackedWidget*>(panes.front().pane->parentWidget());
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->count(), static_cast<int>(panes.size()));
    const auto viewEntries = kvTest::section(kvTest::openMenu(window.viewMenu()), "Pane selector");
    ASSERT_EQ(viewEntries.size(), panes.size());
    for (size_t i = 0; i < panes.size(); ++i) {
        SCOPED_TRACE(panes[i].title.toStdString());
        ASSERT_TRUE(panes[i].content);
        EXPECT_EQ(panes[i].content->page(), panes[i].pane);
        EXPECT_EQ(stack->widget(static_cast<int>(i)), panes[i].pane);
        EXPECT_EQ(panes[i].content->title(), panes[i].title);
        EXPECT_EQ(panes[i].button->text(), panes[i].title);
        EXPECT_EQ(viewEntries[i]->text(), panes[i].title);
    }
    // Every session's set was handed to every pane: the window's own view of
    // the panes finds the active set's pages where the panes put them.
    const auto& active = *window.activeWidgets();
    EXPECT_EQ(window.telemetryStack()->currentWidget(), active.telemetryOuterPage());
    EXPECT_EQ(window.telegramStack()->currentWidget(), active.specialPointsPage());
    EXPECT_EQ(active.summaryWidget()->window(), &window);
    EXPECT_EQ(active.preparationWidget()->window(), &window);
}
