#include "components/appComponentsController.h"
#include "components/systemCPort/systemCPort.h"
#include "componentsTestSupport.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// A component with options and a worker that keeps reading the component list,
// as a station's worker does when it looks its endpoint up.
class probeComponent : public comps::appComponentBase {
public:
    explicit probeComponent(kvApp::kvApplication& app) : appComponentBase(app) {
        worker_ = std::thread([this] {
            while (!stop_.load()) {
                if (auto* controller = static_cast<comps::componentsController*>(getApplication().getComponents()))
                    controller->forEachComponent([](const comps::loadedComponent_t&) { return false; });
                rounds_.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~probeComponent() override {
        stop_.store(true);
        worker_.join();
    }
    static const comps::componentDescription& description() {
        static const comps::componentDescription d{dt::trString("Probe", "probeComponent"), 0, "test.probe"};
        return d;
    }
    comps::componentDescription getComponentDescription() const override { return description(); }
    bool buildConfigDescriptors() override {
        makeDescriptorSet();
        return true;
    }
    void reconfigure() override { reconfigured.fetch_add(1); }

    std::atomic<int> reconfigured{0};
    std::atomic<int> rounds_{0};

private:
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

class componentsControllerTest : public kvTest::componentsAppTest {
protected:
    void SetUp() override {
        makeApp();
        ASSERT_TRUE(app_->getComponents());
        controller().getFactory()->addEntry(comps::componentFactory::entryOf<probeComponent>());
    }
    std::vector<std::string> uids() {
        std::vector<std::string> list;
        for (const auto& c : controller().components())
            list.push_back(c->getUid());
        return list;
    }
};

TEST_F(componentsControllerTest, RowsBecomeComponentsInOrder) {
    setRows({{"comp.sysCport", "U1", "port one"}, {"comp.kmmik", "U2", "station"}});
    auto list = controller().components();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->getUid(), "U1");
    EXPECT_EQ(list[0]->getComponentDescription().typeId, "comp.sysCport");
    EXPECT_EQ(list[1]->getUid(), "U2");
    EXPECT_EQ(list[1]->getComponentDescription().typeId, "comp.kmmik");
    // The name option is the row's description.
    EXPECT_EQ(app_->getOptions()->getString("compOpts.U1.comp.name", std::string("?")), "port one");

    // A new row makes only its own component; the others stay the same objects.
    auto first = list[0];
    setRows({{"comp.sysCport", "U1", "port one"}, {"comp.kmmik", "U2", "station"}, {"test.probe", "U3", ""}});
    EXPECT_EQ(uids(), (std::vector<std::string>{"U1", "U2", "U3"}));
    EXPECT_EQ(controller().components()[0], first);
}

TEST_F(componentsControllerTest, DeletingARowRemovesOnlyItsOptions) {
    setRows({{"comp.sysCport", "U1", "a"}, {"comp.sysCport", "U1x", "b"}});
    auto options = app_->getOptions();
    options->setString("compOpts.U1.path", "ttyS9", false);
    options->setString("compOpts.U1x.path", "ttyS8", false);
    controller().table()->removeRow(0);
    EXPECT_EQ(uids(), (std::vector<std::string>{"U1x"}));
    EXPECT_FALSE(options->getValue("compOpts.U1.path"));
    EXPECT_FALSE(options->getValue("compOpts.U1.comp.name"));
    EXPECT_EQ(options->getString("compOpts.U1x.path", std::string()), "ttyS8");
    EXPECT_EQ(options->getString("compOpts.U1x.comp.name", std::string()), "b");
}

TEST_F(componentsControllerTest, RowsThatMakeNoComponent) {
    setRows({{"comp.unknown", "U1", ""}, {"", "U2", ""}, {"comp.sysCport", "", ""}, {"test.probe", "U4", ""},
             {"comp.sysCport", "U4", ""}});
    // Unknown type, empty type, empty uid, and a uid already listed.
    EXPECT_EQ(uids(), (std::vector<std::string>{"U4"}));
    EXPECT_EQ(controller().components()[0]->getComponentDescription().typeId, "test.probe");
    EXPECT_EQ(controller().table()->getRowsCount(), 5);
    controller().resyncComponents();
    EXPECT_EQ(uids(), (std::vector<std::string>{"U4"}));
}

TEST_F(componentsControllerTest, BindingHappensOnce) {
    auto component = std::make_shared<probeComponent>(*app_);
    EXPECT_TRUE(component->setUidLoadConfig("A"));
    EXPECT_FALSE(component->setUidLoadConfig("B"));
    EXPECT_EQ(component->getUid(), "A");
    // No row carries A: the name is empty, not the default.
    EXPECT_EQ(app_->getOptions()->getString("compOpts.A.comp.name", std::string("?")), "");

    auto base = std::make_shared<comps::appComponentBase>(*app_);
    EXPECT_TRUE(base->setUidLoadConfig("B"));
    EXPECT_TRUE(base->getOptions());
    EXPECT_FALSE(base->getConfigDescriptors());
    EXPECT_FALSE(app_->getOptions()->getValue("compOpts.B.comp.name"));
    EXPECT_EQ(base->getComponentDescription().kind, 2);
    EXPECT_EQ(base->getComponentDescription().typeId, "<<base>>");
}

TEST_F(componentsControllerTest, NameOptionAndTableDescriptionAreOneValue) {
    setRows({{"test.probe", "U1", "old name"}});
    auto component = std::dynamic_pointer_cast<probeComponent>(controller().components().at(0));
    ASSERT_TRUE(component);
    auto set = controller().getComponentDescriptors("U1");
    ASSERT_TRUE(set);
    auto name = set->findByShortKey("comp.name");
    ASSERT_TRUE(name);
    EXPECT_EQ(set->getValueText(name), "old name");
    set->setValueFromText(name, "new name");
    EXPECT_EQ(controller().getUserDescription("U1"), "new name");
    EXPECT_EQ(component->reconfigured.load(), 1);
    EXPECT_EQ(controller().getUserDescription("nobody"), "");
}

TEST_F(componentsControllerTest, ErasingAComponentWhoseWorkerReadsTheListReturns) {
    setRows({{"test.probe", "U1", ""}, {"test.probe", "U2", ""}});
    auto probe = std::dynamic_pointer_cast<probeComponent>(controller().components().at(0));
    ASSERT_TRUE(kvTest::waitUntil([&] { return probe->rounds_.load() > 3; }, 30));
    probe.reset();
    // The component's destructor joins a worker that takes the list's read lock.
    auto erase = std::async(std::launch::async, [this] { controller().table()->removeRow(0); });
    ASSERT_EQ(erase.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(uids(), (std::vector<std::string>{"U2"}));
    auto resync = std::async(std::launch::async, [this] { setRows({}); });
    ASSERT_EQ(resync.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(uids().empty());
}

TEST_F(componentsControllerTest, UnloadKeepsStoredOptions) {
    setRows({{"comp.sysCport", "U1", "x"}});
    controller().unloadComponents();
    EXPECT_TRUE(controller().components().empty());
    EXPECT_EQ(app_->getOptions()->getString("compOpts.U1.comp.name", std::string()), "x");
}

TEST_F(componentsControllerTest, FactoryDescriptions) {
    auto* factory = controller().getFactory();
    const char* builtIn[] = {"comp.ws500", "comp.kmmik", "comp.locWeath", "comp.sysCport", "comp.cAnDecd"};
    for (size_t i = 0; i < std::size(builtIn); ++i) {
        EXPECT_EQ(factory->describeByIndex(i).typeId, builtIn[i]);
        EXPECT_EQ(factory->describeByIndex(i).kind, 0);
    }
    const auto unknown = factory->findDescription("no.such");
    EXPECT_EQ(unknown.kind, 2);
    EXPECT_TRUE(unknown.typeId.empty());
    EXPECT_TRUE(unknown.title.text.empty());
    EXPECT_EQ(factory->describeByIndex(factory->count()).kind, 2);
    EXPECT_FALSE(factory->createByIndex(factory->count()));
    EXPECT_EQ(factory->findDescription("comp.sysCport").title,
              dt::trString("Local system serial port i/o endpoint", "comps::systemCPort"));
}

TEST_F(componentsControllerTest, TableIsDeclaredInTheApplicationConfiguration) {
    auto table = controller().table();
    ASSERT_TRUE(table);
    auto descriptor = table->getDescriptor();
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->key(), "appComps");
    EXPECT_EQ(descriptor->page(), "Components");
    EXPECT_EQ(descriptor->accessMask(), 127u);
    ASSERT_EQ(table->columns().size(), 3u);
    EXPECT_EQ(table->shownColumns().size(), 2u);
    controller().loadComponents(); // a second load changes nothing
    EXPECT_EQ(controller().table(), table);
}

} // namespace
