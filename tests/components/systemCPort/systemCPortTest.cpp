#include "components/systemCPort/systemCPort.h"
#include "components/componentsTestSupport.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/ptyPair.h"

#include <gtest/gtest.h>

namespace {

class systemCPortTest : public kvTest::componentsAppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.ok());
        makeApp();
        port = std::make_shared<comps::systemCPort>(*app_);
        ASSERT_TRUE(port->setUidLoadConfig("P1"));
    }
    void TearDown() override {
        port.reset();
        componentsAppTest::TearDown();
    }

    // The operator picks another device in the component's options.
    void chooseDevice(const std::string& devicePath) {
        auto set = port->getConfigDescriptors();
        ASSERT_TRUE(set);
        auto path = set->findByShortKey("path");
        ASSERT_TRUE(path);
        set->setValueFromText(path, devicePath);
    }

    kvTest::ptyPair device;
    std::shared_ptr<comps::systemCPort> port;
    const dt::trString station{"Local weather station", "comps::weatherStationKMMIK"};
};

TEST_F(systemCPortTest, AcquireOpensTheChosenDevice) {
    dt::trString error;
    // The default "-" names no device: the reason is in the log.
    EXPECT_FALSE(port->acquire(station, &error));
    EXPECT_EQ(error, dt::trString("", "comps::systemCPort"));
    port->getOptions()->setString("path", "", false);
    EXPECT_FALSE(port->acquire(station, &error));
    EXPECT_EQ(error, dt::trString("Empty system device path", "comps::systemCPort"));

    port->getOptions()->setString("path", device.slavePath(), false);
    auto handle = port->acquire(station, &error);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(port->isOpen());
    EXPECT_FALSE(port->acquire(dt::trString("Controller API"), &error));
    EXPECT_EQ(error, station);
    handle.reset();
    EXPECT_FALSE(port->isOpen());
    EXPECT_TRUE(port->acquire(station, nullptr));
}

TEST_F(systemCPortTest, ChoosingAnotherDeviceClosesThePort) {
    port->getOptions()->setString("path", device.slavePath(), false);
    auto handle = port->acquire(station, nullptr);
    ASSERT_TRUE(handle);
    kvTest::ptyPair other;
    ASSERT_TRUE(other.ok());
    chooseDevice(other.slavePath());
    EXPECT_FALSE(handle->isOpen());
    handle.reset();
    handle = port->acquire(station, nullptr);
    ASSERT_TRUE(handle);
    const uint8_t byte = 0x5A;
    EXPECT_EQ(port->write(&byte, 1), 1u);
    EXPECT_EQ(other.receive(1), std::vector<uint8_t>{0x5A});
    EXPECT_EQ(port->title(), dt::trString("System serial port", "comps::systemCPort"));
}

// The device changes while a station holds the port, another holder takes it
// before the station drops its handle: dropping it leaves the new holder open.
TEST_F(systemCPortTest, ChoosingAnotherDeviceLeavesTheNextHolderAlone) {
    port->getOptions()->setString("path", device.slavePath(), false);
    auto old = port->acquire(station, nullptr);
    ASSERT_TRUE(old);
    kvTest::ptyPair other;
    ASSERT_TRUE(other.ok());
    chooseDevice(other.slavePath());
    auto holder = port->acquire(dt::trString("Controller API"), nullptr);
    ASSERT_TRUE(holder);
    old.reset();
    EXPECT_TRUE(holder->isOpen());
    EXPECT_TRUE(port->isOpen());
    const uint8_t byte = 0xA5;
    EXPECT_EQ(port->write(&byte, 1), 1u);
    EXPECT_EQ(other.receive(1), std::vector<uint8_t>{0xA5});
}

TEST_F(systemCPortTest, HolderOutlivingTheComponentReachesNothing) {
    port->getOptions()->setString("path", device.slavePath(), false);
    auto handle = port->acquire(station, nullptr);
    ASSERT_TRUE(handle);
    port.reset();
    EXPECT_FALSE(handle->isOpen());
}

} // namespace
