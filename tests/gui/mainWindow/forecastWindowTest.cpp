// A forecast's notification opens the forecast window over the main window:
// the operator's "Show" travels as an application event to the window's
// event receiver, which opens one window and reuses it until a click closes it.
#include "application/appEvents.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/weatherForecast.h"
#include "gui/guiUtils/qNotifyWidget.h"
#include "gui/widgets/guiWidgets/weatherForecastWindow.h"
#include "mainWindowTestSupport.h"
#include "utilities/timeUtils.h"

#include <QPointer>
#include <QtTest/QTest>

namespace {

using kvTest::mainWindowTest;

std::shared_ptr<notifications::notificationElement> forecastNotification(kvApp::kvApplication& app) {
    notifications::notifications& centre = *app.getNotifications();
    for (size_t i = 0; i < centre.count(); ++i)
        if (auto element = centre.getElement(i).lock();
            element && element->getContext() == "weather::weatherForecast")
            return element;
    return nullptr;
}

} // namespace

TEST_F(mainWindowTest, AForecastsShowOpensTheForecastWindow) {
    configure(windowed);
    auto& window = open();
    window.resize(1200, 800);
    weather::geoPointData_t point;
    point.uid = point.name = "Lake Town";
    point.timezone = 0;
    weather::weatherRec_t current;
    const double monday = kvUtils::dateToTime(2024, 1, 1);
    current.time = static_cast<uint64_t>(monday + 12 * 3600);
    current.temp = 2.5;
    std::vector<weather::weatherRec_t> steps;
    for (int h : {0, 9, 15, 24, 33, 39}) {
        weather::weatherRec_t step = current;
        step.time = static_cast<uint64_t>(monday + h * 3600);
        steps.push_back(step);
    }
    app_->getWeatherForecast()->receivedForecast(point, current, steps.data(), steps.size(), {});

    // The operator points at the card and presses its "Show".
    std::shared_ptr<notifications::notificationElement> element;
    notifyPopup_t* popup = nullptr;
    QNotifyWidget* notify = window.notifyWidget();
    ASSERT_TRUE(kvTest::processUntil([&] {
        element = forecastNotification(*app_);
        popup = element ? QNotifyWidget::popupOf(*element) : nullptr;
        return popup && popup->painted && popup->height > 0;
    }));
    ASSERT_TRUE(kvTest::processUntil([&] {
        QTest::mouseMove(notify, QPoint(20, static_cast<int>(popup->top + popup->height / 2)));
        return !popup->buttons.empty() && popup->buttons[0].laidOut && popup->buttonsShown;
    }));
    ASSERT_EQ(popup->buttons[0].captionText, "Show");
    EXPECT_EQ(window.forecastWindow(), nullptr);
    const QRectF show = popup->buttons[0].rect;
    const double xScale = double(notify->width()) / notify->image().width();
    const double yScale = double(notify->height()) / notify->image().height();
    QTest::mouseClick(notify, Qt::LeftButton, {},
                      QPointF(show.center().x() * xScale, show.center().y() * yScale).toPoint());
    ASSERT_TRUE(kvTest::processUntil(
        [&] { return window.forecastWindow() && window.forecastWindow()->isVisible(); }));
    QPointer<weatherForecastWindow> first = window.forecastWindow();
    EXPECT_EQ(first->parentWidget(), &window);
    EXPECT_EQ(first->geoUid(), "Lake Town");
    EXPECT_EQ(first->geometry(), QRect((window.width() - 770) / 2, (window.height() - 480) / 2, 770, 480));
    EXPECT_EQ(first->days().size(), 2u);

    // A second "Show" reuses the open window.
    const uint64_t delivered = app_->deliveredEventsCount();
    app_->postEvent(
        new events::weatherForecastAction("Lake Town", events::weatherForecastAction::showForecast));
    ASSERT_TRUE(kvTest::processUntil([&] { return app_->deliveredEventsCount() > delivered; }));
    EXPECT_EQ(window.forecastWindow(), first.data());

    // A click closes it and the window forgets it; the next "Show" makes a new one.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(385, 240));
    EXPECT_EQ(window.forecastWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    app_->postEvent(
        new events::weatherForecastAction("Lake Town", events::weatherForecastAction::showForecast));
    ASSERT_TRUE(kvTest::processUntil(
        [&] { return window.forecastWindow() && window.forecastWindow()->isVisible(); }));
}
