/*
 * Checks that an opened file can be read through a pointer and a size, and that both are empty
 * after a close or a refused open. The fixture gives each test a scratch folder, fills it through
 * a helper and removes it afterwards.
 */
#include "platform/mappedFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class mappedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("kvMappedFile_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code error;
        fs::remove_all(dir_, error);
    }
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the path is opened for mapping.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path dir_;
};

TEST_F(mappedFileTest, ShowsTheWholeFile) {
    // The explicit length keeps the zero byte and what follows; without it the string would end
    // after "grid".
    const std::string bytes("grid\0rows\xff", 10);
    platform::mappedFile file;
    ASSERT_TRUE(file.open(write("a.dat", bytes).string()));
    ASSERT_EQ(file.size(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(file.data()) % 4096, 0u) << "rows of floats need alignment";

    // Reopening another file releases the first mapping.
    ASSERT_TRUE(file.open(write("b.dat", "xyz").string()));
    EXPECT_EQ(file.size(), 3u);
    file.close();
    EXPECT_EQ(file.data(), nullptr);
    EXPECT_EQ(file.size(), 0u);
}

TEST_F(mappedFileTest, RefusesWhatCannotBeMapped) {
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", (dir_ / "missing.dat").string()},
        {"empty file", write("empty.dat", "").string()},
        {"folder", dir_.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::mappedFile file;
        EXPECT_FALSE(file.open(c.path));
        EXPECT_EQ(file.data(), nullptr);
        EXPECT_EQ(file.size(), 0u);
    }
}

} // namespace
