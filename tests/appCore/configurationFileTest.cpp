#include "appCore/configurationFile.h"

#include "options/kvOptionsHolder.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ConfigurationFile : public ::testing::Test {
protected:
    void SetUp() override {
        appId = root + "/app";
        cfg = kvApp::makeConfigurationPath(appId, false);
        bak = kvApp::makeConfigurationPath(appId, true);
        fresh = cfg + ".new";
    }
    // Saves a holder holding only "k" = value through the file's own writer.
    void writeFile(const std::string& path, const std::string& value) {
        kvOptions::kvOptionsHolder holder("app");
        holder.setString("k", value, false);
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(holder.saveToFile(path));
    }
    // "k" as stored in the file; "<unreadable>" when it does not load.
    static std::string readFile(const std::string& path) {
        kvOptions::kvOptionsHolder holder("app");
        if (!holder.loadFromFile(path))
            return "<unreadable>";
        return holder.getString("k", std::string("<none>"));
    }

    kvTest::tempDir tmp{"kvCfgTest"};
    std::string root = tmp.string();
    std::string appId, cfg, bak, fresh;
};

TEST_F(ConfigurationFile, PathsDeriveFromTheApplicationId) {
    EXPECT_EQ(kvApp::makeConfigurationPath("zmAppDefault", false), "zmAppDefault/options.cfg");
    EXPECT_EQ(kvApp::makeConfigurationPath("zmAppDefault", true), "zmAppDefault/options.bak");
}

TEST_F(ConfigurationFile, FirstRunLoadsNothing) {
    kvOptions::kvOptionsHolder holder("app");
    std::vector<std::string> kept;
    EXPECT_FALSE(kvApp::loadConfiguration(&holder, appId, &kept));
    EXPECT_TRUE(kept.empty()) << "nothing damaged to keep";
    EXPECT_FALSE(kvApp::loadConfiguration(nullptr, appId));
    EXPECT_FALSE(kvApp::saveConfiguration(nullptr, appId));
}

TEST_F(ConfigurationFile, DamagedFileFallsBackToTheBackupAndIsRewritten) {
    writeFile(bak, "fromBackup");
    std::ofstream(cfg, std::ios::binary) << "garbage, not an options file";

    kvOptions::kvOptionsHolder holder("app");
    std::vector<std::string> kept;
    ASSERT_TRUE(kvApp::loadConfiguration(&holder, appId, &kept));
    EXPECT_TRUE(kept.empty()) << "the backup holds the configuration";
    EXPECT_EQ(holder.getString("k", std::string()), "fromBackup");
    EXPECT_EQ(readFile(cfg), "fromBackup");
    EXPECT_EQ(readFile(bak), "fromBackup");
    EXPECT_FALSE(fs::exists(fresh));
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::perms modeOf(const std::string& path) {
    return fs::status(path).permissions() & fs::perms::all;
}

constexpr fs::perms privateFile = fs::perms::owner_read | fs::perms::owner_write;

TEST_F(ConfigurationFile, DamagedConfigurationWithoutUsableBackupIsKeptAsideForGood) {
    const std::string damaged = std::string("\x33\xF4\xF3\x33 cut short", 14);
    const struct {
        const char* name;
        bool cfgDamaged, bakDamaged; // otherwise missing
    } cases[] = {
        {"no backup", true, false},
        {"damaged backup", true, true},
        {"only a damaged backup", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = root + "/" + c.name;
        const std::string cfgPath = kvApp::makeConfigurationPath(id, false);
        const std::string bakPath = kvApp::makeConfigurationPath(id, true);
        fs::create_directories(id);
        std::vector<std::string> expectedPrefixes;
        if (c.cfgDamaged) {
            std::ofstream(cfgPath, std::ios::binary) << damaged;
            fs::permissions(cfgPath, fs::perms::owner_all | fs::perms::others_read);
            expectedPrefixes.push_back(cfgPath + ".damaged-");
        }
        if (c.bakDamaged) {
            std::ofstream(bakPath, std::ios::binary) << damaged + "b";
            expectedPrefixes.push_back(bakPath + ".damaged-");
        }

        kvOptions::kvOptionsHolder holder("app");
        std::vector<std::string> kept;
        EXPECT_FALSE(kvApp::loadConfiguration(&holder, id, &kept));
        ASSERT_EQ(kept.size(), expectedPrefixes.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].rfind(expectedPrefixes[i], 0), 0u) << kept[i];
            EXPECT_EQ(bytesOf(kept[i]), expectedPrefixes[i].starts_with(cfgPath) ? damaged : damaged + "b");
            EXPECT_EQ(modeOf(kept[i]), privateFile) << "it holds the old secrets";
        }
        EXPECT_FALSE(fs::exists(cfgPath));
        EXPECT_FALSE(fs::exists(bakPath));

        // Two further runs, each saving at its end: configuration and backup
        // turn over, the kept files stay.
        for (const char* value : {"first", "second"}) {
            kvOptions::kvOptionsHolder run("app");
            std::vector<std::string> keptAgain;
            kvApp::loadConfiguration(&run, id, &keptAgain);
            EXPECT_TRUE(keptAgain.empty());
            run.setString("k", value, false);
            ASSERT_TRUE(kvApp::saveConfiguration(&run, id));
        }
        EXPECT_EQ(readFile(cfgPath), "second");
        EXPECT_EQ(readFile(bakPath), "first");
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(bytesOf(kept[i]), expectedPrefixes[i].starts_with(cfgPath) ? damaged : damaged + "b");
    }
}

