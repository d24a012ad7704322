/*
 * Saves and loads an options holder through saveConfiguration and loadConfiguration and checks
 * which files are left on disk. Each application id has a current file and a backup, and a save
 * also uses a ".new" path beside them that must be gone afterwards. The tests put files in place,
 * make one call, then read the single key "k" back to see which generation each file holds. They
 * cover rotation, recovery from a damaged file, failed writes and refused arguments.
 */
#include "application/core/configurationFile.h"

#include "options/kvOptionsHolder.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The paths lie in a temporary folder made for each test, so no test sees the files of another.
// tmp is declared before root, which is built from it.
class ConfigurationFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The id serves as a folder path, so a full path works as an id. The folder itself is not
        // created here.
        appId = root + "/app";
        cfg = kvApp::makeConfigurationPath(appId, false);
        bak = kvApp::makeConfigurationPath(appId, true);
        fresh = cfg + ".new";
    }
    // Saves a holder holding only "k" = value through the file's own writer.
    void writeFile(const std::string& path, const std::string& value) {
        kvOptions::kvOptionsHolder holder("app");
        holder.setString("k", value, false);
        // Creates the application folder too, as SetUp only works out the names.
        fs::create_directories(fs::path(path).parent_path());
        // A failed assertion here leaves only this helper; the calling test goes on.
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
    EXPECT_FALSE(kvApp::loadConfiguration(&holder, appId));
    // A null holder is refused with false, for loading and for saving alike.
    EXPECT_FALSE(kvApp::loadConfiguration(nullptr, appId));
    EXPECT_FALSE(kvApp::saveConfiguration(nullptr, appId));
}

TEST_F(ConfigurationFile, DamagedFileFallsBackToTheBackupAndIsRewritten) {
    // Written first because this also creates the folder: the plain stream on the next line would
    // not, and its failure would go unnoticed.
    writeFile(bak, "fromBackup");
    std::ofstream(cfg, std::ios::binary) << "garbage, not an options file";

    kvOptions::kvOptionsHolder holder("app");
    ASSERT_TRUE(kvApp::loadConfiguration(&holder, appId));
    EXPECT_EQ(holder.getString("k", std::string()), "fromBackup");
    // Loading also repairs: the current file now holds the backup's value, and the backup itself
    // is kept.
    EXPECT_EQ(readFile(cfg), "fromBackup");
    EXPECT_EQ(readFile(bak), "fromBackup");
    EXPECT_FALSE(fs::exists(fresh));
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
    // After "first" there is only a current file. "second" moves "first" to the backup, and
    // "third" replaces that with "second", so only one older generation is kept.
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
    // The write of the new file fails before the current file or the backup is touched, so both
    // keep their values.
    EXPECT_FALSE(kvApp::saveConfiguration(&holder, appId));
    EXPECT_EQ(readFile(cfg), "current");
    EXPECT_EQ(readFile(bak), "previous");
    // The folder in the way is gone too: a failed save also clears the ".new" path.
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(ConfigurationFile, MissingFolderIsCreated) {
    // Several levels are missing, so creating just the last folder would not be enough.
    const std::string nestedId = root + "/not/yet/there";
    kvOptions::kvOptionsHolder holder("app");
    holder.setString("k", "kept", false);
    ASSERT_TRUE(kvApp::saveConfiguration(&holder, nestedId));

    kvOptions::kvOptionsHolder loaded("app");
    ASSERT_TRUE(kvApp::loadConfiguration(&loaded, nestedId));
    EXPECT_EQ(loaded.getString("k", std::string()), "kept");
    // A first save has no older file to keep, so no backup appears.
    EXPECT_FALSE(fs::exists(kvApp::makeConfigurationPath(nestedId, true)));
}

TEST_F(ConfigurationFile, FolderThatCannotBeCreatedFailsTheSave) {
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the test runs with.
    std::ofstream(root + "/plainFile") << "x";
    kvOptions::kvOptionsHolder holder("app");
    EXPECT_FALSE(kvApp::saveConfiguration(&holder, root + "/plainFile/app"));
}

TEST_F(ConfigurationFile, EmptyApplicationIdIsRefused) {
    kvOptions::kvOptionsHolder holder("app");
    // The holder is valid in both calls, so the empty id alone causes the refusal.
    EXPECT_FALSE(kvApp::saveConfiguration(&holder, ""));
    EXPECT_FALSE(kvApp::loadConfiguration(&holder, ""));
}

} // namespace
