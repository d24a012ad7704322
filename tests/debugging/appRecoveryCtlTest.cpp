#include "debugging/recovery/appRecoveryCtl.h"

#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "debugging/recovery/recoverable.h"
#include "support/allocationProbe.h"
#include "support/tempDir.h"
#include "support/traceLog.h"
#include "utilities/numericUtils.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readAll(std::istream& in, uint64_t size) {
    std::string s(size, '\0');
    in.read(s.data(), static_cast<std::streamsize>(size));
    return s;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A task control's host for a notification centre: nothing runs.
struct idleTaskHost : kvApp::taskControlHost {
    bool isRunning() const override { return false; }
    std::string getAppId() const override { return "testApp"; }
    void registerTaskThread(const dt::trString&, kvApp::taskElement*) override {}
    void unregisterTaskThread(kvApp::taskElement*) override {}
};

// Each test works in a fresh folder that is also the working directory (the
// separate files live below it) and leaves the process-wide controller as
// it found it.
class AppRecoveryCtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd = fs::current_path();
        fs::current_path(dir);
        binding.id = "testApp";
        binding.folder = (dir / "store").string();
        appRecoveryCtl::registerApplication(app(), binding);
    }
    void TearDown() override {
        objects.clear();
        appRecoveryCtl::unregisterApplication(app());
        appRecoveryCtl::setStoringEnabled(true);
        appRecoveryCtl::setRecoveryMode(false);
        appRecoveryCtl::setSkipRecovery(false);
        appRecoveryCtl::setSkipAfterFaults(false);
        appRecoveryCtl::setShutdownNote(false);
        fs::current_path(oldCwd);
    }

    recoveryOwner* app() { return &appTag; }

    // An object whose restore handler records what it gets and answers `answer`.
    recoverable& object(const std::string& name, bool answer = true) {
        objects.push_back(std::make_unique<recoverable>(name, app()));
        recoverable* obj = objects.back().get();
        obj->setRestoreHandler([this, name, answer](int32_t key, std::istream& in, uint64_t size) {
            restored.push_back(name + "." + std::to_string(key) + "=" + readAll(in, size));
            return answer;
        });
        return *obj;
    }

    std::vector<std::string> files() { return appRecoveryCtl::recoveryFilePaths(app()); }

    static bool unzipTestPasses(const std::string& path) {
        return std::system(("unzip -tqq '" + path + "' >/dev/null 2>&1").c_str()) == 0;
    }

    recoveryOwner appTag;
    fs::path oldCwd;
    kvTest::tempDir tmp{"kv_apprecc"};
    fs::path dir = tmp.path();
    appRecoveryCtl::appBinding_t binding;
    std::vector<std::unique_ptr<recoverable>> objects;
    std::vector<std::string> restored;
};

TEST_F(AppRecoveryCtlTest, FilePathsAreTheTwoNumberedFilesInTheStoreFolder) {
    const auto paths = files();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], binding.folder + "/appRecovery.rf1");
    EXPECT_EQ(paths[1], binding.folder + "/appRecovery.rf2");
    EXPECT_TRUE(appRecoveryCtl::recoveryFilePaths(nullptr).empty());
}

TEST_F(AppRecoveryCtlTest, AlternatingFilesAreValidZipsWithOneEntryPerBlock) {
    auto& mo = object("mo");
    const std::string big(5000, 'x');
    ASSERT_TRUE(mo.saveRecoveryData(1, big.data(), static_cast<int32_t>(big.size()), 1));
    ASSERT_TRUE(mo.saveRecoveryData(-2, "ab", 2, 1));

    const auto paths = files();
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app())); // creates the missing folder
    ASSERT_TRUE(mo.saveRecoveryData(1, "second", 6, 2));
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[1], 9, app()));

    for (const auto& p : paths) {
        EXPECT_TRUE(unzipTestPasses(p)) << p;
        EXPECT_FALSE(appRecoveryCtl::isBrokenRecoveryFile(p)) << p;
    }
    const std::string build = std::to_string(kvUtils::softwareVersionBuild());
    std::string listing;
    if (FILE* pipe = ::popen(("unzip -Z1 '" + paths[1] + "'").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe))
            listing += buf;
        ::pclose(pipe);
    }
    EXPECT_EQ(listing, "cf-x64.win." + build + ".mo.1.bin\ncf-x64.win." + build + ".mo.-2.bin\n");
}

