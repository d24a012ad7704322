/*
 * Checks that blocks handed over under a key and a version come back with the right bytes after a
 * trip through a recovery file. The fixture registers an application around each of its tests,
 * because saving is refused until the application is known. Tests hand blocks to objects of that
 * application, then roundTrip writes them out and loads them into a second application, and the
 * strings it collects are compared. Two parameterised suites put the same length and version rule
 * to the copying and the exchanging hand-over. The rest covers refusals, removal on destruction,
 * blocks built on request and the restore handler.
 */
#include "debugging/recovery/recoverable.h"

#include "debugging/recovery/appRecoveryCtl.h"
#include "support/tempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Blocks are observed the way they survive a crash: written to a recovery
// file and restored into a fresh object of the same name.
class RecoverableTest : public ::testing::Test {
protected:
    kvTest::tempDir tmp{"kv_recoverable"};

    void SetUp() override {
        dir = tmp.path();
        // Uses the same name and directory as the second application in roundTrip, so the owner's
        // address is what tells the two apart.
        appRecoveryCtl::registerApplication(app(), {"recoApp", dir.string(), nullptr, nullptr});
    }
    void TearDown() override { appRecoveryCtl::unregisterApplication(app()); }

    recoveryOwner* app() { return &appTag; }

    // Saves the application's blocks, then restores them into a new object
    // named `name`; the blocks it received as "key=bytes".
    std::vector<std::string> roundTrip(const std::string& name, std::vector<int32_t> keysToAsk) {
        const std::string file = (dir / "roundtrip.rf").string();
        // EXPECT rather than ASSERT, since a fatal gtest assertion needs a function that returns
        // void.
        EXPECT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(file, 1, app()));
        std::vector<std::string> got;
        // A separate application so the saving objects do not take part.
        recoveryOwner otherOwner;
        recoveryOwner* other = &otherOwner;
        // Has to come before the probe saves anything: an object whose application is not
        // registered is refused.
        appRecoveryCtl::registerApplication(other, {"recoApp", dir.string(), nullptr, nullptr});
        {
            // Lives in its own scope, so the probe is gone before its application is unregistered
            // below.
            recoverable probe(name, other);
            probe.setRestoreHandler([&](int32_t key, std::istream& in, uint64_t size) {
                // The string is sized first and then filled with exactly size bytes. A block of
                // length 0 therefore still adds an entry, "5=" for key 5, which differs from no
                // entry at all.
                std::string s(size, '\0');
                in.read(s.data(), static_cast<std::streamsize>(size));
                got.push_back(std::to_string(key) + "=" + s);
                return true;
            });
            // Each key asked for is entered as an empty block with version -3 before the load.
            for (int32_t key : keysToAsk)
                probe.saveRecoveryData(key, nullptr, 0, -3);
            // The handler runs inside this call, so got is complete when it returns.
            appRecoveryCtl::loadRecoveryInfoFromFiles({file}, other);
        }
        appRecoveryCtl::unregisterApplication(other);
        return got;
    }

    // Only its address is used, as the identity of the fixture's application.
    recoveryOwner appTag;
    fs::path dir;
};

TEST_F(RecoverableTest, ObjectsWithoutNameOrApplicationTakeNoPart) {
    recoverable noName("", app());
    recoverable noApp("x", nullptr);
    EXPECT_FALSE(noName.isRegistered());
    EXPECT_FALSE(noApp.isRegistered());
    EXPECT_FALSE(noName.saveRecoveryData(1, "a", 1, 1));
    EXPECT_FALSE(noApp.saveRecoveryData(1, "a", 1, 1));
}

// isRegistered() and a successful save are separate matters: the object counts as registered
// although its application is unknown, and only the save reports that.
TEST_F(RecoverableTest, ObjectWhoseApplicationIsNotRegisteredIsRefused) {
    recoveryOwner late;
    recoverable early("early", &late);
    EXPECT_TRUE(early.isRegistered());
    EXPECT_FALSE(early.saveRecoveryData(1, "a", 1, 1));
}

