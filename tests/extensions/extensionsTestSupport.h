#pragma once
// A working folder with copies of the test extension library placed where a
// test wants them, and an extension manager made over it.
#include "appCore/commandLineActions.h"
#include "extensions/extManager.h"
#include "support/traceLog.h"
#include "support/workingFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kvTest {

// The logs of the extension units.
inline const std::vector<std::string> extensionLogGroups = {"extMgr", "extnsn", "exIntObj", "ExcfgDescs",
                                                            "exIfaceTC", "exRtDecs", "exttmdec"};

class extensionsTest : public ::testing::Test {
protected:
    void TearDown() override {
        manager_.reset();
        for (const std::string& name : variables_)
            unsetenv(name.c_str());
    }

    static std::string library(const std::string& which = "test") {
        return std::string(KV_TEST_EXT_DIR) + "/kv_ext_x64_" + which + ".so";
    }
    // A copy of a test library at a path below the working folder.
    // Writable by its owner only, like its folders, whatever the umask: the
    // manager refuses a library others can write.
    static void place(const std::string& path, const std::string& which = "test") {
        namespace fs = std::filesystem;
        const fs::path target(path);
        if (target.has_parent_path())
            fs::create_directories(target.parent_path());
        fs::copy_file(library(which), target, fs::copy_options::overwrite_existing);
        const fs::perms othersWrite = fs::perms::group_write | fs::perms::others_write;
        fs::permissions(target, othersWrite, fs::perm_options::remove);
        for (fs::path folder = target.parent_path(); !folder.empty(); folder = folder.parent_path())
            fs::permissions(folder, othersWrite, fs::perm_options::remove);
    }
    void setEnv(const std::string& name, const std::string& value) {
        setenv(name.c_str(), value.c_str(), 1);
        variables_.push_back(name);
    }
    ext::extManager& make(std::vector<std::string> args = {}) {
        commandLine_ = std::make_unique<kv::commandLineActions>(args);
        ext::extManager::host_t host;
        host.commandLine = commandLine_.get();
        manager_ = std::make_unique<ext::extManager>(host);
        return *manager_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& record : manager_->records())
            out.push_back(record.name);
        return out;
    }
    // The lines the library wrote to its dump file with that tag.
    std::vector<std::string> dumped(const std::string& tag) const {
        std::vector<std::string> out;
        std::ifstream in(dumpFile_);
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, tag.size() + 1, tag + " ") == 0)
                out.push_back(line.substr(tag.size() + 1));
        return out;
    }
    void dumpBlocks() { setEnv("KVTEST_EXT_DUMP", dumpFile_); }

    workingFolder folder_{"kvExtTest"};
    std::string dumpFile_ = (folder_.path() / "blocks.txt").string();
    std::unique_ptr<kv::commandLineActions> commandLine_;
    std::unique_ptr<ext::extManager> manager_;
    std::vector<std::string> variables_;
};

} // namespace kvTest