TEST_F(AppRecoveryCtlTest, NewestIntactFileIsRestoredAndTruncatedNewestFallsBack) {
    auto& mo = object("mo");
    const auto paths = files();
    mo.saveRecoveryData(1, "older", 5, 1);
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    mo.saveRecoveryData(1, "newer", 5, 2);
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[1], 0, app()));
    fs::last_write_time(paths[0], fs::file_time_type::clock::now() - std::chrono::hours(1));

    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recovered);
    EXPECT_EQ(restored, (std::vector<std::string>{"mo.1=newer"}));

    const std::string whole = readFile(paths[1]);
    writeFile(paths[1], whole.substr(0, whole.size() / 2)); // cut short while written
    EXPECT_TRUE(appRecoveryCtl::isBrokenRecoveryFile(paths[1]));
    restored.clear();
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recovered);
    EXPECT_EQ(restored, (std::vector<std::string>{"mo.1=older"}));
}

// An entry declaring more bytes than its stored bytes can give is broken, and
// found so without making room for the declared size first.
TEST_F(AppRecoveryCtlTest, EntryDeclaringMoreThanItsBytesCanGiveIsBroken) {
    auto& mo = object("mo");
    const std::string big(5000, 'x');
    ASSERT_TRUE(mo.saveRecoveryData(1, big.data(), static_cast<int32_t>(big.size()), 1));
    const auto paths = files();
    auto patch32 = [](std::string& bytes, size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            bytes[at + static_cast<size_t>(b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
    };
    struct sizeCase {
        const char* name;
        int level;
        uint32_t declared;
    };
    for (const auto& c : {sizeCase{"stored entry one byte longer", 0, 5001},
                          sizeCase{"deflated entry of 2 GB", 9, 0x7FFFFFF0u},
                          sizeCase{"entry beyond any block length", 9, 0xFFFFFFF0u}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], c.level, app()));
        std::string zip = readFile(paths[0]);
        // The uncompressed size: at 22 in the local header, at 24 in the central directory entry.
        const size_t local = zip.find(std::string("PK\x03\x04", 4));
        const size_t central = zip.find(std::string("PK\x01\x02", 4));
        ASSERT_NE(local, std::string::npos);
        ASSERT_NE(central, std::string::npos);
        patch32(zip, local + 22, c.declared);
        patch32(zip, central + 24, c.declared);
        writeFile(paths[0], zip);

        kvTest::allocationProbe probe;
        EXPECT_TRUE(appRecoveryCtl::isBrokenRecoveryFile(paths[0]));
        EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles({paths[0]}, app()),
                  appRecoveryStatus_t::recoveryFailed);
        EXPECT_TRUE(restored.empty());
        if (kvTest::allocationProbe::available()) {
            EXPECT_LT(probe.largest(), size_t{1} << 20);
        }
    }
}

TEST_F(AppRecoveryCtlTest, StatusWithoutUsableFiles) {
    object("mo").saveRecoveryData(1, "x", 1, 1);
    const auto paths = files();
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles({}, app()), appRecoveryStatus_t::started);
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::started);

    fs::create_directories(binding.folder);
    writeFile(paths[0], "not a zip at all");
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recoveryFailed);
    EXPECT_TRUE(restored.empty());
}

// A failed block loses its own data only: the start says the restore was partial.
TEST_F(AppRecoveryCtlTest, FailedOrMissingBlockMakesRecoveryPartial) {
    auto& good = object("good");
    auto& bad = object("bad", false);
    good.saveRecoveryData(1, "g", 1, 1);
    bad.saveRecoveryData(1, "b", 1, 1);
    const auto paths = files();
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()),
              appRecoveryStatus_t::partiallyRecovered);
    EXPECT_EQ(restored, (std::vector<std::string>{"good.1=g", "bad.1=b"})); // the good one stays restored

    // A key the file does not hold counts against the result too.
    restored.clear();
    objects.erase(objects.begin() + 1);
    good.saveRecoveryData(2, "new key", 7, 1);
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()),
              appRecoveryStatus_t::partiallyRecovered);
    EXPECT_EQ(restored, (std::vector<std::string>{"good.1=g"}));
}

