#include "options/kvOptDescriptors.h"

#include "options/kvOption.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "testApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kvOptions::kvOptDescriptors;
using kvOptions::kvOptionDescriptor;

namespace {

std::shared_ptr<kvOptionDescriptor> make(const std::string& page, const std::string& group, int order,
                                         const std::string& key = {}) {
    auto d = std::make_shared<kvOptionDescriptor>();
    d->setPage(page).setGroup(group).setOrder(order).setKey(key);
    return d;
}

std::vector<std::string> keysOf(const kvOptDescriptors& set) {
    std::vector<std::string> keys;
    auto guard = set.lockRead();
    for (const auto& d : set.descriptors())
        keys.push_back(d->shortKey());
    return keys;
}

} // namespace

TEST(DescriptorSet, SortsByPageGroupAndOrderBytewise) {
    kvOptDescriptors set(nullptr);
    // Inserted deliberately out of order; the keys name the expected position.
    set.add(make("a", "", 0, "7"));
    set.add(make("B", "", 0, "6"));
    set.add(make("AB", "", 0, "5"));
    set.add(make("A", "g", 20, "4"));
    set.add(make("A", "g", 10, "3"));
    set.add(make("A", "", 5, "2"));
    set.add(make("A", "", -1, "1"));
    set.add(make("\xD0\xAF", "", 0, "8")); // a Cyrillic page sorts after every ASCII one
    set.add(make("A", "\xC3\xA9", 0, "4b"));
    set.sort();
    EXPECT_EQ(keysOf(set), (std::vector<std::string>{"1", "2", "3", "4", "4b", "5", "6", "7", "8"}));
}

TEST(DescriptorSet, FindByShortKeyMatchesExactlyAndFirst) {
    kvOptDescriptors set(nullptr);
    auto first = make("p", "", 0, "net.proxy");
    set.add(first);
    set.add(make("p", "", 1, "net.proxy"));
    EXPECT_FALSE(set.findByShortKey("proxy"));
    EXPECT_FALSE(set.findByShortKey("net.proxy."));
    EXPECT_EQ(set.findByShortKey("net.proxy"), first);
}

TEST(DescriptorSet, FilterByFlagsKeepsOrderAndOwner) {
    kvOptDescriptors set(nullptr);
    set.setOwner(kvOptions::ownerMeteoSession, "msess0");
    for (uint64_t flags : {4u, 5u, 13u, 0u, 1u}) {
        auto d = make("p", "", 0, std::to_string(flags));
        d->setFlags(flags);
        set.add(d);
    }
    auto filtered = set.filterByFlags(1);
    EXPECT_EQ(keysOf(*filtered), (std::vector<std::string>{"5", "13", "1"}));
    EXPECT_EQ(filtered->ownerKind(), kvOptions::ownerMeteoSession);
    EXPECT_EQ(filtered->ownerId(), "msess0");
    EXPECT_EQ(keysOf(*set.filterByFlags(0)).size(), 0u);
}

TEST(DescriptorSet, RemoveByUserDataKeepsTheOthersInOrder) {
    kvOptDescriptors set(nullptr);
    int a = 0, b = 0;
    for (int i = 0; i < 6; ++i) {
        auto d = make("p", "", 0, std::to_string(i));
        d->setUserData(i % 2 ? &a : &b);
        set.add(d);
    }
    set.add(nullptr); // ignored
    set.removeByUserData(&a);
    EXPECT_EQ(keysOf(set), (std::vector<std::string>{"0", "2", "4"}));
    auto d = set.findByShortKey("2");
    set.remove(d);
    EXPECT_EQ(keysOf(set), (std::vector<std::string>{"0", "4"}));
}

TEST(DescriptorSet, QueriesOverPagesAndOwnerClass) {
    kvOptDescriptors set(nullptr);
    EXPECT_EQ(set.ownerClass(), "kvApp::kvAppConfiguration");
    set.add(make("Net", "", 0, "a"));
    set.add(make("Net/Proxy", "", 0, "b"));
    set.add(make("Net", "", 0, "c"));
    set.findByShortKey("a")->setOwnerClass("");
    set.findByShortKey("b")->setOwnerClass("kvApp::cfgNetworkSettings");
    EXPECT_EQ(set.countOnPage("Net"), 2u);
    EXPECT_EQ(set.countOnPage("net"), 0u);
    EXPECT_EQ(set.ownerClass(), "kvApp::cfgNetworkSettings");
    EXPECT_FALSE(set.lockWrite(false));
    EXPECT_TRUE(set.lockWrite(true));
    EXPECT_TRUE(set.title().isEmpty());
}

