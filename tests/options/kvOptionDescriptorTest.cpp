/*
 * Checks how an option descriptor is built through chained setters and what it then does to the
 * application around it. The early tests need only a bare descriptor and cover key assembly, group
 * paths, choice lists and callbacks. The later ones use a test application, because defaults are
 * written to that application's options holder and the options source is looked up through it. A
 * parameterised fixture runs one preset, declare and read-back path over a table of cases. Setter
 * order matters: prefix before key, and key before default.
 */
#include "options/kvOptionDescriptor.h"

#include "options/kvOption.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "testApplication.h"

#include <gtest/gtest.h>

using kvOptions::kvOptionDescriptor;

TEST(OptionDescriptor, NewDescriptorDefaults) {
    // Making d const also checks at compile time that these getters can be called on a const
    // descriptor.
    const kvOptionDescriptor d;
    EXPECT_EQ(d.valueType(), kvOptions::dvtBool);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isPassword());
    EXPECT_FALSE(d.hasAction());
    EXPECT_EQ(d.ownerClass(), "kvApp::kvAppConfiguration");
    EXPECT_EQ(d.fillText(), " ");
    EXPECT_EQ(d.application(), nullptr);
}

TEST(OptionDescriptor, FullKeyUsesThePrefixSetBeforeTheKey) {
    kvOptionDescriptor prefixFirst;
    // setKey joins the current prefix and the key once, giving "p." + "x" = "p.x". A prefix set
    // later is stored but leaves the finished key alone, so code that declares options must set
    // the prefix first.
    prefixFirst.setKeyPrefix("p.").setKey("x");
    EXPECT_EQ(prefixFirst.key(), "p.x");
    EXPECT_EQ(prefixFirst.shortKey(), "x");

    kvOptionDescriptor keyFirst;
    keyFirst.setKey("x").setKeyPrefix("p.");
    EXPECT_EQ(keyFirst.key(), "x");
    EXPECT_EQ(keyFirst.keyPrefix(), "p.");
}

// Only the first bar splits, so "A|B|C" leaves "B|C". A path without a bar is its own subgroup,
// while "A|" gives an empty one. With no title set, the group title equals the subgroup.
TEST(OptionDescriptor, SubgroupIsTheTextAfterTheFirstBar) {
    const struct {
        const char* path;
        const char* subgroup;
    } cases[] = {{"A|B|C", "B|C"}, {"A", "A"}, {"", ""}, {"A|", ""}, {"|B", "B"}};
    for (const auto& c : cases) {
        kvOptionDescriptor d;
        d.setGroup(c.path);
        EXPECT_EQ(d.groupPath(), c.path);
        EXPECT_EQ(d.subgroup(), c.subgroup) << "path " << c.path;
        EXPECT_EQ(d.groupTitle(), c.subgroup);
    }
}

TEST(OptionDescriptor, ChoicesShareTheLastNonEmptyContext) {
    kvOptionDescriptor d;
    // The context belongs to the whole list, not to one choice: entry 0 is added without one and
    // still reports the "C" that came with entry 1.
    d.addChoice("0", "No proxy").addChoice("1", "HTTP proxy", "C");
    ASSERT_EQ(d.choicesCount(), 2u);
    for (size_t n = 0; n < 2; ++n) {
        std::string value, caption, context = "owner";
        ASSERT_TRUE(d.getChoice(n, value, caption, context));
        EXPECT_EQ(context, "C") << n;
    }
    std::string value = "v", caption = "c", context = "owner";
    // An index equal to the count is out of range; the call returns false and leaves value as it
    // was.
    EXPECT_FALSE(d.getChoice(2, value, caption, context));
    EXPECT_EQ(value, "v");

    kvOptionDescriptor plain;
    plain.addChoice("a", "A");
    context = "owner";
    ASSERT_TRUE(plain.getChoice(0, value, caption, context));
    EXPECT_EQ(value, "a");
    EXPECT_EQ(caption, "A");
    EXPECT_EQ(context, "owner") << "without a choices context the caller's context stays";
}

TEST(OptionDescriptor, ChoicesBuilderRefillsOnlyWhenInstalled) {
    kvOptionDescriptor d;
    d.addChoice("x", "X");
    EXPECT_FALSE(d.rebuildChoices());
    EXPECT_EQ(d.choicesCount(), 1u);

    // Run 1 builds one entry and run 2 builds two, so a count of 2 shows that each rebuild call
    // ran the builder and that installing it did not. The lambda holds a reference to this local
    // and may run only while the local lives.
    int generation = 0;
    d.setChoicesBuilder([&generation](kvOptionDescriptor::choices_t& list) {
        list.clear();
        ++generation;
        for (int i = 0; i < generation; ++i)
            list.emplace_back(std::to_string(i), "c");
    });
    EXPECT_TRUE(d.rebuildChoices());
    EXPECT_TRUE(d.rebuildChoices());
    EXPECT_EQ(d.choicesCount(), 2u);

    kvOptionDescriptor copy;
    copy.copyChoicesFrom(d);
    EXPECT_EQ(copy.choicesCount(), 2u);
    // The copied builder shares the same generation counter, so this is run 3.
    EXPECT_TRUE(copy.rebuildChoices()) << "the builder is copied with the list";
}