namespace {
// Key 0 is its records: without them the file is of no use.
class essentialObject : public recoverable {
public:
    essentialObject(const std::string& name, recoveryOwner* owner) : recoverable(name, owner) {}
    bool isEssentialRecoveryBlock(int32_t key) const override { return key == 0; }
};
} // namespace

// Two files, the newer one damaged in one block: a damaged essential block
// sends the restore to the older file, any other block is lost alone.
TEST_F(AppRecoveryCtlTest, NewerFileWithFailedEssentialBlockIsPassedOverForTheOlder) {
    struct damageCase {
        const char* name;
        int32_t damagedKey;
        appRecoveryStatus_t status;
        std::string restoredFrom; // "older" or "newer"
        std::vector<std::string> kept;
    };
    const damageCase cases[] = {
        {"records", 0, appRecoveryStatus_t::recovered, "older", {"tm.5=newer", "tm.0=older", "tm.5=older"}},
        {"one list", 5, appRecoveryStatus_t::partiallyRecovered, "newer", {"tm.0=newer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paths = files();
        std::vector<std::string> kept;
        {
            essentialObject writer("tm", app());
            for (const char* when : {"older", "newer"}) {
                writer.saveRecoveryData(0, when, 5, when[0]);
                writer.saveRecoveryData(5, when, 5, when[0]);
                ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[when[0] == 'o' ? 0 : 1], 1, app()));
            }
        }
        fs::last_write_time(paths[0], fs::file_time_type::clock::now() - std::chrono::hours(1));
        essentialObject reader("tm", app());
        reader.saveRecoveryData(0, nullptr, 0, -1);
        reader.saveRecoveryData(5, nullptr, 0, -1);
        reader.setRestoreHandler([&](int32_t key, std::istream& in, uint64_t size) {
            const std::string data = readAll(in, size);
            if (data == "newer" && key == c.damagedKey)
                return false;
            kept.push_back("tm." + std::to_string(key) + "=" + data);
            return true;
        });
        EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), c.status);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(appRecoveryCtl::restoredRecoveryFile(), c.restoredFrom == "older" ? paths[0] : paths[1]);
        fs::remove(paths[0]);
        fs::remove(paths[1]);
    }
}

// Fault: a restore left the controller holding the blocks the object handed before it. An object
// that hands its restored state later (the flight's state, from the session's worker) had a file
// written in between carry its state from before the restore; a kill after that file lost the
// flight's state. Such a file now carries what was restored, and the object's next hand-over
// replaces it even when it repeats the size and version it handed before the restore.
TEST_F(AppRecoveryCtlTest, AFileWrittenBeforeTheObjectHandsItsRestoredStateCarriesThatState) {
    const auto paths = files();
    {
        recoverable writer("st", app());
        ASSERT_TRUE(writer.saveRecoveryData(0, "flyup!", 6, 7));
        ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    }
    auto& st = object("st");
    ASSERT_TRUE(st.saveRecoveryData(0, "prep..", 6, 0)); // as made, before the restore
    ASSERT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recovered);
    ASSERT_EQ(restored, (std::vector<std::string>{"st.0=flyup!"}));

    // Saved before the object handed anything again.
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[1], 1, app()));
    fs::remove(paths[0]);
    restored.clear();
    ASSERT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recovered);
    EXPECT_EQ(restored, (std::vector<std::string>{"st.0=flyup!"}));

    // Its next block, the size and version it handed before the restore.
    ASSERT_TRUE(st.saveRecoveryData(0, "done..", 6, 0));
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    fs::remove(paths[1]);
    restored.clear();
    ASSERT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recovered);
    EXPECT_EQ(restored, (std::vector<std::string>{"st.0=done.."}));
}

