#include "options/kvOptionsHolder.h"

#include "logControl/logGroup.h"
#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"
#include "options/secretKeys.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace kvOptions;

namespace {

std::shared_ptr<kvOptionsHolder> makeHolder(const std::string& name = "app") {
    return std::make_shared<kvOptionsHolder>(name, nullptr);
}

// Captures what the options system logs, with every options group opened up.
struct OptionsHolderLog : ::testing::Test {
    std::shared_ptr<ramLogger> ram = std::make_shared<ramLogger>();
    std::vector<std::pair<logGroup_t*, int32_t>> saved;
    void SetUp() override {
        kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
        kvLog::addSink(ram);
        ram->setEnabled(true);
        for (const char* code : {"optHldr", "optn"})
            if (logGroup_t* g = logGroups().find(code)) {
                saved.emplace_back(g, g->level());
                g->setLevel(kvLog::verbose);
            }
    }
    void TearDown() override {
        for (auto& [g, level] : saved)
            g->setLevel(level);
        kvLog::shutdownProcessLogger();
    }
    std::string allMessages() {
        std::vector<kvLog::logRecord_t> records;
        uint64_t counter = 0;
        ram->getNewRecords(records, counter);
        std::string all;
        for (const auto& r : records)
            all += r.message + "\n";
        return all;
    }
};

} // namespace

TEST(OptionsHolder, SetWithOnlyIfExistsNeedsTheKey) {
    auto h = makeHolder();
    EXPECT_FALSE(h->setDouble("app.gui.scalef2", 1.25, true));
    EXPECT_EQ(h->changeCounter(), 0);
    EXPECT_EQ(h->count(), 0u);
    EXPECT_TRUE(h->setDouble("app.gui.scalef2", 1.25, false));
    EXPECT_EQ(h->changeCounter(), 1);
    auto v = h->getValue("app.gui.scalef2");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type(), ovtFloating);
    EXPECT_EQ(v->width(), 8);
    EXPECT_TRUE(h->setDouble("app.gui.scalef2", 2.0, true));
    EXPECT_EQ(h->getDouble("app.gui.scalef2", 0.0), 2.0);
}

TEST(OptionsHolder, GettersAnswerDefaultsForMissingOrForeignValues) {
    auto h = makeHolder();
    double d = 3.0;
    EXPECT_FALSE(h->getDouble("missing", d));
    EXPECT_EQ(d, 3.0);
    EXPECT_EQ(h->getDouble("missing", 7.0), 7.0);

    h->setString("k", "text", false);
    int64_t n = 11;
    EXPECT_FALSE(h->getLLong("k", n));
    EXPECT_EQ(n, 11);
    EXPECT_EQ(h->getLLong("k", int64_t{5}), 5);
    EXPECT_EQ(h->getLLongOr("k", 6), 6);
    EXPECT_EQ(h->getStringOr("k", "x"), "text");
    EXPECT_TRUE(h->getBoolOr("missing", true));

    // A narrower value of the right type is delivered, but reported inexact.
    const int32_t four = 40;
    h->putValue("narrow", std::make_shared<zmOptionValue>(ovtInteger, &four, 4));
    EXPECT_FALSE(h->getLLong("narrow", n));
    EXPECT_EQ(n, 40);
    EXPECT_EQ(h->getLLong("narrow", int64_t{1}), 40);
}

TEST(OptionsHolder, ReadAfterWriteOfAnotherTypeSeesTheStoredType) {
    auto h = makeHolder();
    h->setDouble("f", 1.5, false);
    // "5" is imported as an integer, but the option is a floating one.
    EXPECT_TRUE(h->insertValueAuto("f", "5"));
    EXPECT_EQ(h->getDouble("f", 0.0), 5.0);
    EXPECT_EQ(h->getValue("f")->type(), ovtFloating);

    h->setLLong("i", 3);
    EXPECT_TRUE(h->setString("i", "42", false));
    EXPECT_EQ(h->getLLong("i", int64_t{0}), 42);
    const int32_t before = h->changeCounter();
    EXPECT_FALSE(h->setString("i", "not a number", false));
    EXPECT_EQ(h->changeCounter(), before);
    EXPECT_EQ(h->getLLong("i", int64_t{0}), 42);
}

