#pragma once
// What a program of the build left in its folder: a file's text, and the log
// files it writes in zmLogs/ (not the copies of its terminal output, which
// repeat the log and would count every line twice).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kvTest {

// The file's bytes as text; empty when it cannot be read. Tests poll logs a
// program is writing with it: one buffer of the file's size, not a stream that
// grows and is copied.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
    if (size <= 0) { // a file that tells no size (as under /proc) is read to its end
        in.clear();
        in.seekg(0);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string text(size_t(size), '\0');
    in.seekg(0);
    in.read(text.data(), size);
    text.resize(size_t(in.gcount()));
    return text;
}

// How often text holds what (overlapping ones each counted).
inline size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The program's own log files in folder/zmLogs, joined; empty when there are none.
inline std::string programLogs(const std::filesystem::path& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "zmLogs", ec)) {
        const std::string name = entry.path().filename();
        if (name.find(".stdout.") == std::string::npos && name.find(".error.") == std::string::npos)
            all += fileText(entry.path());
    }
    return all;
}

// The error logs in folder/zmLogs (the application processes' standard error), joined.
inline std::string errorLogs(const std::filesystem::path& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "zmLogs", ec))
        if (entry.path().filename().string().find(".error.") != std::string::npos)
            all += fileText(entry.path());
    return all;
}

} // namespace kvTest