// A file written after a termination request in flight says so when it restores.
// Fault: a file deflates again only the pieces of a block that changed since the last file; a
// piece left stale, or pieces that do not join into one entry, restore other bytes than the
// block's. Each step changes the block and writes a file, which must restore the block as the
// test itself keeps it.
TEST_F(AppRecoveryCtlTest, EachFileRestoresTheBlockAsItIsNow) {
    auto& mo = object("mo");
    std::string image;
    uint32_t seed = 12345;
    auto fill = [&seed](std::string& bytes, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes[i] = static_cast<char>('a' + (seed >> 16) % 7); // compressible, not uniform
        }
    };
    int32_t version = 0;
    int32_t handed = -1;
    // Hands image over as a patch naming the stretches given, built on the version handed before.
    auto patch = [&](const appRecoveryCtl::spanList_t& changed, int32_t base) {
        const std::vector<uint8_t> bytes(image.begin(), image.end());
        ++version;
        ASSERT_TRUE(mo.patchRecoveryData(1, bytes, changed, base, version));
        handed = version;
    };
    struct step_t {
        const char* what;
        int level;
        std::function<void()> apply;
    };
    const step_t steps[] = {
        {"first hand-over, over several pieces", 1,
         [&] {
             image.resize(200000);
             fill(image, 0, image.size());
             patch({{0, image.size()}}, handed);
         }},
        {"grown", 1,
         [&] {
             image.resize(203000);
             fill(image, 200000, 203000);
             patch({{200000, 3000}}, handed);
         }},
        {"grown, the new bytes not named: they are new all the same", 1,
         [&] {
             image.resize(206000);
             fill(image, 203000, 206000);
             patch({}, handed);
         }},
        {"one byte of the first piece", 1,
         [&] {
             image[10] = 'Z';
             patch({{10, 1}}, handed);
         }},
        {"bytes across a piece boundary, deflated harder", 9,
         [&] {
             fill(image, 65530, 65546);
             patch({{65530, 16}}, handed);
         }},
        {"unchanged, stored", 0, [] {}},
        {"deflated again after a change", 1,
         [&] {
             image[150000] = 'Y';
             patch({{150000, 1}}, handed);
         }},
        {"cut short inside a piece", 1,
         [&] {
             image.resize(70000);
             patch({}, handed);
         }},
        {"built on a version the block no longer has: all of it", 1,
         [&] {
             fill(image, 0, image.size());
             patch({{0, 1}}, handed + 100);
         }},
        {"replaced by a plain hand-over", 1,
         [&] {
             image.assign(90000, 'q');
             ASSERT_TRUE(mo.saveRecoveryData(1, image.data(), static_cast<int32_t>(image.size()), ++version));
         }},
        {"a plain hand-over that changes a later piece only", 1,
         [&] {
             image[80000] = 'r';
             ASSERT_TRUE(mo.saveRecoveryData(1, image.data(), static_cast<int32_t>(image.size()), ++version));
         }},
        {"a plain hand-over that grows it", 1,
         [&] {
             image.append(40000, 's');
             ASSERT_TRUE(mo.saveRecoveryData(1, image.data(), static_cast<int32_t>(image.size()), ++version));
         }},
        {"a plain hand-over that cuts it short", 1,
         [&] {
             image.resize(70000);
             ASSERT_TRUE(mo.saveRecoveryData(1, image.data(), static_cast<int32_t>(image.size()), ++version));
         }},
        {"grown after the plain hand-over", 6,
         [&] {
             const size_t was = image.size();
             image.resize(was + 500);
             fill(image, was, image.size());
             patch({{was, 500}}, version);
         }},
    };
    const auto paths = files();
    size_t file = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply();
        const std::string& path = paths[file++ % 2];
        ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(path, step.level, app()));
        EXPECT_TRUE(unzipTestPasses(path));
        restored.clear();
        ASSERT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles({path}, app()), appRecoveryStatus_t::recovered);
        ASSERT_EQ(restored.size(), 1u);
        EXPECT_TRUE(restored[0] == "mo.1=" + image)
            << restored[0].size() << " bytes for " << image.size() + 5;
    }
}

