// The main window's build over a real application: panes by the options,
// the View menu's entries and keys, the active session and the title, and
// the About page over the window.
#include "mainWindowTestSupport.h"

#include "application/notifications.h"
#include "gui/guiUtils/aboutWidget.h"
#include "gui/guiUtils/qNotifyWidget.h"
#include "meteoSessions/MeteoSessionController.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QWidgetAction>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvTest::mainWindowTest;

QStringList paneTitles(const mainWindowWidget& window) {
    QStringList titles;
    for (const auto& pane : window.panes())
        titles << pane.title;
    return titles;
}

// The View menu as the operator opens it.
QMenu& openViewMenu(mainWindowWidget& window) {
    return kvTest::openMenu(window.viewMenu());
}

using kvTest::entryNamed;
using kvTest::section;

void setSessionCount(kvOptions::kvOptionsHolder& holder, int64_t count) {
    holder.setLLong("app.meteosessions", count);
}

} // namespace

TEST_F(mainWindowTest, PanesFollowTheOptions) {
    struct paneCase {
        const char* name;
        bool telegrams;
        bool baseStation;
        bool fly;
        QStringList panes;
    };
    const paneCase cases[] = {
        {"defaults", true, true, false, {"Preparing", "Telegramms", "Telemetry", "BS status", "Options", "Archive"}},
        {"no telegrams", false, true, false, {"Preparing", "Telemetry", "BS status", "Options", "Archive"}},
        {"no base station", true, false, false, {"Preparing", "Telegramms", "Telemetry", "Options", "Archive"}},
        {"fly page without hardware", false, false, true, {"Preparing", "Telemetry", "Options", "Archive"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& window = reopen([&](kvOptions::kvOptionsHolder& h) {
            windowed(h);
            h.setBool("app.gui.addTlgPage", c.telegrams, false);
            h.setBool("app.gui.addBSStatPage", c.baseStation, false);
            h.setBool("app.gui.addFlyPage", c.fly, false);
        });
        EXPECT_EQ(paneTitles(window), c.panes);

        // The View menu numbers them in creation order.
        QMenu& menu = openViewMenu(window);
        const auto entries = section(menu, "Pane selector");
        ASSERT_EQ(entries.size(), static_cast<size_t>(c.panes.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i]->text(), c.panes[static_cast<int>(i)]);
            EXPECT_EQ(entries[i]->shortcut(), QKeySequence(QString("F%1").arg(i + 1)));
        }

        // The first pane is the active one.
        for (size_t i = 0; i < window.panes().size(); ++i)
            EXPECT_EQ(window.panes()[i].button->isChecked(), i == 0);
    }
}

TEST_F(mainWindowTest, ChoosingAPaneChecksOnlyItsButton) {
    configure(windowed);
    auto& window = open();
    ASSERT_EQ(window.panes().size(), 6u);
    QMenu& menu = openViewMenu(window);
    const auto entries = section(menu, "Pane selector");
    for (size_t chosen : {2u, 3u, 4u, 0u}) {
        entries[chosen]->trigger();
        for (size_t i = 0; i < window.panes().size(); ++i) {
            const auto& pane = window.panes()[i];
            EXPECT_EQ(pane.button->isChecked(), i == chosen) << chosen << " " << i;
            EXPECT_EQ(pane.active, i == chosen);
            EXPECT_EQ(pane.pane->isVisible(), i == chosen);
        }
        auto* stack = qobject_cast<QStackedWidget*>(window.panes()[chosen].pane->parentWidget());
        ASSERT_TRUE(stack);
        EXPECT_EQ(stack->currentWidget(), window.panes()[chosen].pane);
    }

    // A click on a pane button does the same.
    QTest::mouseClick(window.panes()[1].button, Qt::LeftButton);
    EXPECT_TRUE(window.panes()[1].active);
    EXPECT_FALSE(window.panes()[0].active);
}

TEST_F(mainWindowTest, ViewMenuOffersMonitorsModeAndDesigns) {
    configure(windowed);
    auto& window = open();
    QMenu& menu = openViewMenu(window);
    ASSERT_FALSE(menu.actions().isEmpty());
    auto* first = qobject_cast<QWidgetAction*>(menu.actions().front());
    ASSERT_TRUE(first);
    EXPECT_EQ(qobject_cast<QLabel*>(first->defaultWidget())->text(), "User interface");
    EXPECT_FALSE(first->isSeparator()) << "the first section has nothing to separate";

    QAction* monitors = entryNamed(menu, "Fullscreen on monitor");
    ASSERT_TRUE(monitors && monitors->menu());
    ASSERT_EQ(monitors->menu()->actions().size(), QGuiApplication::screens().size());
    EXPECT_TRUE(monitors->menu()->actions().front()->text().startsWith("Monitor #1: "));

    QAction* mode = entryNamed(menu, "Windowed/fullscreen mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->shortcut(), QKeySequence("F11"));

    QAction* designs = entryNamed(menu, "Design theme");
    ASSERT_TRUE(designs && designs->menu());
    QStringList names;
    for (QAction* design : designs->menu()->actions())
        names << design->text();
    EXPECT_EQ(names, QStringList({"Light theme", "Dark theme"}));

    // One session: no session section.
    EXPECT_TRUE(section(menu, "Active session").empty());
    EXPECT_EQ(entryNamed(menu, "Active session"), nullptr);
}

TEST_F(mainWindowTest, ThreeSessionsAndTheirKeys) {
    configure([](kvOptions::kvOptionsHolder& h) {
        windowed(h);
        setSessionCount(h, 3);
    });
    auto& window = open();
    ASSERT_EQ(app_->sessionsCount(), 3u);
    EXPECT_EQ(window.activeSession(), app_->getSession(0));

    QMenu& menu = openViewMenu(window);
    const auto entries = section(menu, "Active session");
    ASSERT_EQ(entries.size(), 3u);
    // F10 and F11 belong to the menu's own entries: those sessions get no key.
    EXPECT_EQ(entries[0]->shortcut(), QKeySequence("F9"));
    EXPECT_TRUE(entries[1]->shortcut().isEmpty());
    EXPECT_TRUE(entries[2]->shortcut().isEmpty());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]->text().toStdString(), app_->getSession(i)->getTitle());
        EXPECT_EQ(entries[i]->icon().isNull(), i != 0) << "the active session is marked";
    }

    entries[2]->trigger();
    EXPECT_EQ(window.activeSession(), app_->getSession(2));
    const auto after = section(openViewMenu(window), "Active session");
    EXPECT_FALSE(after[2]->icon().isNull());
    EXPECT_TRUE(after[0]->icon().isNull());
}

