#pragma once
// A folder of one test's own under the system's temporary folder: mkdtemp makes its name unique
// among all processes (CTest runs many at once); it goes, with everything in it, on destruction.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kvTest {

class tempDir {
public:
    explicit tempDir(const std::string& prefix = "kvTest") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "cannot create " + pattern);
        path_ = pattern;
    }
    ~tempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    tempDir(const tempDir&) = delete;
    tempDir& operator=(const tempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

} // namespace kvTest
