// The main window's notification panel on a station's display (1600 x
// 1000), in either language: the start notice there when the window opens
// shows its title, its countdown and close mark and its text whole, as the
// panel paints them, at the window's first paint and at its least size.
// Shot at both (walk-notify-<language>, walk-notify-least-<language>).
#include "mainWindowTestSupport.h"

#include "application/notifications.h"
#include "gui/guiUtils/qNotifyWidget.h"
#include "support/paintedNotices.h"
#include "support/screenshotCheck.h"
#include "support/wholeTexts.h"
#include "support/windowSizes.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class notifyPanelWalk : public kvTest::mainWindowTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(notifyPanelWalk, TheStartNoticeIsWholeAtTheOpeningAndLeastSizeScreenshot) {
    const std::string language = GetParam();
    auto& window = openIn(GetParam(), windowed);
    // The start notice kept through the walk (it goes after a few seconds),
    // its countdown of two digits still shown.
    auto* centre = app_->getNotifications();
    size_t notices = 0;
    for (size_t i = 0; i < centre->count(); ++i)
        if (const auto element = centre->getElement(i).lock()) {
            element->setTimeout(60.0);
            ++notices;
        }
    ASSERT_GT(notices, 0u) << "the start notice";
    window.setGeometry(0, 0, 1600, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QNotifyWidget& panel = *window.notifyWidget();

    std::vector<std::string> faults;
    const auto look = [&](const std::string& shot) {
        const std::string where =
            shot + " at " + std::to_string(window.width()) + "x" + std::to_string(window.height()) + ": ";
        for (const std::string& line : kvTest::cutNotices(panel, *centre))
            faults.push_back(where + line);
        if (QGuiApplication::platformName() != "offscreen") {
            EXPECT_TRUE(kvTest::checkScreenshot(window, QString::fromStdString(shot + "-" + language)));
        }
    };
    // As the operator first sees it: the panel's first paints, a tick or two of its own since.
    look("walk-notify");
    kvTest::resizeToLeast(window);
    look("walk-notify-least");
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << kvTest::joinedLines(faults);
}

INSTANTIATE_TEST_SUITE_P(languages, notifyPanelWalk, ::testing::Values("en", "ru"));
