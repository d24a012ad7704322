// Finding, loading and refusing extension libraries: the folder walk, the
// command-line library and the handshake with its exact log lines.
#include "extensions/loadedExtension.h"
#include "extensions/subsystems/decoders/decodersRoot.h"
#include "extensions/subsystems/decoders/ifaceTypesCollection.h"
#include "extensionsTestSupport.h"
#include "support/commandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kvTest::extensionsTest;

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(extensionsTest, walkFindsPrefixedLibrariesDownToThreeLevels) {
    place("kvExtensions/kv_ext_x64_a.so");
    place("kvExtensions/kv_ext_x64_b.SO");
    place("kvExtensions/KV_EXT_X64_c.so");
    place("kvExtensions/other.so");
    place("kvExtensions/1/2/3/kv_ext_x64_d.so");
    place("kvExtensions/1/2/3/4/kv_ext_x64_e.so");
    place("kvExtensions/x/kv_ext_x64_a.so");
    kvTest::traceLog log(kvTest::extensionLogGroups);
    make();
    const auto found = names();
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(contains(found, "kv_ext_x64_a.so"));
    EXPECT_TRUE(contains(found, "kv_ext_x64_d.so"));
    EXPECT_TRUE(log.has("Already have library kv_ext_x64_a.so skipped."));
    for (const auto& record : manager_->records())
        EXPECT_TRUE(record.probed && record.extension && record.extension->isValid()) << record.name;
    manager_.reset();
    EXPECT_TRUE(log.has("Unloading extension library: kv_ext_x64_d.so"));
}

TEST_F(extensionsTest, unreadableFolderIsSkipped) {
    place("kvExtensions/kv_ext_x64_a.so");
    place("kvExtensions/closed/kv_ext_x64_b.so");
    std::filesystem::permissions("kvExtensions/closed", std::filesystem::perms::none);
    // Root lists every folder: the walk then runs in a child as an ordinary user.
    const bool root = geteuid() == 0;
    if (root)
        std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_all |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::group_exec |
                                                         std::filesystem::perms::others_read |
                                                         std::filesystem::perms::others_exec);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        if (root && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(3);
        make();
        const auto found = names();
        _exit(found == std::vector<std::string>{"kv_ext_x64_a.so"} ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::filesystem::permissions("kvExtensions/closed", std::filesystem::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "the child could not drop root (no other user in this namespace)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(extensionsTest, commandLineAddsOneMoreLibrary) {
    place("kvExtensions/kv_ext_x64_a.so");
    place("tools/my.so");
    place("other/kv_ext_x64_a.so");
    make({"--add-extension", "tools/my.so"});
    EXPECT_EQ(names(), (std::vector<std::string>{"kv_ext_x64_a.so", "my.so"}));
    EXPECT_TRUE(manager_->records()[1].extension != nullptr);

    kvTest::traceLog log(kvTest::extensionLogGroups);
    make({"--add-extension", "other/kv_ext_x64_a.so"});
    EXPECT_EQ(names(), (std::vector<std::string>{"kv_ext_x64_a.so"}));
    EXPECT_EQ(manager_->records()[0].path, "./kvExtensions/kv_ext_x64_a.so");

    make({"--add-extension"});
    EXPECT_EQ(names(), (std::vector<std::string>{"kv_ext_x64_a.so", ""}));
    EXPECT_TRUE(log.has("Probe ext library failed:  errCode = 0 message: "));
}

TEST_F(extensionsTest, noFolderMakesOneAndLoadsNothing) {
    make();
    EXPECT_TRUE(std::filesystem::is_directory("kvExtensions"));
    // Whoever can write the folder runs code inside the station: owner only.
    const auto perms = std::filesystem::status("kvExtensions").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::mask, std::filesystem::perms::owner_all);
    EXPECT_TRUE(names().empty());
}

// A library below a folder or in a file that others can write, or that
// another user owns, is refused with its line; the others load.
TEST_F(extensionsTest, filesAndFoldersOthersCanWriteAreRefused) {
    namespace fs = std::filesystem;
    constexpr uid_t otherUser = 65534;
    struct row {
        const char* name;
        const char* path;    // what the row changes
        fs::perms perms;     // its mode; none: left alone
        bool otherOwner;     // given to another user (needs root)
        const char* refusal; // the end of the refusal line of kv_ext_x64_a.so; empty: loaded
        bool otherLoads;     // kvExtensions/kv_ext_x64_b.so loads
    };
    const fs::perms ownerOnly = fs::perms::owner_all;
    const row rows[] = {
        {"owner-only", "kvExtensions/sub", ownerOnly, false, "", true},
        {"group-writable file", "kvExtensions/sub/kv_ext_x64_a.so",
         fs::perms::owner_all | fs::perms::group_write, false,
         "kv_ext_x64_a.so: the file is writable by group or others", true},
        {"world-writable folder", "kvExtensions/sub", fs::perms::all, false,
         "/kvExtensions/sub is writable by group or others", true},
        {"world-writable top folder", "kvExtensions", fs::perms::all | fs::perms::sticky_bit, false,
         "/kvExtensions is writable by group or others", false},
        {"file of another user", "kvExtensions/sub/kv_ext_x64_a.so", fs::perms::none, true,
         "kv_ext_x64_a.so: the file is owned by another user (uid 65534)", true},
        {"folder of another user", "kvExtensions/sub", fs::perms::none, true,
         "/kvExtensions/sub is owned by another user (uid 65534)", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.otherOwner && geteuid() != 0)
            continue; // only root gives a file away
        fs::remove_all("kvExtensions");
        place("kvExtensions/sub/kv_ext_x64_a.so");
        place("kvExtensions/kv_ext_x64_b.so");
        for (const char* path : {"kvExtensions", "kvExtensions/sub"})
            fs::permissions(path, ownerOnly);
        if (r.perms != fs::perms::none)
            fs::permissions(r.path, r.perms);
        if (r.otherOwner) {
            ASSERT_EQ(chown(r.path, otherUser, otherUser), 0);
        }
        kvTest::traceLog log(kvTest::extensionLogGroups);
        make();
        bool loadedA = false;
        bool loadedB = false;
        for (const auto& record : manager_->records()) {
            const bool loaded = record.extension && record.extension->isValid();
            (record.name == "kv_ext_x64_a.so" ? loadedA : loadedB) = loaded;
        }
        EXPECT_EQ(loadedA, !*r.refusal);
        EXPECT_EQ(loadedB, r.otherLoads);
        if (*r.refusal) {
            const auto warnings = log.messagesFrom(spdlog::level::warn);
            EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& m) {
                return m.starts_with("Extension library refused: ") && m.ends_with(r.refusal);
            })) << r.refusal;
        }
        manager_.reset();
    }
}