TEST_F(AppRecoveryCtlTest, ShutdownNoteMakesTheRestoreSayShutdown) {
    auto& mo = object("mo");
    mo.saveRecoveryData(1, "x", 1, 1);
    const auto paths = files();
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recovered);
    appRecoveryCtl::setShutdownNote(true);
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    appRecoveryCtl::setShutdownNote(false);
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()),
              appRecoveryStatus_t::recoveredAfterShutdown);
    EXPECT_EQ(restored, (std::vector<std::string>{"mo.1=x", "mo.1=x"}));
}

// Fault: two saves of one file at a time (the periodic saver and a save asked
// for now) shared the fresh file beside it; one renamed it away under the
// other, which then failed, or the file held both writes mixed.
TEST_F(AppRecoveryCtlTest, SavesOfOneFileAtATimeBothSucceedAndLeaveItWhole) {
    auto& mo = object("mo");
    std::string big(1 << 21, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    ASSERT_TRUE(mo.saveRecoveryData(1, big.data(), static_cast<int32_t>(big.size()), 1));
    const std::string path = files()[0];
    constexpr int kRounds = 12;
    std::atomic<int> failed{0};
    const auto saveRounds = [&] {
        for (int round = 0; round < kRounds; ++round)
            if (!appRecoveryCtl::saveRecoveryInfoToFile(path, 1, app()))
                failed.fetch_add(1);
    };
    std::thread other(saveRounds);
    saveRounds();
    other.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_FALSE(fs::exists(path + ".new"));
    EXPECT_TRUE(unzipTestPasses(path));
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(files(), app()), appRecoveryStatus_t::recovered);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_TRUE(restored[0] == "mo.1=" + big) << "the restored block differs from the saved one";
}

// A save that cannot be finished leaves the file it would replace as it was.
TEST_F(AppRecoveryCtlTest, FailedSaveLeavesTheOldFileWhole) {
    auto& mo = object("mo");
    mo.saveRecoveryData(1, "old", 3, 1);
    const auto paths = files();
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    EXPECT_FALSE(fs::exists(paths[0] + ".new")) << "the fresh file takes the old one's place";
    const std::string before = readFile(paths[0]);
    fs::create_directories(paths[0] + ".new"); // the fresh file cannot be written
    mo.saveRecoveryData(1, "new", 3, 2);
    EXPECT_FALSE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    EXPECT_EQ(readFile(paths[0]), before);
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recovered);
    EXPECT_EQ(restored, (std::vector<std::string>{"mo.1=old"}));
}

TEST_F(AppRecoveryCtlTest, ClosedGateRefusesBlocks) {
    auto& mo = object("mo");
    appRecoveryCtl::setStoringEnabled(false);
    EXPECT_FALSE(appRecoveryCtl::isStoringEnabled());
    EXPECT_FALSE(mo.saveRecoveryData(1, "x", 1, 1));
    appRecoveryCtl::setStoringEnabled(true);
    EXPECT_TRUE(mo.saveRecoveryData(1, "y", 1, 1));
}

TEST_F(AppRecoveryCtlTest, EmptyApplicationWritesAnEmptyArchive) {
    const auto paths = files();
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    EXPECT_FALSE(appRecoveryCtl::isBrokenRecoveryFile(paths[0]));
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recoveryFailed);
}

TEST_F(AppRecoveryCtlTest, SaveFailureIsReportedOnceAndPostedAsNotification) {
    idleTaskHost host;
    kvApp::taskControl tasks(host);
    auto centre = std::make_unique<notifications::notifications>(tasks);
    recoveryOwner otherOwner;
    recoveryOwner* other = &otherOwner;
    appRecoveryCtl::appBinding_t b{"other", (dir / "blocker").string(), nullptr, centre.get()};
    appRecoveryCtl::registerApplication(other, b);

    writeFile(b.folder, "a file where the folder should be");
    const auto paths = appRecoveryCtl::recoveryFilePaths(other);
    EXPECT_FALSE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, other));
    EXPECT_FALSE(appRecoveryCtl::saveRecoveryInfoToFile(paths[1], 1, other));
    EXPECT_EQ(centre->count(), 1u);
    // A good save ends the streak: the next failure is reported again.
    EXPECT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile((dir / "ok.rf").string(), 1, other));
    EXPECT_FALSE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, other));
    EXPECT_EQ(centre->count(), 2u);

    appRecoveryCtl::unregisterApplication(other);
    tasks.waitFullStop();
    centre.reset();
}

