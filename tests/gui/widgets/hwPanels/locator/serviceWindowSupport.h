#pragma once
// The locator service window over the tracking locator device connected to
// the loopback locator peer, for the session linked to the device's set, as
// the main window's Hardware menu opens it; a clock the test sets, and the
// files the window would open recorded instead of opened.
#include "hwLocatorTesseline/locatorDeviceSupport.h"

#include "gui/widgets/hwPanels/locator/locatorServiceWindow.h"
#include "meteoSessions/MeteoSessionController.h"
#include "utilities/timeUtils.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTabWidget>

#include <string>
#include <vector>

namespace serviceTest {

class serviceWindowTest : public locatorTest::locatorDeviceTest {
protected:
    // The application options are stored before the application starts.
    void startWindow(bool waitOnline = true) {
        start(true, true);
        session = app_->getSession(0);
        ASSERT_TRUE(session);
        ASSERT_EQ(session->getLocator().lock(), device);
        if (waitOnline) {
            ASSERT_TRUE(online());
        }
        openWindow();
    }
    void openWindow() {
        window = new locatorServiceWindow(session, device, nullptr);
        window->setClock([this] { return clockUtc; });
        window->setFileOpener([this](const std::string& name) { opened.push_back(name); });
        window->show();
    }
    void showPage(QWidget* page) {
        window->tabs()->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }
    // Serves the window's timers while waiting.
    template <class F> bool served(F&& check, int seconds = 30) {
        return kvTest::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return check();
            },
            seconds);
    }
    int writesOf(const std::string& name) {
        int count = 0;
        for (const auto& w : peer.writes())
            count += w.name == name;
        return count;
    }
    void TearDown() override {
        delete window.data();
        session.reset();
        locatorTest::locatorDeviceTest::TearDown();
    }

    // 2003-10-17 19:30:30.25 UTC.
    double clockUtc = kvUtils::dateToTime(2003, 10, 17) + 19 * 3600 + 30 * 60 + 30.25;
    std::vector<std::string> opened;
    std::shared_ptr<meteoSession::MeteoSessionController> session;
    QPointer<locatorServiceWindow> window;
};

} // namespace serviceTest