struct handshakeCase_t {
    const char* variable;
    const char* value;
    const char* line; // a log line the case writes
    bool valid;
};

TEST_F(extensionsTest, handshakeRefusesWithItsLine) {
    const char* const refused = "Extension library refused: kv_ext_x64_a.so: ";
    const handshakeCase_t cases[] = {
        {"KVTEST_EXT_INIT", "0", "extInit answered false", false},
        {"KVTEST_EXT_ENTRY", "null", "no entry point", false},
        {"KVTEST_EXT_GETOBJ", "null", "no getObj method", false},
        {"KVTEST_EXT_ABILITIES", "16", "unknown ability value 16", false},
        {"KVTEST_EXT_ABILITIES", "2", "Extension successfully loaded: Test extension, kv_ext_x64_a.so", true},
        {"KVTEST_EXT_NOCONF", "1", "its decoder interface did not initialize", false},
        {"KVTEST_EXT_TYPES", "0", "its decoder interface did not initialize", false},
        {"KVTEST_EXT_INFO", R"({"name":"n","guid":"ab","version":{"maj":1,"min":0,"bld":0}})",
         "Info failure: invalid 'guid' field", false},
        {"KVTEST_EXT_INFO", R"({"name":"n","guid":"abc","version":{"maj":1,"min":0,"bld":0}})",
         "Extension successfully loaded: n, kv_ext_x64_a.so", true},
        {"KVTEST_EXT_INFO", R"({"name":"n","guid":"abc","version":{"maj":1,"min":0}})",
         "Info failure: invalid 'version' data", false},
        {"KVTEST_EXT_INFO", R"({"name":"n","guid":"abc"})", "Info failure: invalid 'version' field", false},
        {"KVTEST_EXT_INFO", R"({"name":5,"guid":"abc","version":{"maj":1,"min":0,"bld":0}})",
         "Info failure: invalid 'name' field", false},
        {"KVTEST_EXT_INFO", "null", "Extension init obj: invalid JSON Obj", false},
        {"KVTEST_EXT_INFO", "{nope", "Extension init obj: invalid JSON Obj", false},
    };
    place("kvExtensions/kv_ext_x64_a.so");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        setEnv(c.variable, c.value);
        kvTest::traceLog log(kvTest::extensionLogGroups);
        make();
        ASSERT_EQ(names().size(), 1u);
        const ext::extLibRecord_t record = manager_->records()[0];
        EXPECT_EQ(record.extension != nullptr, c.valid);
        EXPECT_EQ(record.hlib != nullptr, c.valid);
        // A refusal is one warning naming the file and the reason; an
        // accepted library leaves no warning or error.
        const std::vector<std::string> warnings = log.messagesFrom(spdlog::level::warn);
        if (c.valid) {
            EXPECT_TRUE(log.has(c.line));
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{refused + std::string(c.line)});
            EXPECT_FALSE(log.has("successfully loaded"));
        }
        if (std::string(c.value) == "2") {
            EXPECT_EQ(record.extension->getDecoders(), nullptr);
        }
        manager_.reset();
        EXPECT_EQ(log.has("Unloading extension library: kv_ext_x64_a.so"), c.valid);
        unsetenv(c.variable);
    }
}

