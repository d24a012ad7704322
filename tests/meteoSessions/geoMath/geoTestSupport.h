#pragma once
// Helpers of the geodesy tests: scratch folders and running PROJ's command-line
// tools as reference calculators.
#include "support/tempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace geoTest {

class scratchDir {
public:
    explicit scratchDir(const std::string& tag) : dir_("kv_geo_" + tag) {}
    const std::filesystem::path& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return (dir_.path() / name).string(); }

private:
    kvTest::tempDir dir_;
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
// non-zero exit.
inline bool runFilter(const std::string& command, const std::string& input, std::vector<std::string>& lines) {
    scratchDir dir("filter");
    const std::string in = dir.file("in.txt");
    const std::string out = dir.file("out.txt");
    {
        std::ofstream f(in);
        f << input;
    }
    const int rc = std::system((command + " < " + quoted(in) + " > " + quoted(out) + " 2>/dev/null").c_str());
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
        v.push_back(std::strtod(token.c_str(), nullptr));
    return v;
}

} // namespace geoTest
