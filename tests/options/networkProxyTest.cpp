#include "options/networkProxy.h"

#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"
#include "options/secretKeys.h"
#include "testApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using kvApp::cfgNetworkSettings;
using kvApp::proxySettings_t;

namespace {

class NetworkProxy : public testing::Test {
protected:
    kvOptions::kvOptionsHolder& holder() { return *testApp.holder; }

    kvTest::testApplication testApp;
};

TEST_F(NetworkProxy, FreshConfigurationGivesTheDeclaredDefaults) {
    cfgNetworkSettings settings(&testApp);
    const proxySettings_t s = settings.getSettings();
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.host, "");
    EXPECT_EQ(s.port, 443);
    EXPECT_EQ(s.login, "login");
    EXPECT_EQ(s.password, "");
}

TEST_F(NetworkProxy, DeclaresFiveApplicationOptionsOnTheNetworkPage) {
    cfgNetworkSettings settings(&testApp);
    const auto descriptors = testApp.tree->snapshot();
    ASSERT_EQ(descriptors.size(), 5u);
    const struct {
        const char* key;
        int32_t type;
        int32_t order;
        const char* caption;
    } expected[] = {{"net.proxy.prtype", 0, 10, "Network proxy type"},
                    {"net.proxy.host", 2, 20, "Proxy server hostname"},
                    {"net.proxy.prport", 0, 30, "Proxy server port"},
                    {"net.proxy.login", 2, 40, "Proxy account login"},
                    {"net.proxy.pwd", 2, 40, "Proxy account password"}};
    for (size_t i = 0; i < 5; ++i) {
        const auto& d = *descriptors[i];
        EXPECT_EQ(d.shortKey(), expected[i].key);
        EXPECT_EQ(d.key(), std::string("kvtest.") + expected[i].key);
        EXPECT_EQ(d.valueType(), expected[i].type) << d.key();
        EXPECT_EQ(d.order(), expected[i].order) << d.key();
        EXPECT_EQ(d.caption(), expected[i].caption);
        EXPECT_EQ(d.page(), "Network");
        EXPECT_EQ(d.groupPath(), "");
        EXPECT_EQ(d.ownerClass(), "kvApp::cfgNetworkSettings");
        EXPECT_EQ(d.ownerKind(), kvOptions::ownerApplication);
        EXPECT_EQ(d.isPassword(), i == 4) << d.key();
    }
    ASSERT_EQ(descriptors[0]->choicesCount(), 3u);
    std::string value, caption, context;
    ASSERT_TRUE(descriptors[0]->getChoice(2, value, caption, context));
    EXPECT_EQ(value, "2");
    EXPECT_EQ(caption, "SOCKS-5 proxy");
}

TEST_F(NetworkProxy, DeclarationsKeepAStoredConfiguration) {
    holder().setLLong("kvtest.net.proxy.prport", 3128);
    holder().setString("kvtest.net.proxy.login", "operator", false);
    cfgNetworkSettings settings(&testApp);
    const proxySettings_t s = settings.getSettings();
    EXPECT_EQ(s.port, 3128);
    EXPECT_EQ(s.login, "operator");
}

struct holderCase {
    const char* name;
    std::function<void(kvOptions::kvOptionsHolder&)> set;
    int32_t type;
    std::string host;
    uint16_t port;
    std::string login;
    std::string password;
};

class NetworkProxyFromHolder : public NetworkProxy, public testing::WithParamInterface<holderCase> {};

