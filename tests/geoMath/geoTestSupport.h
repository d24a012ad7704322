#pragma once
// Helpers of the geodesy tests: scratch folders and running PROJ's command-line
// tools as reference calculators.
#include "utilities/numberText.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace geoTest {

class scratchDir {
public:
    explicit scratchDir(const std::string& tag) {
        path_ = std::filesystem::temp_directory_path() /
                ("kv_geo_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~scratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    scratchDir(const scratchDir&) = delete;
    scratchDir& operator=(const scratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    static int& counter() {
        static int c = 0;
        return c;
    }
    std::filesystem::path path_;
};

inline bool haveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Runs command with input on stdin and returns its stdout lines; false on a
// non-zero exit. The tool runs in the C locale, so its numbers have a point
// whatever locale the tests run under.
inline bool runFilter(const std::string& command, const std::string& input, std::vector<std::string>& lines) {
    scratchDir dir("filter");
    const std::string in = dir.file("in.txt");
    const std::string out = dir.file("out.txt");
    {
        std::ofstream f(in);
        f << input;
    }
    const int rc =
        std::system(("LC_ALL=C " + command + " < " + quoted(in) + " > " + quoted(out) + " 2>/dev/null").c_str());
    if (rc != 0)
        return false;
    std::ifstream f(out);
    std::string line;
    lines.clear();
    while (std::getline(f, line))
        lines.push_back(line);
    return true;
}

// Numbers of one output line of a PROJ tool (tabs and blanks both separate).
inline std::vector<double> numbers(const std::string& line) {
    std::istringstream s(line);
    std::vector<double> v;
    std::string token;
    while (s >> token)
        v.push_back(kvUtils::parseDouble(token).value_or(0.0));
    return v;
}

} // namespace geoTest