TEST(OptionsHolder, ChangeCounterMovesOnlyWithSetsAndBumps) {
    struct row {
        const char* what;
        std::function<void(kvOptionsHolder&)> op;
        int32_t delta;
    };
    const row rows[] = {
        {"setDouble new", [](kvOptionsHolder& h) { h.setDouble("n.d", 1, false); }, 1},
        {"setDouble existing", [](kvOptionsHolder& h) { h.setDouble("a.d", 2, true); }, 1},
        {"setDouble refused", [](kvOptionsHolder& h) { h.setDouble("none", 2, true); }, 0},
        {"setLLong", [](kvOptionsHolder& h) { h.setLLong("a.i", 2); }, 1},
        {"setString", [](kvOptionsHolder& h) { h.setString("a.s", "y", false); }, 1},
        {"setBool", [](kvOptionsHolder& h) { h.setBool("a.b", false, false); }, 1},
        {"insertValueAuto", [](kvOptionsHolder& h) { h.insertValueAuto("x", "12"); }, 1},
        {"bumpChangeCounter", [](kvOptionsHolder& h) { h.bumpChangeCounter(); }, 1},
        {"remove", [](kvOptionsHolder& h) { h.remove("a."); }, 0},
        {"swapValues", [](kvOptionsHolder& h) { h.swapValues("a.d", "a.i"); }, 0},
        {"putValue",
         [](kvOptionsHolder& h) { h.putValue("p", std::make_shared<zmOptionValue>(ovtBoolean, true)); }, 0},
        {"getters", [](kvOptionsHolder& h) { h.getDouble("a.d", 0.0), h.getValue("a.s"), h.count(); }, 0},
        {"extractByPrefix", [](kvOptionsHolder& h) { h.extractByPrefix("a."); }, 0},
        {"too long key", [](kvOptionsHolder& h) { h.setBool(std::string(513, 'k'), true, false); }, 0},
    };
    for (const row& r : rows) {
        auto h = makeHolder();
        h->setDouble("a.d", 1, false);
        h->setLLong("a.i", 1);
        h->setString("a.s", "x", false);
        h->setBool("a.b", true, false);
        const int32_t before = h->changeCounter();
        r.op(*h);
        EXPECT_EQ(h->changeCounter() - before, r.delta) << r.what;
    }
}

TEST(OptionsHolder, RemoveMatchesLeadingText) {
    auto h = makeHolder();
    for (const char* k : {"app.gui.scalef2", "app.gui.x", "app.guix", "app.hardwares.n", "app.gui."})
        h->setBool(k, true, false);
    h->remove("app.gui.");
    EXPECT_EQ(h->count(), 2u);
    EXPECT_TRUE(h->getValue("app.guix"));
    EXPECT_TRUE(h->getValue("app.hardwares.n"));
    h->remove("app.gui"); // no dot: the next segment merely beginning the same way goes too
    EXPECT_FALSE(h->getValue("app.guix"));
    h->remove("");
    EXPECT_EQ(h->count(), 0u);
}

TEST(OptionsHolder, RemoveKeyTakesTheExactKeyOnly) {
    auto h = makeHolder();
    for (const char* k : {"slib.text.ab", "slib.text.abc", "slib.text.a"})
        h->setString(k, "t", false);
    h->removeKey("slib.text.ab");
    EXPECT_FALSE(h->getValue("slib.text.ab"));
    EXPECT_TRUE(h->getValue("slib.text.abc"));
    EXPECT_TRUE(h->getValue("slib.text.a"));
    h->removeKey("missing");
    EXPECT_EQ(h->count(), 2u);
}

TEST(OptionsHolder, SwapAndGetValueShareValueObjects) {
    auto h = makeHolder();
    h->setLLong("a", 1);
    h->setLLong("b", 2);
    EXPECT_FALSE(h->swapValues("a", "missing"));
    EXPECT_EQ(h->count(), 2u);
    auto a = h->getValue("a");
    EXPECT_EQ(a, h->getValue("a"));
    h->setLLong("a", 5); // changes the object in place
    EXPECT_EQ(a->toString(), "5");
    EXPECT_TRUE(h->swapValues("a", "b"));
    EXPECT_EQ(h->getLLong("b", int64_t{0}), 5);
    EXPECT_EQ(h->getValue("b"), a);

    optionValueAttributes_t attributes;
    attributes.fromOverlay = true;
    h->getValue("a", &attributes);
    EXPECT_FALSE(attributes.fromOverlay);
}

TEST(OptionsHolder, InsertValueAutoChoosesTypeFromText) {
    struct row {
        const char* text;
        int32_t type; // -1: nothing stored
        std::string shown;
    };
    const row rows[] = {
        {"true", ovtBoolean, "1"},
        {"false", ovtBoolean, "0"},
        {"0017", ovtInteger, "17"},
        {"-5", ovtInteger, "-5"},
        {"-3.50", ovtFloating, "-3.5"},
        {"1.", ovtFloating, "1"},
        {"3e2", ovtText, "3e2"},
        {".5", ovtText, ".5"},
        {"-.5", ovtText, "-.5"},
        {"1.2.3", ovtText, "1.2.3"},
        {"5-", ovtText, "5-"},
        {" 5", ovtText, " 5"},
        {"-", ovtText, "-"},
        {"", ovtText, ""},
        {"True", ovtText, "True"},
        {"9223372036854775807", ovtInteger, "9223372036854775807"},
        {"-9223372036854775808", ovtInteger, "-9223372036854775808"},
        {"9223372036854775808", -1, ""},
        {"-99999999999999999999", -1, ""},
    };
    for (const row& r : rows) {
        auto h = makeHolder();
        const bool stored = h->insertValueAuto("k", r.text);
        auto v = h->getValue("k");
        if (r.type < 0) {
            EXPECT_FALSE(stored) << r.text;
            EXPECT_FALSE(v) << r.text;
            continue;
        }
        EXPECT_TRUE(stored) << r.text;
        ASSERT_TRUE(v) << r.text;
        EXPECT_EQ(v->type(), r.type) << r.text;
        EXPECT_EQ(v->toString(), r.shown) << r.text;
    }
}

