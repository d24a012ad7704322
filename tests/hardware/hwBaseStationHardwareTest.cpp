// The hardware set: description, logging options and the writer's file name,
// its component list, the status poll, replay by extension and its end.
#include "appCore/kvAppConfiguration.h"
#include "hardware/hwTestSupport.h"
#include "hardware/simulating/simulators/hwblSimulator.h"
#include "hardware/simulating/simulators/zmslSimulator.h"
#include "hardware/simulating/streamWriter.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

namespace {

using hardware::zmBaseStationHardware;

class classedComponent : public hardware::hwComponentBase {
public:
    classedComponent(std::weak_ptr<zmBaseStationHardware> set, std::string className, std::string name)
        : hardware::hwComponentBase(std::move(set), name, "x"), className_(std::move(className)) {}
    std::string getClassName() const override { return className_; }

private:
    std::string className_;
};

class hardwareSetTest : public kvTest::hardwareAppTest {};

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST_F(hardwareSetTest, DescriptionAndDevices) {
    storeOption("hw1.tunertype", std::string("ostra-sb-eth"));
    auto& app = makeApp(2);
    auto first = set("hw0");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getIndex(), 0);
    EXPECT_EQ(first->getApp(), &app);
    EXPECT_EQ(first->getDescription(false), "Hardware set 1");
    EXPECT_EQ(first->getDescription(true), "Test tuner [#1]");
    ASSERT_TRUE(kvTest::tunerOf(*first));
    EXPECT_FALSE(first->getLocator());
    // The tuner and its channel registered themselves.
    EXPECT_EQ(first->getComponentsCount(), 2u);
    EXPECT_FALSE(first->isOnline());
    kvTest::tunerOf(*first)->powered = true;
    EXPECT_TRUE(first->isOnline());

    // No device of that type exists in this program yet: the set stays without one.
    auto second = set("hw1");
    EXPECT_FALSE(second->getTuner());
    EXPECT_FALSE(second->getLocator());
    EXPECT_EQ(second->getDescription(true), "Hardware set 2");
    EXPECT_FALSE(second->isOnline());
    app.setTranslator(
        [](const dt::trString& t) { return t.text == "Hardware set %1" ? "Set %1 of %1" : t.text; });
    EXPECT_EQ(second->getDescription(false), "Set 2 of 2");
}

TEST_F(hardwareSetTest, LoggingOptions) {
    auto& app = makeApp(1);
    auto hw = set("hw0");
    auto* writer = hw->getStreamWriter();
    ASSERT_TRUE(writer);
    const std::string name = writer->getFileName();
    EXPECT_EQ(name.rfind("./zmHwBinLogs/", 0), 0u) << name;
    EXPECT_TRUE(endsWith(name, "_hwLog0.hwbl")) << name;
    EXPECT_TRUE(writer->isEnabled());
    EXPECT_TRUE(writer->getCompress());
    EXPECT_DOUBLE_EQ(hw->getLogsMaxDays(), 30.0);
    EXPECT_EQ(hw->getLogsMaxSize(), 8192);
    hw->getOptions()->setLLong("logging.autoremove.sz", 50);
    EXPECT_EQ(hw->getLogsMaxSize(), 100);
    EXPECT_EQ(hw->getHardwareLog().logFolder, "./zmHwBinLogs/");
    EXPECT_EQ(hw->getHardwareLog().sizeMb, 100);

    // The declared options reapply themselves when changed.
    auto configuration = app.getConfiguration();
    auto descriptors = configuration->getDescriptorsByUid("hw0", kvOptions::ownerHardware);
    ASSERT_TRUE(descriptors);
    for (const char* key : {"logging.use", "logging.compress", "logging.fileMask", "logging.autoremove",
                            "logging.autoremove.days", "logging.autoremove.sz", "tunertype", "tuneruid"})
        EXPECT_TRUE(descriptors->findByShortKey(key)) << key;
    hw->getOptions()->setBool("logging.use", false, false);
    hw->getOptions()->setBool("logging.compress", false, false);
    hw->getOptions()->setString("logging.fileMask", "logs/set%hw.index%.hwbl", false);
    for (const char* key : {"logging.use", "logging.compress", "logging.fileMask"})
        descriptors->findByShortKey(key)->runChangeHandler();
    EXPECT_FALSE(writer->isEnabled());
    EXPECT_FALSE(writer->getCompress());
    EXPECT_EQ(writer->getFileName(), "logs/set0.hwbl");

    EXPECT_FALSE(writer->isKept());
    hw->setSondeLaunched(false);
    EXPECT_FALSE(writer->isKept());
    hw->setSondeLaunched(true);
    EXPECT_TRUE(writer->isKept());
}

