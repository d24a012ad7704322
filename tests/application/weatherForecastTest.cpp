#include "application/appEvents.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "application/weatherForecast.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

class idleHost : public kvApp::taskControlHost {
public:
    bool isRunning() const override { return false; }
    std::string getAppId() const override { return "zmTestApp"; }
    void registerTaskThread(const dt::trString&, kvApp::taskElement*) override {}
    void unregisterTaskThread(kvApp::taskElement*) override {}
};

class weatherForecastTest : public ::testing::Test {
protected:
    ~weatherForecastTest() override {
        receiver.reset();
        tasks.waitFullStop();
        centre.reset();
    }

    void deliver(const std::string& uid, size_t steps) {
        weather::geoPointData_t place;
        place.uid = uid;
        place.name = uid;
        weather::weatherRec_t current;
        current.temp = 1;
        std::vector<weather::weatherRec_t> list(steps);
        receiver->receivedForecast(place, current, list.data(), list.size(), {});
    }

    idleHost host;
    kvApp::taskControl tasks{host};
    std::unique_ptr<notifications::notifications> centre = std::make_unique<notifications::notifications>(tasks);
    std::vector<std::pair<std::string, int32_t>> events;
    std::unique_ptr<weather::weatherForecast> receiver =
        std::make_unique<weather::weatherForecast>(centre.get(), [this](events::appEvent* event) {
            std::unique_ptr<events::appEvent> owned(event);
            auto* action = dynamic_cast<events::weatherForecastAction*>(event);
            ASSERT_TRUE(action);
            events.emplace_back(action->getUid(), action->getAction());
        });
};

TEST_F(weatherForecastTest, FirstDeliveryIsAnnouncedOnce) {
    deliver("Moscow", 3);
    deliver("Moscow", 1);
    EXPECT_EQ(events, (std::vector<std::pair<std::string, int32_t>>{{"Moscow", 1}}));
    ASSERT_EQ(centre->count(), 1u);
    std::vector<weather::weatherRec_t> steps;
    ASSERT_TRUE(receiver->getForecast("Moscow", nullptr, nullptr, &steps));
    EXPECT_EQ(steps.size(), 1u);

    auto element = centre->getElement(0).lock();
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->isSticky());
    EXPECT_EQ(element->getTitle(), dt::trString("Weather forecast", "weather::weatherForecast"));
    EXPECT_EQ(element->getTextArg(), "Moscow");
    auto actions = element->getActions();
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->size(), 2u);
    EXPECT_EQ((*actions)[0].caption.text, "Show");
    notifications::runAction((*actions)[0], *element);
    EXPECT_EQ(events.back(), (std::pair<std::string, int32_t>{"Moscow", 2}));
    EXPECT_FALSE(element->isDone());
    notifications::runAction((*actions)[1], *element);
    EXPECT_TRUE(element->isDone());
}

TEST_F(weatherForecastTest, PlacesAreKeptApart) {
    deliver("", 1);
    EXPECT_TRUE(events.empty());
    deliver("Oslo", 0);
    deliver("Bergen", 2);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(receiver->getForecast("Oslo", nullptr, nullptr, nullptr));
    EXPECT_FALSE(receiver->getForecast("Tromso", nullptr, nullptr, nullptr));
    weather::geoPointData_t place;
    weather::weatherRec_t current;
    std::vector<weather::weatherRec_t> steps(5);
    ASSERT_TRUE(receiver->getForecast("Oslo", &place, &current, &steps));
    EXPECT_EQ(place.name, "Oslo");
    EXPECT_EQ(current.temp, 1);
    EXPECT_TRUE(steps.empty());
}

} // namespace
