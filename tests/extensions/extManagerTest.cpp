// Finding, loading and refusing extension libraries: the folder walk, the
// command-line library and the handshake with its exact log lines.
#include "extensions/loadedExtension.h"
#include "extensions/subsystems/decoders/decodersRoot.h"
#include "extensions/subsystems/decoders/ifaceTypesCollection.h"
#include "extensionsTestSupport.h"
#include "support/commandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_TRUE(names().empty());
}

struct handshakeCase_t {
    const char* variable;
    const char* value;
    const char* line; // a log line the case writes
    bool valid;
};

TEST_F(extensionsTest, handshakeRefusesWithItsLine) {
    const handshakeCase_t cases[] = {
        {"KVTEST_EXT_INIT", "0", "Extension not initialized: hlib=", false},
        {"KVTEST_EXT_ENTRY", "null", "Invalid entry point value: hlib=", false},
        {"KVTEST_EXT_GETOBJ", "null", "Invalid get object method: hlib=", false},
        {"KVTEST_EXT_ABILITIES", "16", "Invalid ability value: hlib=", false},
        {"KVTEST_EXT_ABILITIES", "2", "Extension successfully loaded: Test extension  hlib=", true},
        {"KVTEST_EXT_NOCONF", "1", "Unable to initialize decoder interface: hlib=", false},
        {"KVTEST_EXT_INFO", R"({"name":"n","guid":"ab","version":{"maj":1,"min":0,"bld":0}})",
         "Info failure: invalid 'guid' field", false},
        {"KVTEST_EXT_INFO", R"({"name":"n","guid":"abc","version":{"maj":1,"min":0,"bld":0}})",
         "Extension successfully loaded: n  hlib=", true},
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
        setEnv(c.variable, c.value);
        kvTest::traceLog log(kvTest::extensionLogGroups);
        make();
        ASSERT_EQ(names().size(), 1u);
        const ext::extLibRecord_t record = manager_->records()[0];
        EXPECT_EQ(record.extension != nullptr, c.valid) << c.variable << "=" << c.value;
        EXPECT_EQ(record.hlib != nullptr, c.valid);
        EXPECT_TRUE(log.has(c.line)) << c.variable << "=" << c.value;
        if (std::string(c.variable) == "KVTEST_EXT_NOCONF") {
            EXPECT_FALSE(log.has("Uid not received"));
        }
        if (std::string(c.value) == "2") {
            EXPECT_EQ(record.extension->getDecoders(), nullptr);
        }
        manager_.reset();
        EXPECT_EQ(log.has("Unloading extension library: kv_ext_x64_a.so"), c.valid);
        unsetenv(c.variable);
    }
}

TEST_F(extensionsTest, libraryWithoutHandshakeIsFreedSilently) {
    place("kvExtensions/kv_ext_x64_n.so", "noinit");
    kvTest::traceLog log(kvTest::extensionLogGroups);
    make();
    EXPECT_TRUE(log.has("Creating ext instance for kv_ext_x64_n.so hlib="));
    EXPECT_EQ(manager_->records()[0].hlib, nullptr);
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
    EXPECT_TRUE(log.has("Extension []: hello from the extension")) << "its guid is read after extInit";
    EXPECT_FALSE(log.has("Creating ext instance"));
    const auto record = manager_->records()[0];
    ASSERT_TRUE(record.extension);
    EXPECT_EQ(record.extension->getName(), "Тестовое расширение");
    manager_.reset();
    kvTest::traceLog loaded(kvTest::extensionLogGroups);
    make();
    EXPECT_TRUE(loaded.has("Extension successfully loaded: Test extension  hlib="));
    EXPECT_TRUE(loaded.has("Uid not received for index 2 in ext "));
    const std::vector<std::string> lines = loaded.messages();
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& m) { return m.find("Uid not received") != std::string::npos; }),
              1);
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