TEST(OptionDescriptor, HandlersAnswerZeroOrFalseWithoutCallbacks) {
    kvOptionDescriptor d;
    EXPECT_EQ(d.runChangeHandler(), 0);
    EXPECT_EQ(d.runActionHandler(), 0);
    EXPECT_FALSE(d.callTableCallback(nullptr, 0, 0, true));

    int runs = 0;
    // Both calls below reach this handler and pass its result on: runs goes from 0 to 1 to 2.
    d.setChangeHandler([&runs](kvOptionDescriptor&) { return ++runs; });
    EXPECT_EQ(d.runChangeHandler(), 1);
    EXPECT_EQ(d.runChangeHook(), 2);

    d.setAction([&runs](kvOptionDescriptor&) { runs = 100; });
    EXPECT_TRUE(d.hasAction());
    // An action returns nothing, so 0 comes back even though it ran; callers must ask hasAction to
    // tell the two cases apart.
    EXPECT_EQ(d.runActionHandler(), 0);
    EXPECT_EQ(runs, 100);

    d.setTableCallback([](kvOptions::tableDescriptorHandlerBase*, int column, int row, bool newRow) {
        return column == 1 && row == 2 && newRow;
    });
    // Column and row differ on purpose: with 1 and 2 swapped the callback would answer false.
    EXPECT_TRUE(d.callTableCallback(nullptr, 1, 2, true));
}

// Defaults fill a missing value or replace one of another type, and never move
// the holder's change counter.
struct defaultCase {
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Null for the cases that start with an empty holder; the test then skips this step.
    std::function<void(kvOptions::kvOptionsHolder&)> preset;
    std::function<void(kvOptionDescriptor&)> declare;
    int32_t type;
    std::string text;
};

class OptionDescriptorDefaults : public testing::TestWithParam<defaultCase> {
protected:
    // GoogleTest builds a new fixture object for each case, so every case starts with its own
    // holder; the final count of 1 relies on that.
    kvTest::testApplication testApp;
};

TEST_P(OptionDescriptorDefaults, StoreUnderTheFullKey) {
    auto& holder = *testApp.holder;
    const auto& c = GetParam();
    if (c.preset)
        c.preset(holder);
    // Read after the preset, so that only a change caused by declaring the default would show up.
    const int32_t counter = holder.changeCounter();

    kvOptionDescriptor d(&testApp);
    d.setKeyPrefix("kvtest.").setKey("net.proxy.prport");
    c.declare(d);

    auto value = holder.getValue("kvtest.net.proxy.prport");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type(), c.type);
    EXPECT_EQ(value->toString(), c.text);
    EXPECT_EQ(holder.changeCounter(), counter);
    // Still one entry: a default of another type takes the place of the old value instead of being
    // stored beside it.
    EXPECT_EQ(holder.count(), 1u);
}

// Type and presence decide, not content. A stored integer 8080 survives the default 443, but the
// text "8080" is replaced by 443 and not parsed. A stored false also survives a default of true. A
// null C string still stores a value, the empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionDescriptorDefaults,
    testing::Values(
        defaultCase{"MissingInteger", nullptr, [](kvOptionDescriptor& d) { d.setDefaultLLong(443); },
                    kvOptions::ovtInteger, "443"},
        defaultCase{"IntegerKept",
                    [](kvOptions::kvOptionsHolder& h) { h.setLLong("kvtest.net.proxy.prport", 8080); },
                    [](kvOptionDescriptor& d) { d.setDefaultLLong(443); }, kvOptions::ovtInteger, "8080"},
        defaultCase{
            "TextReplacedByInteger",
            [](kvOptions::kvOptionsHolder& h) { h.setString("kvtest.net.proxy.prport", "8080", false); },
            [](kvOptionDescriptor& d) { d.setDefaultLLong(443); }, kvOptions::ovtInteger, "443"},
        defaultCase{"MissingDouble", nullptr, [](kvOptionDescriptor& d) { d.setDefaultDouble(2.5); },
                    kvOptions::ovtFloating, "2.5"},
        defaultCase{"IntegerReplacedByDouble",
                    [](kvOptions::kvOptionsHolder& h) { h.setLLong("kvtest.net.proxy.prport", 3); },
                    [](kvOptionDescriptor& d) { d.setDefaultDouble(2.5); }, kvOptions::ovtFloating, "2.5"},
        defaultCase{"MissingBool", nullptr, [](kvOptionDescriptor& d) { d.setDefaultBool(true); },
                    kvOptions::ovtBoolean, "1"},
        defaultCase{"BoolKept",
                    [](kvOptions::kvOptionsHolder& h) { h.setBool("kvtest.net.proxy.prport", false, false); },
                    [](kvOptionDescriptor& d) { d.setDefaultBool(true); }, kvOptions::ovtBoolean, "0"},
        defaultCase{"MissingText", nullptr, [](kvOptionDescriptor& d) { d.setDefaultCString("login"); },
                    kvOptions::ovtText, "login"},
        defaultCase{"NullCStringIsEmptyText", nullptr,
                    [](kvOptionDescriptor& d) { d.setDefaultCString(nullptr); }, kvOptions::ovtText, ""}),
    [](const testing::TestParamInfo<defaultCase>& info) { return std::string(info.param.name); });