TEST_F(hardwareSetTest, ComponentList) {
    makeApp(1);
    auto hw = set("hw0");
    const size_t devices = hw->getComponentsCount();
    EXPECT_TRUE(hw->getComponent(devices).expired());
    auto b1 = std::make_shared<classedComponent>(hw, "b", "1");
    auto a = std::make_shared<classedComponent>(hw, "a", "2");
    auto b2 = std::make_shared<classedComponent>(hw, "b", "3");
    auto gone = std::make_shared<classedComponent>(std::weak_ptr<zmBaseStationHardware>(), "b", "3");
    for (const auto& c : {b1, a, gone, b2})
        hw->addComponent(c);
    hw->addComponent(std::shared_ptr<classedComponent>()); // nothing to add
    gone.reset();
    EXPECT_EQ(hw->getComponentsCount(), devices + 4);
    EXPECT_EQ(hw->findComponent("b", "3"), b2); // the gone one is skipped
    EXPECT_FALSE(hw->findComponent("b", "4"));

    hw->sortComponents();
    std::vector<std::string> order;
    for (size_t i = 0; i < hw->getComponentsCount(); ++i) {
        auto c = hw->getComponent(i).lock();
        order.push_back(c ? c->getClassName() : "-");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "b", "hwComponentBase", "hwTunerBaseClass", "-"}));

    hw->removeComponent(a.get());
    EXPECT_EQ(hw->getComponentsCount(), devices + 2); // and the gone entry with it
}

TEST_F(hardwareSetTest, WorkerPollsComponents) {
    auto& app = makeApp(1);
    auto hw = set("hw0");
    auto channel = kvTest::tunerOf(*hw)->channel;
    auto extra = std::make_shared<kvTest::hookComponent>(hw, "1", hardware::componentTypeFan);
    hw->addComponent(extra);
    app.run();
    EXPECT_TRUE(kvTest::waitUntil([&] { return extra->polls >= 3 && channel->polls >= 3; }));
}

TEST_F(hardwareSetTest, ReplayByExtension) {
    makeApp(1);
    auto hw = set("hw0");
    auto channel = kvTest::tunerOf(*hw)->channel;
    // Nothing is played: the files do not exist, the simulators fail their load.
    auto hwbl = hw->createSimulator("records/Log.hwbl");
    EXPECT_TRUE(std::dynamic_pointer_cast<simulator::hwblSimulator>(hwbl));
    EXPECT_EQ(hw->getSimulator(), hwbl);
    EXPECT_TRUE(channel->getSimulationMode());
    EXPECT_EQ(hwbl->getHardware(), hw);
    auto zmsl = hw->createSimulator("C:\\records\\session.zmsl");
    EXPECT_TRUE(std::dynamic_pointer_cast<simulator::zmslSimulator>(zmsl));
    EXPECT_TRUE(channel->getSimulationMode());
    for (const char* other : {"records/log.txt", "records.hwbl/log", "hwbl"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(hw->createSimulator(other));
        EXPECT_FALSE(hw->getSimulator());
        EXPECT_FALSE(channel->getSimulationMode());
    }
    hw->createSimulator("x.HWBL");
    EXPECT_TRUE(channel->getSimulationMode());
    hw->getSimulator()->stop();
    EXPECT_FALSE(hw->getSimulator());
    EXPECT_FALSE(channel->getSimulationMode());
}

TEST_F(hardwareSetTest, DevicesHeldElsewhereOutliveTheSet) {
    makeApp(0);
    auto hw =
        std::make_shared<zmBaseStationHardware>(3, "hw3", app_->getOptions(), *app_, kvTest::makeTestDevices);
    app_->getOptions()->setString("hw3.tunertype", kvTest::testTunerType, false);
    hw->configure(hw);
    auto tuner = kvTest::tunerOf(*hw);
    ASSERT_TRUE(tuner);
    hw->createSimulator("x.hwbl");
    EXPECT_TRUE(tuner->channel->getSimulationMode());
    // Configured again from scratch: the old tuner leaves the list.
    hw->configure(hw);
    EXPECT_NE(kvTest::tunerOf(*hw), tuner);
    for (const auto& component : hw->liveComponents())
        EXPECT_NE(component.get(), static_cast<hardware::hwComponentBase*>(tuner.get()));
    hw.reset();
    EXPECT_FALSE(tuner->getHardware());
    EXPECT_FALSE(tuner->channel->getSimulationMode());
}
