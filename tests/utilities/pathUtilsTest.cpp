/*
 * Checks the path helpers of kvUtils, first those that only work on text, then those that touch
 * the disk. The text tests compare literal paths written with slashes, backslashes or both. The
 * disk tests share a fixture that holds a temporary directory, and each builds the files it needs
 * below it before calling the helpers. Results are checked through std::filesystem, so the helpers
 * are not used to prove themselves.
 */
#include "utilities/pathUtils.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kvUtils;

TEST(PathUtilsSplit, FileExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/file.zoro", ".zoro"},
        {"C:\\data\\file.zoro", ".zoro"},
        {"/dir.old/file", ""}, // the separator comes first
        {"C:\\dir.old\\file", ""},
        {".zoro", ""},       // a point as first character is no extension
        {"a.tar.", ".tar."}, // a final point does not end the extension
        {"file.", ""},
        {"a", ""},
        {"", ""},
    };
    // The extension keeps its leading point. Both kinds of separator bound the search, so a point
    // in a directory name does not count.
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(fileExtension(path), ext) << path;
}

TEST(PathUtilsSplit, FileNameAndDirectory) {
    struct {
        const char* path;
        const char* name;
        const char* dir;
    } cases[] = {
        {"/data/file.zoro", "file.zoro", "/data/"},
        {"C:\\data\\file.zoro", "file.zoro", "C:/data/"},
        {"/data/", "", "/data/"},
        {"file.zoro", "file.zoro", "file.zoro"}, // no separator: the whole path both ways
        {"/file", "file", "/"},                  // a root-level file
        {"old\\mixed/name.txt", "name.txt", "old/mixed/"},
        {"", "", ""},
    };
    // The name comes back unchanged, while the directory keeps its final separator and has its
    // backslashes turned into slashes. Joined, the two give the whole path again, except for a
    // non-empty path without a separator.
    for (const auto& c : cases) {
        EXPECT_EQ(fileNameOfPath(c.path), c.name) << c.path;
        EXPECT_EQ(directoryOfPath(c.path), c.dir) << c.path;
    }
}

TEST(PathUtilsSplit, SeparatorsAndTrailingSeparator) {
    // Whatever the name suggests, the result has forward slashes only.
    EXPECT_EQ(toBackslashPath("c:\\a\\b\\"), "c:/a/b/");
    EXPECT_EQ(toBackslashPath("/a/b"), "/a/b");
    EXPECT_EQ(withTrailingBackslash("/data"), "/data/");
    EXPECT_EQ(withTrailingBackslash("/data/"), "/data/");
    EXPECT_EQ(withTrailingBackslash("C:\\data\\"), "C:/data/");
    // Adding a separator to an empty path would turn it into the root directory.
    EXPECT_EQ(withTrailingBackslash(""), "");
}

// GoogleTest makes a new fixture object for each test, so root is set up anew every time.
class PathUtilsFiles : public ::testing::Test {
protected:
    void writeFile(const fs::path& p, const std::string& content) {
        fs::create_directories(p.parent_path());
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file before the caller looks at it.
        std::ofstream(p, std::ios::binary) << content;
    }
    std::string str(const fs::path& p) const { return p.string(); }

    kvTest::tempDir tmp{"kvPathUtils"};
    // Members are initialised in the order of declaration, so this line must stay below tmp.
    fs::path root = tmp.path();
};

TEST_F(PathUtilsFiles, CreateDirectoriesStopsBeforeLastSeparator) {
    // What follows the last separator is taken as a file name and is not created.
    EXPECT_TRUE(createDirectories(str(root / "x/y/z.txt")));
    EXPECT_TRUE(fs::is_directory(root / "x/y"));
    EXPECT_FALSE(fs::exists(root / "x/y/z.txt"));

    // Linux allows backslashes in file names, so without conversion this would make one oddly
    // named entry instead of two levels.
    EXPECT_TRUE(createDirectories(str(root) + "\\old\\style\\"));
    EXPECT_TRUE(fs::is_directory(root / "old/style"));

    // Levels that already exist count as success, and so does a path without a separator, which
    // has no directory part.
    EXPECT_TRUE(createDirectories(str(root / "x/y/")));
    EXPECT_TRUE(createDirectories("a"));
}