TEST_F(AppRecoveryCtlTest, NotificationCentreCanBeAttachedAfterRegistration) {
    idleTaskHost host;
    kvApp::taskControl tasks(host);
    auto centre = std::make_unique<notifications::notifications>(tasks);
    recoveryOwner lateOwner;
    recoveryOwner* late = &lateOwner;
    appRecoveryCtl::appBinding_t b{"late", (dir / "lateBlocker").string(), nullptr, nullptr};
    appRecoveryCtl::registerApplication(late, b);
    writeFile(b.folder, "a file where the folder should be");
    const auto paths = appRecoveryCtl::recoveryFilePaths(late);

    // A good save first ends any failure streak an earlier test left in this process.
    EXPECT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile((dir / "ok1.rf").string(), 1, late));
    appRecoveryCtl::setNotifier(late, centre.get());
    EXPECT_FALSE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, late));
    EXPECT_EQ(centre->count(), 1u);

    // Detached before the centre goes: a later failure must not reach it.
    appRecoveryCtl::setNotifier(late, nullptr);
    EXPECT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile((dir / "ok2.rf").string(), 1, late));
    EXPECT_FALSE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, late));
    EXPECT_EQ(centre->count(), 1u);

    appRecoveryCtl::unregisterApplication(late);
    tasks.waitFullStop();
    centre.reset();
}

TEST_F(AppRecoveryCtlTest, SeparateFilesUseAppFolderAndAreReadOnlyInRecoveryMode) {
    auto& mo = object("mo");
    mo.saveRecoveryData(3, "fault", 5, 1);
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToSeparateFiles());
    EXPECT_EQ(readFile("testApp/reco/mo.3.bin"), "fault");

    EXPECT_TRUE(appRecoveryCtl::loadRecoveryInfoFromSeparateFiles()); // not in recovery mode: nothing
    EXPECT_TRUE(restored.empty());
    EXPECT_TRUE(fs::exists("testApp/reco/mo.3.bin"));
}

TEST_F(AppRecoveryCtlTest, FilesAndFoldersAreTheOwnersOnly) {
    // The blocks hold the options, the proxy password among them.
    auto& mo = object("mo");
    mo.saveRecoveryData(1, "secret", 6, 1);
    const auto paths = files();
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app())); // makes the store folder
    writeFile(paths[1], "left by an older version");
    fs::permissions(paths[1], fs::perms::others_read, fs::perm_options::add);
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[1], 1, app()));
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToSeparateFiles());

    const auto mode = [](const std::string& p) { return fs::status(p).permissions() & fs::perms::all; };
    for (const std::string& file : {paths[0], paths[1], std::string("testApp/reco/mo.1.bin")})
        EXPECT_EQ(mode(file), fs::perms::owner_read | fs::perms::owner_write) << file;
    for (const std::string& folder : {binding.folder, std::string("testApp"), std::string("testApp/reco")})
        EXPECT_EQ(mode(folder), fs::perms::owner_all) << folder;
}

struct separateCase_t {
    const char* name;
    bool separateNewer;
    const char* expected;
    // The fault's save is cut while it writes its second block.
    bool cut = false;
};

void PrintTo(const separateCase_t& row, std::ostream* out) {
    *out << row.name;
}

class SeparateFilesRestore : public AppRecoveryCtlTest,
                             public ::testing::WithParamInterface<separateCase_t> {
protected:
    // The save in a process of its own whose files may not grow past 4 KiB:
    // the write that passes it ends the process (SIGXFSZ) in the middle of
    // the save, as a bound, a kill or a power cut ends one. Whether it did.
    static bool saveCutInTheMiddle() {
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit noCore{0, 0};
            const rlimit small{4096, 4096};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setrlimit(RLIMIT_FSIZE, &small);
            appRecoveryCtl::saveRecoveryInfoToSeparateFiles();
            ::_exit(0);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
               WTERMSIG(status) == SIGXFSZ;
    }
};