TEST_F(extensionsTest, librariesThatAreNoExtensionsAreRefusedWithTheirLine) {
    place("kvExtensions/kv_ext_x64_n.so", "noinit");
    std::filesystem::create_directories("kvExtensions");
    {
        std::ofstream bytes("kvExtensions/kv_ext_x64_r.so", std::ios::binary);
        for (int i = 0; i < 4096; ++i)
            bytes.put(static_cast<char>((i * 7919 + 13) % 251));
    }
    std::filesystem::permissions("kvExtensions/kv_ext_x64_r.so",
                                 std::filesystem::perms::group_write | std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    kvTest::traceLog log(kvTest::extensionLogGroups);
    make();
    for (const auto& record : manager_->records())
        EXPECT_EQ(record.hlib, nullptr) << record.name;
    const std::vector<std::string> warnings = log.messagesFrom(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 2u);
    const std::string noInit = "Extension library refused: kv_ext_x64_n.so: no extInit export";
    const std::string random = "Probe ext library failed: kv_ext_x64_r.so errCode = 0 message: ";
    EXPECT_TRUE(
        std::any_of(warnings.begin(), warnings.end(), [&](const std::string& m) { return m == noInit; }));
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                            [&](const std::string& m) { return m.starts_with(random); }));
    manager_.reset();
    EXPECT_FALSE(log.has("Unloading extension library"));
}

TEST_F(extensionsTest, acceptedExtensionOffersItsTypesAndNames) {
    place("kvExtensions/kv_ext_x64_a.so");
    setEnv("KVTEST_EXT_TYPES", "2");
    dumpBlocks();
    kvTest::traceLog log(kvTest::extensionLogGroups);
    // The extension's own lines pass whatever the levels; the program's do not.
    kvLog::setProcessLoggerMaxSeverity(kvLog::fatal);
    make();
    kvLog::setProcessLoggerMaxSeverity(kvLog::verbose);
    EXPECT_TRUE(log.has("Extension [kv_ext_x64_a.so]: hello from the extension"))
        << "its guid comes after extInit";
    EXPECT_FALSE(log.has("Creating ext instance"));
    const auto record = manager_->records()[0];
    ASSERT_TRUE(record.extension);
    EXPECT_EQ(record.extension->getName(), "Тестовое расширение");
    manager_.reset();
    kvTest::traceLog loaded(kvTest::extensionLogGroups);
    make();
    EXPECT_TRUE(loaded.has("Extension successfully loaded: Test extension, kv_ext_x64_a.so"));
    // The end of the type list is no error.
    EXPECT_EQ(loaded.messagesFrom(spdlog::level::warn), std::vector<std::string>{});
    const auto again = manager_->records()[0];
    const ext::ifaceTypesCollection* collection = again.extension->getDecoders()->getCollection();
    ASSERT_EQ(collection->getRecords().size(), 2u);
    EXPECT_EQ(collection->getRecords()[1].uid, "t2");
    EXPECT_EQ(collection->getTypeTitle("t1"), "Test sonde");
    EXPECT_EQ(collection->getTypeTitle("t9"), "");
    EXPECT_EQ(manager_->findByGuid("kvtest-ext-1").name, "kv_ext_x64_a.so");
    EXPECT_EQ(manager_->findByGuid("other").extension, nullptr);

    // What the library's own calls to the global object got back.
    ASSERT_FALSE(dumped("log7").empty());
    EXPECT_EQ(dumped("log7").front(), "-2");
    EXPECT_EQ(dumped("logRoot").front(), "-1");
    EXPECT_FALSE(log.has("never"));
}

TEST_F(extensionsTest, libraryExportsOnlyTheHandshake) {
    const kvTest::commandOutput_t out = kvTest::runCommand("nm -D --defined-only '" + library() + "'");
    ASSERT_EQ(out.status, 0) << out.output;
    EXPECT_NE(out.output.find(" T extInit"), std::string::npos) << out.output;
}

} // namespace
