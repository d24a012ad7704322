#pragma once
// A test's own temporary folder as the process's working folder while it
// lives (the application keeps its files there); the previous working folder
// comes back on destruction. Declare it before anything that writes there.
#include "support/tempDir.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace kvTest {

class workingFolder {
public:
    explicit workingFolder(const std::string& prefix) : folder_(prefix), previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path());
    }
    ~workingFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    workingFolder(const workingFolder&) = delete;
    workingFolder& operator=(const workingFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }

private:
    tempDir folder_;
    std::filesystem::path previous_;
};

} // namespace kvTest
