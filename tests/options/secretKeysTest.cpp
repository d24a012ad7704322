/*
 * Checks which option keys count as secret, so that loggableValue() replaces their values with a
 * fixed text while other values pass unchanged. The first test covers the built-in rules, the
 * second the suffixes that modules add at run time.
 */
#include "options/secretKeys.h"

#include <gtest/gtest.h>
#include <string>

using namespace kvOptions;

TEST(SecretKeys, KnownSecretsAndLookalikes) {
    struct row {
        const char* key;
        bool secret;
    };
    // The end of the key decides: "net.proxy.pwd" matches with or without a prefix, but not once
    // ".len" follows. The "other.ph" row shows that some endings count only under certain keys.
    const row rows[] = {
        {"zmAppDefault.net.proxy.pwd", true},
        {"net.proxy.pwd", true},
        {"compOpts.mail1.smtp-password", true},
        {"hw3.auth.key", true},
        {"uac.ur0.ph", true},
        {"uac.ur17.ps", true},
        {"uac.ur2.pi", true},
        {"uac.ur0.un", false},
        {"uac.ur0.oi", false},
        {"uac.en", false},
        {"zmAppDefault.net.proxy.prtype", false},
        {"zmAppDefault.net.proxy.pwd.len", false},
        {"other.ph", false},
        {"app.gui.scalef2", false},
        {"", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(isSecretKey(r.key), r.secret) << r.key;
    EXPECT_EQ(loggableValue("uac.ur0.ph", "abc"), hiddenValueText);
    EXPECT_EQ(loggableValue("uac.ur0.un", "abc"), "abc");
}

TEST(SecretKeys, ModulesExtendTheList) {
    // The list is process-wide: fresh names keep repeated runs independent.
    static int run = 0;
    const std::string token = ".tokenX" + std::to_string(run), seed = ".seedX" + std::to_string(run);
    ++run;
    EXPECT_FALSE(isSecretKey("hw0.locator" + token));
    addSecretKeySuffix(token);
    addSecretKeySuffix(token); // a repeat changes nothing
    addSecretKeySuffix("");    // ignored, or every key would be secret
    EXPECT_TRUE(isSecretKey("hw0.locator" + token));
    EXPECT_FALSE(isSecretKey("hw0.locator.token"));

    // The second argument narrows the suffix to keys that begin with it, so "msess0" matches and
    // "hw0" does not.
    addSecretKeySuffix(seed, "msess");
    EXPECT_TRUE(isSecretKey("msess0" + seed));
    EXPECT_FALSE(isSecretKey("hw0" + seed));
    EXPECT_FALSE(isSecretKey("app.gui.scalef2"));
}
