// Configuration descriptions of extension types: the JSON schema, the typed
// defaults, the option descriptors they become and the failure texts.
#include "extensions/common/configDescriptors.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "support/traceLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ext::configDescriptors_t;

std::string configs(const std::string& elements) {
    return R"({"lists":[{"uid":"speeds","items":[{"name":"Fast","value":"fast"},{"name":{"en":"Slow","ru":"Медленно"},"value":1,"type":"int"}]}],"configs":[)" +
           elements + "]}";
}

struct defaultCase_t {
    const char* element;
    zmsdk::confTypeEn_t type;
    std::string text;
};

TEST(extConfigDescriptors, convertsDefaultsIntoTheirType) {
    const defaultCase_t cases[] = {
        {R"({"uid":"gain","type":"int","default":"12"})", zmsdk::confInt, "12"},
        {R"({"uid":"ratio","type":"int","default":2.9})", zmsdk::confInt, "2"},
        {R"({"uid":"mode","type":"bool","default":"no"})", zmsdk::confBool, "true"},
        {R"({"uid":"mode","type":"bool","default":"0"})", zmsdk::confBool, "false"},
        {R"({"uid":"mode","type":"bool","default":"false"})", zmsdk::confBool, "false"},
        {R"({"uid":"ff","type":"float","default":true})", zmsdk::confFloat, "1"},
        {R"({"uid":"tt","type":"string","default":0.5})", zmsdk::confString, "0.5"},
        {R"({"uid":"tt","type":"string","default":3.0})", zmsdk::confString, "3"},
        {R"({"uid":"tt","type":"INT","default":"x"})", zmsdk::confString, "x"},
        {R"({"uid":"sp","type":"string","default":"fast","list":"speeds"})", zmsdk::confString, "fast"},
        {R"({"uid":"big","type":"int","default":-9.2e18})", zmsdk::confInt, "-9200000000000000000"},
        {R"({"uid":"big","type":"int","default":9223372036854775807})", zmsdk::confInt,
         "9223372036854775807"},
        {R"({"uid":"big","type":"float","default":18446744073709551615})", zmsdk::confFloat,
         "18446744073709551616"},
    };
    for (const auto& c : cases) {
        configDescriptors_t d(nullptr, configs(c.element).c_str());
        ASSERT_TRUE(d.isLoaded()) << c.element;
        ASSERT_EQ(d.configs.size(), 1u);
        EXPECT_EQ(d.configs[0]->value.type, c.type) << c.element;
        EXPECT_EQ(d.configs[0]->value.toString(), c.text) << c.element;
    }
}

TEST(extConfigDescriptors, failsWholeWithTheReason) {
    struct failCase_t {
        std::string text;
        const char* message; // empty: none
    };
    const failCase_t cases[] = {
        {"not json", "Info failure: invalid JSON Obj"},
        {R"({"configs":[]})", ""},
        {configs(R"({"uid":"o","type":"int","default":{}})"), "Can't read default value"},
        {configs(R"({"uid":"x","type":"int","default":null})"), "NONE-type value with no children: uid = x"},
        {configs(R"({"uid":"l","type":"int","default":1,"list":"none"})"),
         "List not found by uid = none in coonfig with id = l"},
        {configs(
             R"({"uid":"g","type":"none","default":null,"configs":[{"uid":"y","type":"int","default":null}]})"),
         "Children enumerate error!"},
        {configs(R"({"uid":"n","default":1})"), "Invalid type in field 'type'"},
        // Numbers an integer cannot hold.
        {configs(R"({"uid":"big","type":"int","default":1.4e118})"), "Can't read default value"},
        {configs(R"({"uid":"big","type":"int","default":-9.3e18})"), "Can't read default value"},
        {configs(R"({"uid":"big","type":"int","default":9223372036854775808})"), "Can't read default value"},
        {R"({"lists":[{"uid":"l","items":[{"name":"n","value":18446744073709551615}]}],"configs":[]})", ""},
        {R"({"lists":[{"uid":"l","items":[{"name":"n","value":1e300,"type":"int"}]}],"configs":[]})", ""},
    };
    for (const auto& c : cases) {
        kvTest::traceLog log({"ExcfgDescs"});
        configDescriptors_t d(nullptr, c.text.c_str());
        EXPECT_FALSE(d.isLoaded()) << c.text;
        EXPECT_TRUE(d.configs.empty() && d.lists.empty());
        if (*c.message) {
            EXPECT_TRUE(log.has(c.message)) << c.text;
        } else {
            EXPECT_TRUE(log.messages().empty()) << c.text;
        }
    }
    kvTest::traceLog log({"ExcfgDescs"});
    EXPECT_TRUE(configDescriptors_t(nullptr, configs(R"({"uid":"tt","type":"INT","default":1})").c_str()).isLoaded());
    EXPECT_TRUE(log.has("Invalid type id = INT"));
    EXPECT_TRUE(configDescriptors_t(nullptr, R"({"lists":[],"configs":[]})").isLoaded());
}

TEST(extConfigDescriptors, walksTheTreeDepthFirst) {
    configDescriptors_t d(nullptr, configs(R"({"uid":"grp","type":"none","default":null,"configs":[)"
                                           R"({"uid":"a","type":"int","default":1},{"uid":"b","type":"bool","default":true}]},)"
                                           R"({"uid":"c","type":"float","default":2})")
                                       .c_str());
    ASSERT_TRUE(d.isLoaded());
    std::string valued;
    for (const auto& e : d.getTypesAndIds(false))
        valued += e.uid + ",";
    EXPECT_EQ(valued, "a,b,c,");
    std::string all;
    for (const auto& e : d.getTypesAndIds(true))
        all += e.uid + ",";
    EXPECT_EQ(all, "grp,a,b,c,");
}

TEST(extConfigDescriptors, becomeOptionsOnNestedPagesThatReportChanges) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("extCfgTest");
    holder->setLLong("dopt.a", 1);
    holder->setString("dopt.sp", "fast", false);
    kvOptions::kvOptDescriptors set{std::weak_ptr<kvOptions::optionsInterface>(holder)};
    set.setOwner(kvOptions::ownerInterface, holder->name());
    configDescriptors_t d(nullptr, configs(R"({"uid":"grp","type":"none","default":null,"name":"Group","configs":[)"
                                           R"({"uid":"a","type":"int","default":1}]},)"
                                           R"({"uid":"sp","type":"string","default":"fast","list":"speeds"})")
                                       .c_str());
    ASSERT_TRUE(d.isLoaded());
    std::string changed;
    d.addToOptDescriptors([&](const std::string& uid, zmsdk::confTypeEn_t type) {
        changed += uid + ":" + std::to_string(type) + ";";
    }, &set, "Decoder", "dopt.");
    ASSERT_EQ(set.size(), 2u);
    const auto a = set.findByShortKey("dopt.a");
    const auto sp = set.findByShortKey("dopt.sp");
    ASSERT_TRUE(a && sp);
    EXPECT_EQ(a->page(), "Decoder/Group");
    EXPECT_EQ(sp->page(), "Decoder");
    EXPECT_EQ(sp->choicesCount(), 2u);
    set.setValueFromText(a, "5");
    set.setValueFromText(sp, "slow");
    EXPECT_EQ(changed, "a:2;sp:1;");
}

} // namespace