TEST(OptionsHolder, ExtractByPrefixMakesDeepCopiesUnderShortKeys) {
    auto h = makeHolder();
    h->setDouble("app.gui.scalef2", 1.25, false);
    h->setString("app.gui.font", "mono", false);
    h->setBool("app.gui.", true, false);
    h->setBool("app.other", true, false);
    auto e = h->extractByPrefix("app.gui.");
    EXPECT_EQ(e->name(), "");
    EXPECT_EQ(e->changeCounter(), 0);
    EXPECT_EQ(e->count(), 2u);
    EXPECT_EQ(e->getDouble("scalef2", 0.0), 1.25);
    e->setString("font", "sans", false);
    EXPECT_EQ(h->getString("app.gui.font", ""), "mono");
    EXPECT_EQ(h->extractByPrefix("")->count(), 4u);
}

TEST(OptionsHolder, CopySharesValuesButMakeCopyDoesNot) {
    auto h = makeHolder("snap");
    h->setString("s", "one", false);
    h->setLLong("i", 1);
    kvOptionsHolder shared(*h);
    EXPECT_EQ(shared.changeCounter(), h->changeCounter());
    EXPECT_EQ(shared.name(), "snap");
    auto deep = kvOptionsHolder::makeCopy(h);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->name(), "snap");
    EXPECT_EQ(deep->count(), 2u);

    h->setString("s", "two", false); // in place: the shallow copy sees it
    EXPECT_EQ(shared.getString("s", ""), "two");
    EXPECT_EQ(deep->getString("s", ""), "one");
    deep->setLLong("i", 9);
    EXPECT_EQ(h->getLLong("i", int64_t{0}), 1);
    EXPECT_FALSE(kvOptionsHolder::makeCopy(std::shared_ptr<kvOptionsHolder>()));
}

TEST(OptionsHolder, KeysBeyondFileLimitAreRefused) {
    auto h = makeHolder();
    const std::string longest(512, 'k'), tooLong(513, 'k');
    EXPECT_TRUE(h->setBool(longest, true, false));
    EXPECT_FALSE(h->setBool(tooLong, true, false));
    EXPECT_FALSE(h->setDouble(tooLong, 1, false));
    EXPECT_FALSE(h->setLLong(tooLong, 1));
    EXPECT_FALSE(h->setString(tooLong, "x", false));
    EXPECT_FALSE(h->putValue(tooLong, std::make_shared<zmOptionValue>(ovtBoolean, true)));
    EXPECT_FALSE(h->insertValueAuto(tooLong, "1"));
    EXPECT_FALSE(h->putValue("k", nullptr));
    EXPECT_EQ(h->count(), 1u);
}

TEST(OptionsInterface, BaseAnswersNothing) {
    optionsInterface base;
    double d = 1;
    EXPECT_FALSE(base.getDouble("k", d));
    EXPECT_EQ(base.getDouble("k", 4.0), 4.0);
    EXPECT_FALSE(base.setBool("k", true, false));
    EXPECT_FALSE(base.getValue("k"));
    EXPECT_EQ(base.name(), "");
    EXPECT_EQ(&base.name(), &optionsInterface().name());
    EXPECT_EQ(base.application(), nullptr);
}

TEST_F(OptionsHolderLog, SecretValuesNeverReachTheLog) {
    auto h = makeHolder();
    const char* secrets[][2] = {
        {"zmAppDefault.net.proxy.pwd", "hunter2secret"},
        {"compOpts.mail1.smtp-password", "tulipfox77"},
        {"hw0.auth.key", "K3YK3Y"},
        {"uac.ur0.ph", "9f86d081884c7d65"},
        {"uac.ur12.ps", "saltsaltsalt"},
        {"uac.ur3.pi", "123456789"},
        {"app.net.proxy.pwd", "1.5"},
    };
    for (auto& s : secrets)
        EXPECT_TRUE(h->insertValueAuto(s[0], s[1]));
    h->insertValueAuto("app.gui.scalef2", "1.25");
    h->insertValueAuto("plain.key", "visible-text");
    const std::string log = allMessages();
    for (auto& s : secrets) {
        EXPECT_EQ(log.find(s[1]), std::string::npos) << s[0];
        EXPECT_NE(log.find(std::string(s[0]) + "=<hidden>"), std::string::npos) << s[0];
    }
    EXPECT_NE(log.find("String option load: plain.key=visible-text"), std::string::npos);
    EXPECT_NE(log.find("DFloat option load: app.gui.scalef2=1.25"), std::string::npos);
}