TEST(OptionDescriptor, DefaultsNeedAnApplicationAndAKey) {
    kvTest::testApplication testApp;
    kvOptionDescriptor noApp;
    // Each setter returns the descriptor even when it has nowhere to write, so the chain keeps
    // working.
    noApp.setKey("a").setDefaultLLong(1).setDefaultString("x").setDefaultBool(true).setDefaultDouble(1.0);

    kvOptionDescriptor noKey(&testApp);
    noKey.setDefaultLLong(1);
    EXPECT_EQ(testApp.holder->count(), 0u);

    // Another application's descriptor fills that application's holder only.
    kvTest::testApplication otherApp;
    kvOptionDescriptor other(&otherApp);
    other.setKey("a").setDefaultLLong(1);
    EXPECT_EQ(testApp.holder->count(), 0u);
    // The second argument is the fallback for a missing key; it is 0 here so that 1 can only be
    // the stored default.
    EXPECT_EQ(otherApp.holder->getLLong("a", int64_t{0}), 1);
}

TEST(OptionDescriptor, DefaultsWithoutAnOptionsHolderDoNothing) {
    kvTest::testApplication bare;
    // The application exists but has no holder, which is a different case from a descriptor
    // without an application.
    bare.holder.reset();
    kvOptionDescriptor d(&bare);
    d.setKey("a").setDefaultLLong(1); // must not crash
    EXPECT_FALSE(d.optionsSource());
}

TEST(OptionDescriptor, OptionsSourcePrefersALiveLinkedCollection) {
    kvTest::testApplication testApp;
    auto hwOptions = std::make_shared<kvOptions::kvOptionsLinkedCollection>("hw0", testApp.holder);
    // Owners are found by the pair of kind and name, so both must match what setOwner is given.
    testApp.owners[{kvOptions::ownerHardware, "hw0"}] = hwOptions;

    kvOptionDescriptor d(&testApp);
    EXPECT_EQ(d.optionsSource(), testApp.holder) << "owner kind 0 is the application holder";

    d.setOwner(kvOptions::ownerHardware, "hw0");
    EXPECT_EQ(d.optionsSource(), hwOptions);
    // An owner that is not registered yields no source at all; there is no fallback to the
    // application holder.
    d.setOwner(kvOptions::ownerHardware, "hw9");
    EXPECT_FALSE(d.optionsSource());
    d.setOwner(kvOptions::ownerInterface, "x.");
    EXPECT_FALSE(d.optionsSource());

    {
        auto component =
            std::make_shared<kvOptions::kvOptionsLinkedCollection>("compOpts.c1", testApp.holder);
        // The descriptor does not keep the collection alive: component is the only owner, and the
        // collection dies at the end of this block.
        d.setLinkedCollection(component);
        EXPECT_EQ(d.optionsSource(), component);
    }
    // The owner is still the unregistered interface "x." set above, so falling back to it gives an
    // empty source.
    EXPECT_FALSE(d.optionsSource()) << "a dead collection falls back to the owner";

    auto component = std::make_shared<kvOptions::kvOptionsLinkedCollection>("compOpts.c2", testApp.holder);
    kvOptionDescriptor noApp;
    // A linked collection is used directly and needs no application.
    noApp.setLinkedCollection(component);
    EXPECT_EQ(noApp.optionsSource(), component);
}

TEST(OptionDescriptor, CommitHandsOnlyItselfToTheConfiguration) {
    kvTest::testApplication testApp;
    auto d = std::make_shared<kvOptionDescriptor>(&testApp);
    auto other = std::make_shared<kvOptionDescriptor>(&testApp);

    // The second argument must be the shared pointer to the very descriptor being committed. A
    // different descriptor or a null configuration adds nothing to the tree.
    d->commit(testApp.configuration.get(), other);
    d->commit(static_cast<kvOptions::configurationTree*>(nullptr), d);
    EXPECT_EQ(testApp.tree->size(), 0u);

    d->setKey("k").commit(testApp.configuration.get(), d);
    ASSERT_EQ(testApp.tree->size(), 1u);
    // Compares pointers: the tree shares the committed descriptor and does not hold a copy.
    EXPECT_EQ(testApp.tree->descriptors()[0], d);
}
