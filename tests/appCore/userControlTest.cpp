#include "appCore/userControl.h"

#include "options/kvOptionsHolder.h"
#include "options/secretKeys.h"
#include "utilities/md5.h"
#include "utilities/stringUtils.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

namespace {

using users::userControl;
using users::userRecord_t;

constexpr uint32_t fastIterations = 1000;

class UserControl : public ::testing::Test {
protected:
    kvOptions::kvOptionsHolder options{"app"};
    userControl users{options, fastIterations};

    userRecord_t makeUser(const std::string& name, const std::string& password, int32_t flags,
                          const std::string& operatorId = {}, bool enabled = true) {
        userRecord_t record;
        record.enabled = enabled;
        record.flags = flags;
        record.operatorId = operatorId;
        EXPECT_TRUE(users.setUserCredentials(record, name, password));
        return record;
    }
    void store(const std::vector<userRecord_t>& records) {
        dt::trString error;
        ASSERT_TRUE(users.setUsers(records, &error)) << error.text;
    }
    std::vector<userRecord_t> stored() {
        std::vector<userRecord_t> records;
        EXPECT_TRUE(users.getUsers(records));
        return records;
    }
    // The older salted-MD5 record, as an earlier version stored it.
    static userRecord_t legacyUser(const std::string& name, const std::string& password) {
        userRecord_t record;
        record.enabled = true;
        record.userName = name;
        record.flags = userRecord_t::flagAdministrator;
        record.salt = "Qx7#pLm2$vR9!kT4@wZ8&nB3*cF6^h";
        record.saltNumber = 0x01020304;
        // One buffer rather than the incremental feed, to pin the byte order.
        std::string bytes = name + std::string("\x04\x03\x02\x01", 4) + password + record.salt;
        kvUtils::md5Context_t context;
        kvUtils::md5Init(context);
        kvUtils::md5Update(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
        uint8_t digest[16];
        kvUtils::md5Final(digest, context);
        record.passwordHash = kvUtils::digestText(digest);
        return record;
    }
};

TEST_F(UserControl, NoUserOptionsMeansAnEmptyListAndLogonStaysOff) {
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(users.setEnabled(true), dt::trString("User list is empty", "users::userControl"));
    EXPECT_FALSE(users.isEnabled());
    EXPECT_FALSE(users.isLoggedOn());
    EXPECT_FALSE(users.logon("anyone", ""));
}

TEST_F(UserControl, LogonCopiesTheUserAndSetsTheOperatorIdUntilLogoff) {
    store({makeUser("boss", "s3cret", userRecord_t::flagAdministrator, "OP-7")});
    ASSERT_TRUE(users.logon("boss", "s3cret"));

    std::string name;
    EXPECT_TRUE(users.isLoggedOn(&name));
    EXPECT_EQ(name, "boss");
    userRecord_t logged;
    ASSERT_TRUE(users.getLoggedUser(logged));
    EXPECT_TRUE(logged.enabled);
    EXPECT_EQ(logged.operatorId, "OP-7");
    EXPECT_EQ(options.getString("app.operator.id", std::string()), "OP-7");

    EXPECT_TRUE(users.logoff());
    EXPECT_FALSE(users.isLoggedOn(&name));
    EXPECT_FALSE(users.getLoggedUser(logged));
}

struct logonCase_t {
    const char* name;
    std::string user;
    std::string password;
    bool accepted;
};

void PrintTo(const logonCase_t& c, std::ostream* os) {
    *os << c.name;
}

class UserControlLogon : public UserControl, public ::testing::WithParamInterface<logonCase_t> {};

TEST_P(UserControlLogon, AcceptsOnlyTheRightPasswordOfAnEnabledUser) {
    store({makeUser("boss", "pw", userRecord_t::flagAdministrator, "A"), makeUser("guest", "", 0, "G"),
           makeUser("gone", "pw", 0, "X", false), makeUser("twin", "one", 0, "T1"),
           makeUser("twin", "two", 0, "T2")});
    EXPECT_EQ(users.logon(GetParam().user, GetParam().password), GetParam().accepted);
    EXPECT_EQ(users.isLoggedOn(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserControlLogon,
                         ::testing::Values(logonCase_t{"right", "boss", "pw", true},
                                           logonCase_t{"wrongPassword", "boss", "pW", false},
                                           logonCase_t{"emptyForNonEmpty", "boss", "", false},
                                           logonCase_t{"nameIsCaseSensitive", "Boss", "pw", false},
                                           logonCase_t{"unknownName", "nobody", "pw", false},
                                           logonCase_t{"disabledUser", "gone", "pw", false},
                                           logonCase_t{"emptyPassword", "guest", "", true},
                                           logonCase_t{"twinFirst", "twin", "one", true},
                                           logonCase_t{"twinSecond", "twin", "two", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserControl, DuplicateNamesLogOnAsTheRecordWhosePasswordMatched) {
    store({makeUser("boss", "pw", userRecord_t::flagAdministrator), makeUser("twin", "one", 0, "T1"),
           makeUser("twin", "two", 0, "T2")});
    ASSERT_TRUE(users.logon("twin", "two"));
    EXPECT_EQ(options.getString("app.operator.id", std::string()), "T2");
}

TEST_F(UserControl, FailedLogonKeepsTheUserLoggedOn) {
    store({makeUser("boss", "pw", userRecord_t::flagAdministrator)});
    ASSERT_TRUE(users.logon("boss", "pw"));
    EXPECT_FALSE(users.logon("boss", "bad"));
    EXPECT_TRUE(users.isLoggedOn());
}

TEST_F(UserControl, NewHashesAreSaltedPbkdf2InSecretOptions) {
    userRecord_t record;
    record.userName = "boss";
    ASSERT_TRUE(users.setPassword(record, "pw"));
    const userRecord_t first = record;
    ASSERT_TRUE(users.setPassword(record, "pw"));

    EXPECT_EQ(first.passwordHash.rfind("$pbkdf2-sha256$1000$", 0), 0u) << first.passwordHash;
    EXPECT_FALSE(userControl::isLegacyHash(first.passwordHash));
    EXPECT_NE(first.salt, record.salt);
    EXPECT_NE(first.passwordHash, record.passwordHash);
    EXPECT_TRUE(userControl::verifyPassword(first, "pw"));
    EXPECT_TRUE(userControl::verifyPassword(record, "pw"));
    EXPECT_FALSE(userControl::verifyPassword(record, "pw "));

    for (const char* key : {"uac.ur0.ph", "uac.ur0.ps", "uac.ur0.pi"})
        EXPECT_TRUE(kvOptions::isSecretKey(key)) << key;
}

TEST_F(UserControl, PasswordNeedsAUserName) {
    userRecord_t record;
    record.salt = "keep";
    EXPECT_FALSE(users.setPassword(record, "pw"));
    EXPECT_EQ(record.salt, "keep");
    EXPECT_TRUE(record.passwordHash.empty());
}

TEST_F(UserControl, DamagedOrImplausibleHashesNeverVerify) {
    userRecord_t record;
    record.userName = "boss";
    ASSERT_TRUE(users.setPassword(record, "pw"));
    const std::string digest = record.passwordHash.substr(record.passwordHash.rfind('$'));
    for (std::string hash :
         {std::string("$pbkdf2-sha256$0") + digest, std::string("$pbkdf2-sha256$99999999999") + digest,
          std::string("$pbkdf2-sha256$") + digest, std::string("$other$1000") + digest, std::string(),
          record.passwordHash.substr(0, record.passwordHash.size() - 1)}) {
        record.passwordHash = hash;
        EXPECT_FALSE(userControl::verifyPassword(record, "pw")) << hash;
    }
}

TEST_F(UserControl, Md5HashStillVerifiesAndIsReplacedAtLogon) {
    const userRecord_t legacy = legacyUser("elder", "old-pw");
    ASSERT_TRUE(userControl::isLegacyHash(legacy.passwordHash));
    EXPECT_EQ(userControl::makeLegacyPasswordHash(legacy, "old-pw"), legacy.passwordHash);
    store({legacy});

    EXPECT_FALSE(users.logon("elder", "wrong"));
    EXPECT_EQ(stored().at(0).passwordHash, legacy.passwordHash) << "a failed logon rewrites nothing";

    ASSERT_TRUE(users.logon("elder", "old-pw"));
    const userRecord_t upgraded = stored().at(0);
    EXPECT_FALSE(userControl::isLegacyHash(upgraded.passwordHash));
    EXPECT_NE(upgraded.salt, legacy.salt);
    EXPECT_EQ(upgraded.userName, "elder");
    EXPECT_EQ(upgraded.flags, legacy.flags);

    users.logoff();
    EXPECT_TRUE(users.logon("elder", "old-pw"));
    users.logoff();
    EXPECT_FALSE(users.logon("elder", "wrong"));
}

TEST_F(UserControl, EnablingWithNobodyLoggedOnLogsOnTheConfigurator) {
    store({makeUser("boss", "pw", userRecord_t::flagAdministrator), makeUser("clerk", "pw", 0)});
    EXPECT_EQ(users.setEnabled(true), dt::trString("OK", ""));
    EXPECT_TRUE(users.isEnabled());
    EXPECT_TRUE(options.getBool("uac.en", false));
    EXPECT_TRUE(options.getBool("uac.en.try", false));
    std::string name;
    EXPECT_TRUE(users.isLoggedOn(&name));
    EXPECT_EQ(name, "configurator");

    // A fresh control starts with nobody logged on and the stored flag.
    userControl restarted(options, fastIterations);
    EXPECT_FALSE(restarted.isEnabled());
    restarted.loadEnabled();
    EXPECT_TRUE(restarted.isEnabled());
    EXPECT_FALSE(restarted.isLoggedOn());
}

TEST_F(UserControl, WhileEnabledOnlyAnAdministratorAdministrates) {
    store({makeUser("boss", "pw", userRecord_t::flagAdministrator), makeUser("clerk", "pw", 0)});
    ASSERT_EQ(users.setEnabled(true), dt::trString("OK", ""));
    users.logoff();

    std::vector<userRecord_t> records{userRecord_t{}};
    EXPECT_FALSE(users.getUsers(records));
    EXPECT_EQ(records.size(), 1u) << "left untouched";
    EXPECT_EQ(users.setEnabled(true), dt::trString("OK", "")) << "state already in force";
    EXPECT_EQ(users.setEnabled(false), dt::trString("Can not administrate users", "users::userControl"));

    ASSERT_TRUE(users.logon("clerk", "pw"));
    dt::trString error;
    EXPECT_FALSE(users.setUsers({makeUser("boss", "pw", userRecord_t::flagAdministrator)}, &error));
    EXPECT_EQ(error, dt::trString("Access denied!!!", "users::userControl"));

    ASSERT_TRUE(users.logon("boss", "pw"));
    EXPECT_EQ(users.setEnabled(false), dt::trString("OK", ""));
    EXPECT_FALSE(users.isEnabled());
    EXPECT_FALSE(options.getBool("uac.en", true));
    EXPECT_FALSE(options.getBool("uac.en.try", true));
    EXPECT_TRUE(users.isLoggedOn()) << "switching off keeps the logon";
}

TEST_F(UserControl, ListWithoutAdministratorIsRefused) {
    dt::trString error;
    EXPECT_FALSE(users.setUsers({}, &error));
    EXPECT_EQ(error, dt::trString("No administrators found!!!", "users::userControl"));
    EXPECT_FALSE(
        users.setUsers({makeUser("boss", "pw", userRecord_t::flagAdministrator, "", false)}, nullptr));
    EXPECT_EQ(options.getLLong("uac.ulc", int64_t{-1}), -1) << "nothing written";

    options.setLLong("uac.ulc", 1);
    options.setString("uac.ur0.un", "clerk", false);
    options.setString("uac.ur0.ps", "salt", false);
    options.setBool("uac.ur0.en", true, false);
    EXPECT_EQ(users.setEnabled(true), dt::trString("No administrators found!!!", "users::userControl"));
    EXPECT_FALSE(users.isEnabled());
}

TEST_F(UserControl, LoadSkipsIncompleteRecordsAndHonoursTheCount) {
    store({makeUser("a", "1", userRecord_t::flagAdministrator), makeUser("b", "2", 0),
           makeUser("c", "3", userRecord_t::flagInLogonList), makeUser("d", "4", 0),
           makeUser("e", "5", userRecord_t::flagInLogonList)});
    store({makeUser("x", "1", userRecord_t::flagAdministrator | userRecord_t::flagInLogonList),
           makeUser("y", "2", userRecord_t::flagInLogonList)});
    EXPECT_TRUE(options.getString("uac.ur4.un", std::string()) == "e") << "old entries stay";
    auto records = stored();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].userName, "y");

    options.setLLong("uac.ulc", 3);
    options.remove("uac.ur1.ps");
    records = stored();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].userName, "x");
    EXPECT_EQ(records[1].userName, "c");

    std::vector<std::string> names{"stale"};
    EXPECT_TRUE(users.getLogonList(names));
    EXPECT_EQ(names, (std::vector<std::string>{"x", "c"}));
}

TEST_F(UserControl, RecordFieldsSurviveStoreAndLoad) {
    userRecord_t record = makeUser("boss", "pw", 3, "OP");
    record.lu = "lu-text";
    record.sh = "sh-text";
    store({record});
    const auto loaded = stored().at(0);
    EXPECT_EQ(loaded.enabled, record.enabled);
    EXPECT_EQ(loaded.userName, record.userName);
    EXPECT_EQ(loaded.operatorId, record.operatorId);
    EXPECT_EQ(loaded.lu, record.lu);
    EXPECT_EQ(loaded.sh, record.sh);
    EXPECT_EQ(loaded.salt, record.salt);
    EXPECT_EQ(loaded.saltNumber, record.saltNumber);
    EXPECT_EQ(loaded.passwordHash, record.passwordHash);
    EXPECT_EQ(loaded.flags, record.flags);
}

} // namespace