TEST_P(SeparateFilesRestore, NewerSetWinsAndSeparateFilesAreRemoved) {
    kvTest::traceLog log({"apprecc"});
    auto& mo = object("mo");
    // 8000 bytes: more than the cut save may write to one file.
    auto& big = object("big");
    const auto eightThousand = [](const std::string& eight) {
        std::string text;
        for (int i = 0; i < 1000; ++i)
            text += eight;
        return text;
    };
    const auto paths = files();
    mo.saveRecoveryData(1, "periodic", 8, 1);
    big.saveRecoveryData(1, eightThousand("periodic").data(), 8000, 1);
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    mo.saveRecoveryData(1, "at fault", 8, 2);
    big.saveRecoveryData(1, eightThousand("at fault").data(), 8000, 2);
    if (GetParam().cut)
        ASSERT_TRUE(saveCutInTheMiddle());
    else
        ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToSeparateFiles());
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(paths[0], now - std::chrono::minutes(GetParam().separateNewer ? 5 : 1));
    for (const auto& entry : fs::directory_iterator("testApp/reco"))
        fs::last_write_time(entry.path(), now - std::chrono::minutes(GetParam().separateNewer ? 1 : 5));

    appRecoveryCtl::setRecoveryMode(true);
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recovered);
    EXPECT_EQ(restored, (std::vector<std::string>{std::string("mo.1=") + GetParam().expected,
                                                  "big.1=" + eightThousand(GetParam().expected)}));
    EXPECT_TRUE(fs::is_empty("testApp/reco")) << "the blocks, their record and what a cut save left are removed";
    if (GetParam().separateNewer && !GetParam().cut) {
        EXPECT_EQ(appRecoveryCtl::getStartStatus(), appRecoveryStatus_t::recovered);
    }
    EXPECT_EQ(log.has("Recovery files of the fault in ./testApp/reco/ passed over for the periodic file: "
                      "their save did not end"),
              GetParam().cut);
}

INSTANTIATE_TEST_SUITE_P(Order, SeparateFilesRestore,
                         ::testing::Values(separateCase_t{"SeparateNewer", true, "at fault"},
                                           separateCase_t{"PeriodicNewer", false, "periodic"},
                                           separateCase_t{"SeparateCutInTheMiddle", true, "periodic", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppRecoveryCtlTest, SkipRecoverySetsFilesAsideInsteadOfRestoring) {
    auto& mo = object("mo");
    mo.saveRecoveryData(1, "crashy", 6, 1);
    const auto paths = files();
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToSeparateFiles());

    appRecoveryCtl::setSkipRecovery(true);
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recoveryFailed);
    EXPECT_TRUE(restored.empty());
    EXPECT_FALSE(fs::exists(paths[0]));
    EXPECT_FALSE(fs::exists("testApp/reco"));
    int kept = 0;
    for (const auto& e : fs::directory_iterator(binding.folder))
        kept += e.path().filename().string().starts_with("appRecovery.rf1.kept.");
    for (const auto& e : fs::directory_iterator("testApp"))
        kept += e.path().filename().string().starts_with("reco.kept.");
    EXPECT_EQ(kept, 2);
}