// Changes made in the holder take effect at the next read, without notification.
TEST_P(NetworkProxyFromHolder, NextReadSeesTheHolder) {
    cfgNetworkSettings settings(&testApp);
    settings.getSettings();
    GetParam().set(holder());
    const proxySettings_t s = settings.getSettings();
    EXPECT_EQ(s.type, GetParam().type);
    EXPECT_EQ(s.host, GetParam().host);
    EXPECT_EQ(s.port, GetParam().port);
    EXPECT_EQ(s.login, GetParam().login);
    EXPECT_EQ(s.password, GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkProxyFromHolder,
    testing::Values(holderCase{"Socks",
                               [](kvOptions::kvOptionsHolder& h) {
                                   h.setLLong("kvtest.net.proxy.prtype", 2);
                                   h.setString("kvtest.net.proxy.host", "proxy.local", false);
                                   h.setLLong("kvtest.net.proxy.prport", 1080);
                                   h.setString("kvtest.net.proxy.login", "u:1", false);
                                   h.setString("kvtest.net.proxy.pwd", "p:w", false);
                               },
                               2, "proxy.local", 1080, "u:1", "p:w"},
                    holderCase{
                        "PortKeepsItsLow16Bits",
                        [](kvOptions::kvOptionsHolder& h) { h.setLLong("kvtest.net.proxy.prport", 70000); },
                        0, "", 4464, "login", ""},
                    // Values edited in place (as a configuration page does) move no counter.
                    holderCase{"InPlaceEdit",
                               [](kvOptions::kvOptionsHolder& h) {
                                   h.getValue("kvtest.net.proxy.prtype")->fromString("1");
                               },
                               1, "", 443, "login", ""},
                    // A port stored as text is not an integer: the default applies.
                    holderCase{"PortOfAnotherType",
                               [](kvOptions::kvOptionsHolder& h) {
                                   h.remove("kvtest.net.proxy.prport");
                                   h.setString("kvtest.net.proxy.prport", "8080", false);
                               },
                               0, "", 443, "login", ""},
                    holderCase{"KeysOfAnotherApplicationAreNotRead",
                               [](kvOptions::kvOptionsHolder& h) { h.setLLong("other.net.proxy.prtype", 1); },
                               0, "", 443, "login", ""}),
    [](const testing::TestParamInfo<holderCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkProxy, SettingsSurviveTheOptionsFile) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kvNetworkProxyTest." + std::to_string(::getpid()) + ".cfg"))
                                 .string();
    {
        cfgNetworkSettings settings(&testApp);
        holder().setLLong("kvtest.net.proxy.prtype", 1);
        holder().setString("kvtest.net.proxy.host", "10.0.0.1", false);
        holder().setLLong("kvtest.net.proxy.prport", 8080);
        holder().setString("kvtest.net.proxy.pwd", "secret", false);
        ASSERT_TRUE(holder().saveToFile(path));
    }
    kvTest::testApplication restarted;
    ASSERT_TRUE(restarted.holder->loadFromFile(path));
    std::filesystem::remove(path);
    cfgNetworkSettings settings(&restarted);
    const proxySettings_t s = settings.getSettings();
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.host, "10.0.0.1");
    EXPECT_EQ(s.port, 8080);
    EXPECT_EQ(s.login, "login");
    EXPECT_EQ(s.password, "secret");
}

TEST_F(NetworkProxy, CountersAndChangeQuery) {
    cfgNetworkSettings settings(&testApp);
    const int32_t start = settings.settingsCounter();
    EXPECT_EQ(start, 1) << "the constructor reads once";
    settings.getSettings();
    settings.getSettings();
    EXPECT_EQ(settings.settingsCounter(), start + 2);

    int32_t seen = -1;
    EXPECT_TRUE(settings.settingsChanged(seen));
    EXPECT_FALSE(settings.settingsChanged(seen)) << "a re-read with the same values is no change";
    holder().setString("kvtest.net.proxy.host", "h", false);
    EXPECT_TRUE(settings.settingsChanged(seen));
    EXPECT_FALSE(settings.settingsChanged(seen));

    // The base's polling reload goes through the same path.
    holder().setString("kvtest.net.proxy.host", "h2", false);
    EXPECT_TRUE(settings.checkUpdate());
    EXPECT_TRUE(settings.settingsChanged(seen));
}

TEST_F(NetworkProxy, ProviderHandsOutTheCurrentSettings) {
    cfgNetworkSettings settings(&testApp);
    auto provider = settings.proxySettingsProvider();
    holder().setLLong("kvtest.net.proxy.prtype", 2);
    EXPECT_EQ(provider().type, 2);
}

TEST_F(NetworkProxy, PasswordKeyIsSecret) {
    cfgNetworkSettings settings(&testApp);
    EXPECT_TRUE(kvOptions::isSecretKey("kvtest.net.proxy.pwd"));
    EXPECT_EQ(kvOptions::loggableValue("kvtest.net.proxy.pwd", "secret"),
              std::string(kvOptions::hiddenValueText));
    EXPECT_FALSE(kvOptions::isSecretKey("kvtest.net.proxy.login"));
}

TEST(NetworkProxyWithoutApplication, AnswersNoProxy) {
    cfgNetworkSettings settings(nullptr);
    const proxySettings_t s = settings.getSettings();
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.port, 443);
    EXPECT_EQ(s.host, "");
    EXPECT_FALSE(settings.checkUpdate());
}

// Reads from several threads while the holder changes; run under the thread
// sanitizer this shows that reloads, copies and the base's polling do not race.
TEST_F(NetworkProxy, ConcurrentReadersAndAWriter) {
    cfgNetworkSettings settings(&testApp);
    std::vector<std::thread> readers;
    std::atomic<int> reads{0};
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            int32_t seen = -1;
            for (int i = 0; i < 200; ++i) {
                const proxySettings_t s = settings.getSettings();
                if (s.port == 443)
                    ++reads;
                settings.checkUpdate();
                settings.settingsChanged(seen);
            }
        });
    for (int i = 0; i < 200; ++i) {
        holder().setString("kvtest.net.proxy.host", "h" + std::to_string(i), false);
        holder().setLLong("kvtest.net.proxy.prtype", 1 + i % 2);
    }
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(reads.load(), 600);
    EXPECT_EQ(settings.getSettings().host, "h199");
    EXPECT_GE(settings.settingsCounter(), 1 + 600 + 600);
}

} // namespace