TEST_F(ConfigurationFile, DamageTwiceInOneSecondKeepsBoth) {
    std::vector<std::string> kept;
    for (const char* content : {"one", "two"}) {
        fs::create_directories(appId);
        std::ofstream(cfg, std::ios::binary) << content;
        kvOptions::kvOptionsHolder holder("app");
        EXPECT_FALSE(kvApp::loadConfiguration(&holder, appId, &kept));
    }
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_EQ(bytesOf(kept[0]), "one");
    EXPECT_EQ(bytesOf(kept[1]), "two");
}

TEST_F(ConfigurationFile, FilesAndTheFolderMadeForThemAreTheOwnersOnly) {
    kvOptions::kvOptionsHolder holder("app");
    holder.setString("proxy.password", "secret", false);
    ASSERT_TRUE(holder.saveToFile(root + "/plain.cfg")) << "the write behind the \".new\" file";
    EXPECT_EQ(modeOf(root + "/plain.cfg"), privateFile);

    ASSERT_TRUE(kvApp::saveConfiguration(&holder, appId));
    EXPECT_EQ(modeOf(appId), fs::perms::owner_all);
    EXPECT_EQ(modeOf(cfg), privateFile);
    // A configuration file from an older version, open to others, becomes a private backup.
    fs::permissions(cfg, privateFile | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(kvApp::saveConfiguration(&holder, appId));
    EXPECT_EQ(modeOf(cfg), privateFile);
    EXPECT_EQ(modeOf(bak), privateFile);

    // A folder the operator made keeps its mode.
    const std::string ownId = root + "/own";
    fs::create_directories(ownId);
    fs::permissions(ownId, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ASSERT_TRUE(kvApp::saveConfiguration(&holder, ownId));
    EXPECT_EQ(modeOf(ownId), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(ConfigurationFile, FirstSaveKeepsTheOldFileAsBackup) {
    writeFile(cfg, "old");
    kvOptions::kvOptionsHolder holder("app");
    holder.setString("k", "new", false);

    ASSERT_TRUE(kvApp::saveConfiguration(&holder, appId));
    EXPECT_EQ(readFile(cfg), "new");
    EXPECT_EQ(readFile(bak), "old");
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(ConfigurationFile, LaterSavesRotateTheBackup) {
    kvOptions::kvOptionsHolder holder("app");
    for (const char* value : {"first", "second", "third"}) {
        holder.setString("k", value, false);
        ASSERT_TRUE(kvApp::saveConfiguration(&holder, appId)) << value;
    }
    EXPECT_EQ(readFile(cfg), "third");
    EXPECT_EQ(readFile(bak), "second");
    EXPECT_FALSE(fs::exists(fresh));

    kvOptions::kvOptionsHolder loaded("app");
    ASSERT_TRUE(kvApp::loadConfiguration(&loaded, appId));
    EXPECT_EQ(loaded.getString("k", std::string()), "third");
}

TEST_F(ConfigurationFile, FailedWriteLeavesBothFilesAsTheyWere) {
    writeFile(cfg, "current");
    writeFile(bak, "previous");
    // A folder in the way of the new file makes its write fail.
    fs::create_directory(fresh);

    kvOptions::kvOptionsHolder holder("app");
    holder.setString("k", "lost", false);
    EXPECT_FALSE(kvApp::saveConfiguration(&holder, appId));
    EXPECT_EQ(readFile(cfg), "current");
    EXPECT_EQ(readFile(bak), "previous");
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(ConfigurationFile, MissingFolderIsCreated) {
    const std::string nestedId = root + "/not/yet/there";
    kvOptions::kvOptionsHolder holder("app");
    holder.setString("k", "kept", false);
    ASSERT_TRUE(kvApp::saveConfiguration(&holder, nestedId));

    kvOptions::kvOptionsHolder loaded("app");
    ASSERT_TRUE(kvApp::loadConfiguration(&loaded, nestedId));
    EXPECT_EQ(loaded.getString("k", std::string()), "kept");
    EXPECT_FALSE(fs::exists(kvApp::makeConfigurationPath(nestedId, true)));
}

TEST_F(ConfigurationFile, FolderThatCannotBeCreatedFailsTheSave) {
    std::ofstream(root + "/plainFile") << "x";
    kvOptions::kvOptionsHolder holder("app");
    EXPECT_FALSE(kvApp::saveConfiguration(&holder, root + "/plainFile/app"));
}

TEST_F(ConfigurationFile, EmptyApplicationIdIsRefused) {
    kvOptions::kvOptionsHolder holder("app");
    EXPECT_FALSE(kvApp::saveConfiguration(&holder, ""));
    EXPECT_FALSE(kvApp::loadConfiguration(&holder, ""));
}

} // namespace