// Fault: a restored flight that made the program fail after its window was
// restored again at every restart, for ever; now the launcher sets it aside
// after three such failures in a row, and the operator is told why, beside
// which files keep it.
TEST_F(AppRecoveryCtlTest, AFlightSetAsideIsToldWhy) {
    const struct {
        const char* what;
        bool afterFaults;
        const char* why; // in the notification's text
    } cases[] = {
        {"its restore failed the start", false,
         "The last flight was not restored: its recovery files are kept as %1."},
        {"it failed the program again and again", true,
         "The last flight was not restored: after its restore the program failed three times in a row. Its "
         "recovery files are kept as %1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        idleTaskHost host;
        kvApp::taskControl tasks(host);
        auto centre = std::make_unique<notifications::notifications>(tasks);
        appRecoveryCtl::setNotifier(app(), centre.get());
        auto& mo = object(c.afterFaults ? "faulty" : "broken");
        const auto paths = files();
        mo.saveRecoveryData(1, "flight", 6, 1);
        ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
        appRecoveryCtl::setSkipRecovery(true);
        appRecoveryCtl::setSkipAfterFaults(c.afterFaults);
        EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()),
                  appRecoveryStatus_t::recoveryFailed);
        ASSERT_EQ(centre->count(), 1u);
        const auto told = centre->getElement(0).lock();
        ASSERT_TRUE(told);
        EXPECT_TRUE(told->getText().text.starts_with(c.why)) << told->getText().text;
        EXPECT_TRUE(told->getTextArg().find(".kept.") != std::string::npos) << told->getTextArg();
        appRecoveryCtl::setNotifier(app(), nullptr);
        tasks.waitFullStop();
        centre.reset();
    }
}

// Fault: a flight set aside by a start without recovery was told to nobody
// and had no way back. Now the start says which files keep it, and a start
// asked to restore that set (--restore-kept <time>) brings it back, the files
// saved since set aside in their turn.
TEST_F(AppRecoveryCtlTest, AFlightSetAsideIsToldAndComesBackWhenAsked) {
    idleTaskHost host;
    kvApp::taskControl tasks(host);
    auto centre = std::make_unique<notifications::notifications>(tasks);
    appRecoveryCtl::setNotifier(app(), centre.get());
    auto& mo = object("mo");
    const auto paths = files();
    mo.saveRecoveryData(1, "flight", 6, 1);
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));

    appRecoveryCtl::setSkipRecovery(true);
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recoveryFailed);
    std::string keptName;
    for (const auto& e : fs::directory_iterator(binding.folder))
        if (e.path().filename().string().starts_with("appRecovery.rf1.kept."))
            keptName = e.path().string();
    ASSERT_FALSE(keptName.empty());
    ASSERT_EQ(centre->count(), 1u);
    const auto told = centre->getElement(0).lock();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->getTextArg(), keptName);

    // The run without recovery saved a file of its own meanwhile.
    appRecoveryCtl::setSkipRecovery(false);
    mo.saveRecoveryData(1, "later", 5, 2);
    ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    fs::last_write_time(paths[0], fs::file_time_type::clock::now() + std::chrono::minutes(1));
    const std::string time = keptName.substr(keptName.rfind('.') + 1);
    appRecoveryCtl::setRestoreKept(time);
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recovered);
    appRecoveryCtl::setRestoreKept({});
    EXPECT_EQ(restored, (std::vector<std::string>{"mo.1=flight"}));
    int kept = 0;
    for (const auto& e : fs::directory_iterator(binding.folder))
        kept += e.path().filename().string().starts_with("appRecovery.rf1.kept.");
    EXPECT_EQ(kept, 1) << "the later file, set aside in its turn";
    EXPECT_EQ(centre->count(), 2u) << "and told too";

    appRecoveryCtl::setNotifier(app(), nullptr);
    tasks.waitFullStop();
    centre.reset();
}

TEST(AppRecoveryStatusText, StartNotificationTexts) {
    EXPECT_STREQ(appRecoveryStatusText(appRecoveryStatus_t::started), "Application started");
    EXPECT_STREQ(appRecoveryStatusText(appRecoveryStatus_t::recoveryFailed), "Application recovery failed!");
    EXPECT_STREQ(appRecoveryStatusText(appRecoveryStatus_t::recovered),
                 "Application recovered after crash. Some data can be lost.");
    EXPECT_STREQ(appRecoveryStatusText(appRecoveryStatus_t::partiallyRecovered),
                 "Application partial recovered. Some data has lost.");
    EXPECT_STREQ(appRecoveryStatusText(appRecoveryStatus_t::recoveredAfterShutdown),
                 "The flight was restored after a shutdown. The last seconds before it can be lost.");
}

} // namespace