TEST_F(mainWindowTest, TheFirstLiveSessionIsActiveAndDisabledOnesAreListed) {
    configure([](kvOptions::kvOptionsHolder& h) {
        windowed(h);
        setSessionCount(h, 2);
    });
    auto& window = open({"--disable-ms", "msess0"});
    ASSERT_TRUE(app_->getSession(0)->isTerminated());
    EXPECT_EQ(window.activeSession(), app_->getSession(1));
    EXPECT_EQ(section(openViewMenu(window), "Active session").size(), 2u);
}

TEST_F(mainWindowTest, TitleFollowsTheCaptionTemplateAndTheMode) {
    configure([](kvOptions::kvOptionsHolder& h) {
        windowed(h);
        h.setString("app.gui.caption", "%Software.Name% station", false);
    });
    auto& window = open();
    EXPECT_EQ(window.windowTitle(), "Kestrovin station");
    EXPECT_EQ(window.titleLabel()->text(), "Kestrovin station");
    EXPECT_FALSE(window.titleLabel()->isVisible()) << "a windowed window has the title in its frame";
    EXPECT_FALSE(window.windowIcon().isNull());

    app_->getOptions()->setBool(window.windowedKey(), false, false);
    window.showWindow(true);
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_TRUE(window.titleLabel()->isVisible());
}

TEST_F(mainWindowTest, AboutPageLiesOverTheWindowUntilClicked) {
    configure(windowed);
    auto& window = open();
    ASSERT_EQ(window.size(), QSize(1000, 700));
    window.showAboutApp(true);
    QPointer<aboutWidget> page = window.about();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), QRect(200, 150, 600, 400));
    window.showAboutApp(true);
    EXPECT_EQ(window.about(), page.data()) << "kept while it exists";

    // A later child of the window does not cover the page.
    auto* later = new QLabel("later", &window);
    later->show();
    const QObjectList& children = window.children();
    QWidget* top = nullptr;
    for (QObject* child : children)
        if (auto* widget = qobject_cast<QWidget*>(child))
            top = widget;
    EXPECT_EQ(top, page.data());

    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(window.about(), nullptr) << "the page cleared the window's pointer";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
    window.showAboutApp(true);
    EXPECT_NE(window.about(), nullptr) << "a fresh page";
}

TEST_F(mainWindowTest, NotificationsStandInTheRightColumn) {
    configure(windowed);
    auto& window = open();
    QNotifyWidget* notify = window.notifyWidget();
    ASSERT_TRUE(notify);
    EXPECT_TRUE(notify->isVisible());
    EXPECT_EQ(notify->parentWidget(), window.panes().front().button->parentWidget());
    auto* element = app_->getNotifications()->create();
    element->setTitle("Station").setText("Telemetry lost").setVisible(true, false);
    EXPECT_TRUE(kvTest::processUntil([&] { return QNotifyWidget::popupOf(*element) != nullptr; }));
}

// Minimised from the window: shows in the first ticks are refused; a later
// restore from the window system places a full-screen window again.
TEST_F(mainWindowTest, ARestoreAfterMinimisingPlacesTheWindowAgain) {
    auto& window = open();
    ASSERT_TRUE(kvTest::processUntil([&] { return window.isFullScreen(); }));
    window.mainIconClickmiaMinimizeWindow(true);
    EXPECT_TRUE(window.isMinimized());
    window.showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isMinimized()) << "a show within the first ticks is refused";
    for (int i = 0; i < 3; ++i)
        window.quadSecondTimer();

    window.showNormal();
    EXPECT_TRUE(kvTest::processUntil([&] {
        window.quadSecondTimer();
        return window.isFullScreen() && window.geometry() == window.windowHandle()->screen()->geometry();
    }));
    EXPECT_FALSE(window.isMinimized());
}

// The window's benchmark reads how long the ticks took: the timer's ticks
// count as well as direct calls, and the longest bounds the mean.
TEST_F(mainWindowTest, TicksAreCountedWithTheirLongest) {
    auto& window = open();
    const uint64_t before = window.tickTimes().count;
    EXPECT_GE(before, 1u) << "the first tick runs as the window is built";
    window.quadSecondTimer();
    EXPECT_EQ(window.tickTimes().count, before + 1);
    EXPECT_TRUE(kvTest::processUntil([&] { return window.tickTimes().count >= before + 3; }));
    const auto& ticks = window.tickTimes();
    EXPECT_GE(ticks.total.count(), ticks.longest.count());
    EXPECT_LE(ticks.total.count(), ticks.longest.count() * static_cast<int64_t>(ticks.count));
}