// One second hand-over to key 5, which already holds "0123456789" with length 10 and version 7;
// expected is what the file must then give back.
struct handOver_t {
    const char* name;
    const char* second;
    int32_t secondLength;
    int32_t secondVersion;
    const char* expected;
};

class RecoverableHandOver : public RecoverableTest, public ::testing::WithParamInterface<handOver_t> {};

// The second call returns true even when the old bytes stay, so its result does not tell whether
// the block changed. Length 10 with version 7 keeps "0123456789", while version 8, or length 3
// with version 7, replaces it.
TEST_P(RecoverableHandOver, SecondHandOverReplacesOnlyWhenLengthOrVersionChanges) {
    recoverable obj("obj", app());
    ASSERT_TRUE(obj.saveRecoveryData(5, "0123456789", 10, 7));
    ASSERT_TRUE(
        obj.saveRecoveryData(5, GetParam().second, GetParam().secondLength, GetParam().secondVersion));
    EXPECT_EQ(roundTrip("obj", {5}), (std::vector<std::string>{std::string("5=") + GetParam().expected}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverableHandOver,
    ::testing::Values(handOver_t{"SameLengthSameVersionKeepsBytes", "abcdefghij", 10, 7, "0123456789"},
                      handOver_t{"NewVersionReplaces", "abcdefghij", 10, 8, "abcdefghij"},
                      handOver_t{"NewLengthReplaces", "abc", 3, 7, "abc"},
                      handOver_t{"NullWithNewVersionEmpties", nullptr, 0, 9, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The hand-over by exchange: the same rule of length and version, and what
// the caller holds afterwards (the previous bytes, or its own when kept).
struct swapOver_t {
    const char* name;
    // A string, because the exchange takes its length from the vector built from it and needs no
    // separate field.
    std::string second;
    int32_t secondVersion;
    const char* stored;
    std::string callerHolds;
};

class RecoverableSwap : public RecoverableTest, public ::testing::WithParamInterface<swapOver_t> {};

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The vector is both input and output. With "abc" and version 7 the length differs from 10, so the
// block takes "abc" and the caller is left with "0123456789"; with ten new bytes and version 7
// both sides keep what they had.
TEST_P(RecoverableSwap, SecondExchangeReplacesOnlyWhenLengthOrVersionChangesAndHandsBackTheOld) {
    recoverable obj("obj", app());
    std::vector<uint8_t> bytes = bytesOf("0123456789");
    ASSERT_TRUE(obj.swapRecoveryData(5, bytes, 7));
    EXPECT_TRUE(bytes.empty()) << "a new block had no bytes to hand back";
    bytes = bytesOf(GetParam().second);
    ASSERT_TRUE(obj.swapRecoveryData(5, bytes, GetParam().secondVersion));
    EXPECT_EQ(bytes, bytesOf(GetParam().callerHolds));
    EXPECT_EQ(roundTrip("obj", {5}), (std::vector<std::string>{std::string("5=") + GetParam().stored}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverableSwap,
    ::testing::Values(swapOver_t{"SameLengthSameVersionKeepsBoth", "abcdefghij", 7, "0123456789", "abcdefghij"},
                      swapOver_t{"NewVersionTrades", "abcdefghij", 8, "abcdefghij", "0123456789"},
                      swapOver_t{"NewLengthTrades", "abc", 7, "abc", "0123456789"},
                      swapOver_t{"EmptyWithNewVersionEmpties", "", 9, "", "0123456789"}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused exchange must leave the caller's vector as it was, or the bytes would be lost on both
// sides.
TEST_F(RecoverableTest, ExchangeIsRefusedWithoutAPart) {
    recoverable noName("", app());
    std::vector<uint8_t> bytes = bytesOf("kept");
    EXPECT_FALSE(noName.swapRecoveryData(1, bytes, 1));
    EXPECT_EQ(bytes, bytesOf("kept"));
}

TEST_F(RecoverableTest, CallerBufferMayBeReusedAtOnce) {
    recoverable obj("obj", app());
    std::string buffer = "first";
    obj.saveRecoveryData(1, buffer.data(), 5, 1);
    // Same length, so the characters are overwritten in place; a block that merely pointed at the
    // buffer would give "XXXXX".
    buffer = "XXXXX";
    EXPECT_EQ(roundTrip("obj", {1}), (std::vector<std::string>{"1=first"}));
}

TEST_F(RecoverableTest, DestroyedObjectLeavesNoEntries) {
    auto gone = std::make_unique<recoverable>("gone", app());
    recoverable kept("kept", app());
    gone->saveRecoveryData(1, "g", 1, 1);
    kept.saveRecoveryData(1, "k", 1, 1);
    gone.reset();
    // The probe enters key 1 under the name "gone" too, but the file holds no such block, so the
    // handler is not called and the list stays empty.
    EXPECT_TRUE(roundTrip("gone", {1}).empty());
    EXPECT_EQ(roundTrip("kept", {1}), (std::vector<std::string>{"1=k"}));
}

// An object that builds its block only when a file is about to be written.
class builtOnRequest : public recoverable {
public:
    builtOnRequest(const std::string& name, recoveryOwner* application) : recoverable(name, application) {}
    // Leaves while the override and asked still exist; once the base destructor runs, a virtual
    // call no longer reaches this class.
    ~builtOnRequest() override { leaveRecovery(); }
    void handOverRecoveryData() override {
        ++asked;
        const std::string text = "n" + std::to_string(asked);
        // The count doubles as the version. "n1" and "n2" have the same length, so with an
        // unchanged version the second text would be dropped and the block would stay "n1".
        saveRecoveryData(1, text.data(), static_cast<int32_t>(text.size()), asked);
    }
    int asked = 0;
};

// Each collection asks every object of the application once; one that left is asked no more,
// and writing a file by itself asks nobody.
TEST_F(RecoverableTest, ACollectionAsksEachObjectForWhatItBuildsOnlyForAFile) {
    builtOnRequest built("built", app());
    auto left = std::make_unique<builtOnRequest>("left", app());
    recoverable plain("plain", app());
    plain.saveRecoveryData(1, "p", 1, 1);
    EXPECT_EQ(built.asked, 0);
    appRecoveryCtl::collectHandOvers(app());
    appRecoveryCtl::collectHandOvers(app());
    EXPECT_EQ(built.asked, 2);
    EXPECT_EQ(left->asked, 2);
    left.reset();
    appRecoveryCtl::collectHandOvers(app());
    EXPECT_EQ(built.asked, 3);
    EXPECT_EQ(roundTrip("built", {1}), (std::vector<std::string>{"1=n3"}));
    EXPECT_EQ(roundTrip("plain", {1}), (std::vector<std::string>{"1=p"}));
    // The two round trips above each wrote a file, yet the count is still 3.
    EXPECT_EQ(built.asked, 3);
}

TEST(RecoverableRestore, DefaultAcceptsAndLatestHandlerAnswers) {
    // Restoring needs neither a name nor an application, unlike saving.
    recoverable plain("", nullptr);
    std::istringstream in("data");
    EXPECT_TRUE(plain.restoreRecoveryData(1, in, 4));
    EXPECT_EQ(in.tellg(), 0); // accepted without reading

    int first = 0, second = 0;
    plain.setRestoreHandler([&](int32_t, std::istream&, uint64_t) { return ++first, true; });
    plain.setRestoreHandler([&](int32_t key, std::istream&, uint64_t size) {
        ++second;
        return key == 2 && size == 4;
    });
    EXPECT_TRUE(plain.restoreRecoveryData(2, in, 4));
    EXPECT_FALSE(plain.restoreRecoveryData(3, in, 4));
    // Setting a handler replaces the one before, so the first is never called; the second ran for
    // both keys and refused key 3.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
}

} // namespace
