// The component base and the replay hook: defaults, the component's address,
// and its registration with a set that may be gone.
#include "hardware/hwComponents/hwComponentBase.h"
#include "hardware/hwTestSupport.h"
#include "hardware/simulating/componentInterface.h"

#include <gtest/gtest.h>

namespace {

class namedComponent : public hardware::hwComponentBase {
public:
    namedComponent(std::weak_ptr<hardware::zmBaseStationHardware> set, std::string name)
        : hardware::hwComponentBase(std::move(set), "id", "x"), name_(std::move(name)) {}
    std::string getName() const override { return name_; }

private:
    std::string name_;
};

class componentBaseTest : public kvTest::hardwareAppTest {
protected:
    std::shared_ptr<hardware::zmBaseStationHardware> makeSet(const std::string& uid) {
        auto set = std::make_shared<hardware::zmBaseStationHardware>(1, uid, app_->getOptions(), *app_,
                                                                 kvTest::makeNoDevices);
        set->configure(set);
        return set;
    }
};

} // namespace

TEST_F(componentBaseTest, BaseDefaults) {
    hardware::hwComponentBase component({}, "7", hardware::componentTypeFan);
    EXPECT_EQ(component.getDescription(), dt::trString("Hardware base class"));
    EXPECT_EQ(component.getClassName(), "hwComponentBase");
    EXPECT_EQ(component.getName(), "7");
    EXPECT_EQ(component.getTypeName(), "fan");
    EXPECT_EQ(component.getStatusValuesCount(), 0);
    hwStatusItem item;
    std::vector<hwStatusPoint> points;
    for (const int index : {0, 1, -1})
        EXPECT_FALSE(component.getStatusValue(item, points, 10, index));
    EXPECT_TRUE(points.empty());
    // Without a set there is nothing to reach.
    EXPECT_FALSE(component.getHardware());
    EXPECT_FALSE(component.getHardwareOptions());
    EXPECT_EQ(component.getPath(), "");
}

TEST_F(componentBaseTest, PlainReplayHook) {
    simulator::componentInterface hook("channel-0", "tunerChannel");
    EXPECT_FALSE(hook.getSimulationMode());
    const uint8_t bytes[2] = {1, 2};
    hook.simulateMessage(1, bytes, 2); // ignored
    EXPECT_EQ(
        hook.getSimulatorInterfaceName(),
        dt::trString("Unimplemented interface", "hardware::simulatorInterface::simulatorInterfaceName"));
    EXPECT_EQ(hook.getComponentId(), "channel-0");
    EXPECT_EQ(hook.getComponentType(), "tunerChannel");
    hook.setSimulationMode(true);
    EXPECT_TRUE(hook.getSimulationMode());
}

TEST_F(componentBaseTest, PathAndRegistration) {
    makeApp(0);
    auto set = makeSet("hw1");
    auto port = std::make_shared<namedComponent>(set, "port");
    set->addComponent(port);
    EXPECT_EQ(set->getComponentsCount(), 1u);
    EXPECT_EQ(port->getPath(), "hw:\\hw1\\port");
    EXPECT_EQ(port->getHardware(), set);
    EXPECT_EQ(port->getHardwareOptions(), set->getOptions());
    auto other = std::make_shared<namedComponent>(set, "other");

    // A component unregisters itself when it goes.
    port.reset();
    EXPECT_EQ(set->getComponentsCount(), 0u);

    // Once the set is gone, a path built before stays; one never built is empty.
    auto built = std::make_shared<namedComponent>(set, "built");
    EXPECT_EQ(built->getPath(), "hw:\\hw1\\built");
    set.reset();
    EXPECT_EQ(built->getPath(), "hw:\\hw1\\built");
    EXPECT_EQ(other->getPath(), "");
    EXPECT_FALSE(other->getHardware());
    EXPECT_FALSE(other->getHardwareOptions());
}

TEST_F(componentBaseTest, ComponentOfAGoneSetTouchesNoSet) {
    makeApp(0);
    auto set = makeSet("hw1");
    std::weak_ptr<hardware::zmBaseStationHardware> gone;
    {
        auto brief = makeSet("hw9");
        gone = brief;
    }
    // Made with a set that is already gone, and listed in another set by hand.
    auto orphan = std::make_shared<namedComponent>(gone, "orphan");
    set->addComponent(orphan);
    orphan.reset();
    // Its entry is only expired: the set skips it.
    EXPECT_EQ(set->getComponentsCount(), 1u);
    EXPECT_TRUE(set->getComponent(0).expired());
    EXPECT_TRUE(set->liveComponents().empty());
}