struct fixedLengthCase {
    std::string text;
    size_t maxLength;
    std::string fill;
    std::string stored;
};

class DescriptorSetFixedLength : public testing::TestWithParam<fixedLengthCase> {};

TEST_P(DescriptorSetFixedLength, PadsOrCutsToExactlyMaxLength) {
    const auto& c = GetParam();
    EXPECT_EQ(kvOptDescriptors::fixLength(c.text, c.maxLength, c.fill), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorSetFixedLength,
    testing::Values(fixedLengthCase{"12", 5, "/", "12///"}, fixedLengthCase{"1234567", 5, "/", "12345"},
                    fixedLengthCase{"ab", 5, "", "ab   "}, fixedLengthCase{"abcde", 5, "-", "abcde"},
                    fixedLengthCase{"", 5, "-", "-----"},
                    // A longer fill must not overshoot.
                    fixedLengthCase{"ab", 5, "xy", "abxyx"},
                    // "абв" is 6 bytes: the cut would split "в".
                    fixedLengthCase{"\xD0\xB0\xD0\xB1\xD0\xB2", 5, " ", "\xD0\xB0\xD0\xB1 "},
                    fixedLengthCase{"\xD0\xB0\xD0\xB1\xD0\xB2", 4, " ", "\xD0\xB0\xD0\xB1"}));

// A set of the test application (owner kind 0).
class DescriptorSetValues : public testing::Test {
protected:
    DescriptorSetValues() : set(std::make_shared<kvOptDescriptors>(&testApp)) {}

    kvOptions::kvOptionsHolder& holder() { return *testApp.holder; }

    std::shared_ptr<kvOptionDescriptor> declare(const std::string& key, int32_t type) {
        auto d = set->createDescriptor(&testApp);
        d->setKeyPrefix("app.").setKey(key).setValueType(type);
        return d;
    }

    kvTest::testApplication testApp;
    std::shared_ptr<kvOptDescriptors> set;
};

TEST_F(DescriptorSetValues, FixedLengthTextIsStoredPadded) {
    auto d = declare("surface.clouds", kvOptions::dvtString);
    d->setMaxLength(5).setFillText("/").setDefaultString("/////");
    EXPECT_EQ(set->setValueFromText(d, nullptr, "12"), 0);
    EXPECT_EQ(holder().getString("app.surface.clouds", std::string()), "12///");
    set->setValueFromText(d, nullptr, "1234567");
    EXPECT_EQ(set->getValueText(d), "12345");

    // Only text descriptors are fixed-length.
    auto n = declare("n", kvOptions::dvtInteger);
    n->setMaxLength(2).setDefaultLLong(0);
    set->setValueFromText(n, nullptr, "12345");
    EXPECT_EQ(holder().getLLong("app.n", int64_t{0}), 12345);
}

TEST_F(DescriptorSetValues, ReadPrecedenceSetThenDescriptorThenValue) {
    auto d = declare("x", kvOptions::dvtString);
    d->setDefaultString("stored");
    EXPECT_EQ(set->getValueText(d), "stored");
    d->setTextGetter([](kvOptionDescriptor*, kvOptions::optionValueAttributes_t*) { return "descriptor"; });
    EXPECT_EQ(set->getValueText(d), "descriptor");
    set->setTextGetter([](kvOptionDescriptor* desc, kvOptions::optionValueAttributes_t*) {
        return desc ? std::string("set") : std::string("set-null");
    });
    EXPECT_EQ(set->getValueText(d), "set");
    EXPECT_EQ(set->getValueText(static_cast<kvOptionDescriptor*>(nullptr)), "set-null");

    auto b = declare("b", kvOptions::dvtBool);
    b->setDefaultBool(true);
    EXPECT_TRUE(set->getValueBool(b));
    b->setBoolGetter([](kvOptionDescriptor*, kvOptions::optionValueAttributes_t*) { return false; });
    EXPECT_FALSE(set->getValueBool(b));
    EXPECT_FALSE(set->getValueBool(static_cast<kvOptionDescriptor*>(nullptr)));
}

TEST_F(DescriptorSetValues, SetWideSetterTakesTheWriteAndStoresNothing) {
    auto d = declare("x", kvOptions::dvtString);
    d->setDefaultString("old");
    int handlerRuns = 0;
    d->setChangeHandler([&handlerRuns](kvOptionDescriptor&) { return ++handlerRuns; });
    std::string taken;
    set->setTextSetter([&taken](kvOptionDescriptor*, kvOptions::optionValueAttributes_t*,
                                const std::string& t) { taken = t; });
    EXPECT_EQ(set->setValueFromText(d, nullptr, "new"), 2);
    EXPECT_EQ(taken, "new");
    EXPECT_EQ(holder().getString("app.x", std::string()), "old");
    EXPECT_EQ(handlerRuns, 0);

    set->setBoolSetter([](kvOptionDescriptor*, kvOptions::optionValueAttributes_t*, bool) {});
    EXPECT_EQ(set->setValueBool(d, nullptr, true), 2);
    EXPECT_EQ(handlerRuns, 0);
}

TEST_F(DescriptorSetValues, MissingValueTextWriteFailsButBoolWriteRunsTheHandler) {
    auto d = declare("absent", kvOptions::dvtString);
    d->setChangeHandler([](kvOptionDescriptor&) { return 1; });
    int hookRuns = 0;
    d->setTextSetter([&hookRuns](kvOptionDescriptor*, kvOptions::optionValueAttributes_t*,
                                 const std::string&) { ++hookRuns; });
    EXPECT_EQ(set->setValueFromText(d, nullptr, "x"), 2);
    EXPECT_EQ(hookRuns, 1) << "the descriptor's hook runs before the value is looked up";
    EXPECT_EQ(set->setValueBool(d, nullptr, true), 1);
    EXPECT_EQ(holder().count(), 0u);
    EXPECT_EQ(set->setValueFromText(static_cast<kvOptionDescriptor*>(nullptr), nullptr, "x"), 2);
    EXPECT_EQ(set->setValueBool(static_cast<kvOptionDescriptor*>(nullptr), nullptr, true), 2);
}

TEST_F(DescriptorSetValues, DescriptorHookRunsAndTheValueIsStillStored) {
    auto d = declare("x", kvOptions::dvtString);
    d->setDefaultString("old");
    std::string hooked;
    d->setTextSetter(
        [&hooked](kvOptionDescriptor*, kvOptions::optionValueAttributes_t* a, const std::string& t) {
            hooked = t;
            if (a)
                a->handled = true;
        });
    kvOptions::optionValueAttributes_t attributes;
    EXPECT_EQ(set->setValueFromText(d, &attributes, "new"), 0);
    EXPECT_EQ(hooked, "new");
    EXPECT_TRUE(attributes.handled);
    EXPECT_EQ(holder().getString("app.x", std::string()), "new");

    auto b = declare("b", kvOptions::dvtBool);
    b->setDefaultBool(false);
    bool hookedBool = false;
    b->setBoolSetter(
        [&hookedBool](kvOptionDescriptor*, kvOptions::optionValueAttributes_t*, bool v) { hookedBool = v; });
    set->setValueBool(b, nullptr, true);
    EXPECT_TRUE(hookedBool);
    EXPECT_TRUE(holder().getBool("app.b", false));
}

TEST_F(DescriptorSetValues, SessionSetUsesShortKeysAndBumpsTheSessionCounter) {
    auto session = std::make_shared<kvOptions::kvOptionsLinkedCollection>("msess0", testApp.holder);
    testApp.owners[{kvOptions::ownerMeteoSession, "msess0"}] = session;
    kvOptDescriptors sessionSet(&testApp);
    sessionSet.setOwner(kvOptions::ownerMeteoSession, "msess0");
    auto d = sessionSet.createDescriptor(&testApp);
    d->setKeyPrefix("msess0.").setKey("station.synindex").setValueType(kvOptions::dvtString);
    d->setMaxLength(5).setDefaultString("----");

    kvOptions::optionValueAttributes_t attributes;
    EXPECT_EQ(sessionSet.getValueText(d, &attributes), "----");
    EXPECT_EQ(attributes.valueSource.lock(), session);

    const int32_t before = session->changeCounter();
    kvOptions::optionValueAttributes_t writeAttributes;
    sessionSet.setValueFromText(d, &writeAttributes, "27612");
    EXPECT_EQ(session->changeCounter(), before + 1);
    EXPECT_EQ(holder().getString("msess0.station.synindex", std::string()), "27612");

    // Without attributes nothing tells the set whose counter to move.
    sessionSet.setValueFromText(d, nullptr, "27613");
    EXPECT_EQ(session->changeCounter(), before + 1);
}

TEST_F(DescriptorSetValues, SetOfAGoneSessionAnswersNothing) {
    kvOptDescriptors sessionSet(&testApp);
    sessionSet.setOwner(kvOptions::ownerMeteoSession, "msess7");
    auto d = sessionSet.createDescriptor(&testApp);
    d->setKeyPrefix("msess7.").setKey("x").setValueType(kvOptions::dvtBool).setDefaultBool(true);
    ASSERT_TRUE(holder().getBool("msess7.x", false));
    EXPECT_EQ(sessionSet.getValueText(d), "");
    EXPECT_FALSE(sessionSet.getValueBool(d));
    EXPECT_FALSE(sessionSet.getValue(d, nullptr));
}

TEST_F(DescriptorSetValues, ApplicationSetMovesNoCounter) {
    auto d = declare("x", kvOptions::dvtString);
    d->setDefaultString("a");
    const int32_t before = holder().changeCounter();
    set->setValueFromText(d, nullptr, "b");
    EXPECT_EQ(holder().changeCounter(), before);
    EXPECT_EQ(set->getValueText(d), "b");
}

TEST(DescriptorSet, OwnerInterfaceSetReadsShortKeysAndBumpsTheOwner) {
    kvTest::testApplication testApp;
    auto component = std::make_shared<kvOptions::kvOptionsLinkedCollection>("compOpts.c1", testApp.holder);
    auto set = std::make_shared<kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(component));
    set->setOwner(kvOptions::ownerInterface, component->name());
    EXPECT_EQ(set->application(), &testApp);

    auto d = set->newDescriptor();
    EXPECT_EQ(set->size(), 1u);
    EXPECT_EQ(d->ownerKind(), kvOptions::ownerInterface);
    EXPECT_EQ(d->keyPrefix(), "compOpts.c1.");
    EXPECT_EQ(d->application(), &testApp);
    d->setKey("port").setValueType(kvOptions::dvtInteger).setDefaultLLong(4001);
    EXPECT_EQ(d->key(), "compOpts.c1.port");

    EXPECT_EQ(set->getValueText(d), "4001");
    const int32_t before = component->changeCounter();
    set->setValueFromText(d, nullptr, "4002");
    EXPECT_EQ(component->changeCounter(), before + 1);
    EXPECT_EQ(testApp.holder->getLLong("compOpts.c1.port", int64_t{0}), 4002);

    auto unappended = set->newDescriptor(true);
    EXPECT_EQ(set->size(), 1u);

    component.reset();
    EXPECT_EQ(set->getValueText(d), "") << "the owner is gone";
    EXPECT_EQ(set->application(), nullptr);
}

TEST(DescriptorSet, OptionKeysFeedExtractHolder) {
    kvTest::testApplication testApp;
    auto session = std::make_shared<kvOptions::kvOptionsLinkedCollection>("msess0", testApp.holder);
    kvOptDescriptors set(&testApp);
    for (const char* key : {"a", "b"}) {
        auto d = set.createDescriptor(&testApp);
        d->setKeyPrefix("msess0.").setKey(key);
    }
    testApp.holder->setLLong("msess0.b", 5);
    auto extracted = session->extractHolder(set.optionKeys());
    ASSERT_TRUE(extracted);
    EXPECT_EQ(extracted->count(), 1u);
    EXPECT_EQ(extracted->getLLong("b", int64_t{0}), 5);
}