TEST_F(PathUtilsFiles, CreateDirectoriesForTheOwnerOnlyLeavesExistingLevelsAlone) {
    fs::create_directories(root / "shared");
    // The mode is set explicitly, because the one given at creation depends on the umask of the
    // process.
    fs::permissions(root / "shared", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(createDirectories(str(root / "shared/private/deeper/file.bin"), true));
    // The mask leaves out the set-id and sticky bits, so that only the access bits are compared.
    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    EXPECT_EQ(mode(root / "shared/private"), fs::perms::owner_all);
    EXPECT_EQ(mode(root / "shared/private/deeper"), fs::perms::owner_all);
    EXPECT_NE(mode(root / "shared") & fs::perms::others_read, fs::perms::none)
        << "not made here, not changed";
}

TEST_F(PathUtilsFiles, CreateDirectoriesRefusesAFileInTheWay) {
    writeFile(root / "x", "file");
    // The obstacle is reported by the return value, not by an exception, and the file survives.
    EXPECT_FALSE(createDirectories(str(root / "x/y/z.txt")));
    EXPECT_TRUE(fs::is_regular_file(root / "x"));
}

TEST_F(PathUtilsFiles, QueriesAndSizes) {
    writeFile(root / "five.bin", "12345");
    writeFile(root / "empty.bin", "");

    EXPECT_TRUE(isDirectory(str(root)));
    EXPECT_FALSE(isFile(str(root)));
    // -1 means that there is no regular file to measure, which keeps it apart from the 0 of an
    // empty file.
    EXPECT_EQ(fileSize(str(root)), -1);

    EXPECT_TRUE(isFile(str(root / "five.bin")));
    EXPECT_FALSE(isDirectory(str(root / "five.bin")));
    EXPECT_EQ(fileSize(str(root / "five.bin")), 5);
    EXPECT_EQ(fileSize(str(root / "empty.bin")), 0);

    EXPECT_FALSE(isFile(str(root / "missing")));
    EXPECT_FALSE(isDirectory(str(root / "missing")));
    EXPECT_EQ(fileSize(str(root / "missing")), -1);
    EXPECT_EQ(fileSize(str(root) + "\\five.bin"), 5);

    // A FIFO is no file with a size (and opening it would block).
    ASSERT_EQ(::mkfifo(str(root / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(fileSize(str(root / "fifo")), -1);
}

TEST_F(PathUtilsFiles, WalkDirectory) {
    writeFile(root / "1.log", "");
    writeFile(root / "y.log.old", "");
    writeFile(root / "x.txt", "");
    writeFile(root / "b/2.log", "");
    writeFile(root / "b/c/3.log", "");
    // A link back to the start must not make the walk endless.
    fs::create_directory_symlink(root, root / "b/loop");

    auto collect = [&](int depth, const std::string& filter) {
        std::vector<std::string> names;
        EXPECT_TRUE(walkDirectory(
            str(root),
            [&](const std::string& p) {
                names.push_back(fs::relative(p, root).string());
                return true;
            },
            depth, filter));
        return names;
    };
    // Depth 0 stays in the start directory, 1 goes one level down and -1 has no limit. The filter
    // must match the end of the name, so y.log.old is left out.
    EXPECT_EQ(collect(0, ".log"), (std::vector<std::string>{"1.log"}));
    EXPECT_EQ(collect(1, ".log"), (std::vector<std::string>{"1.log", "b/2.log"}));
    EXPECT_EQ(collect(-1, ".log"), (std::vector<std::string>{"1.log", "b/2.log", "b/c/3.log"}));
    // An empty filter passes all three files of the root, but the directory b is not reported.
    EXPECT_EQ(collect(0, "").size(), 3u);

    int calls = 0;
    // A false from the callback ends the whole walk, not just the current directory, and becomes
    // the result.
    EXPECT_FALSE(walkDirectory(
        str(root),
        [&](const std::string&) {
            ++calls;
            return false;
        },
        -1, ""));
    EXPECT_EQ(calls, 1);

    // A missing start directory throws, unlike the queries above, which answer false or -1.
    EXPECT_THROW(walkDirectory(
                     str(root / "missing"), [](const std::string&) { return true; }, -1, ""),
                 fs::filesystem_error);
}
