/*
 * Keys each set-aside mark to the script's exact text. The lookup, the name query and the removal
 * each rebuild the mark's path from folder and text, so no state is kept between calls and one
 * changed byte leads to another mark.
 */
#include "luascript/exec/scriptSetAside.h"

#include "utilities/md5.h"
#include "utilities/stringUtils.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace luascript {

namespace {

constexpr const char* markSuffix = ".setaside";

} // namespace

std::string setAsideMarkName(const std::string& text) {
    kvUtils::md5Context_t context;
    kvUtils::md5Init(context);
    // The update takes a 32-bit length, so longer texts go in by pieces: 2.5 GiB as 1, 1 and 0.5
    // GiB.
    constexpr size_t piece = size_t(1) << 30;
    for (size_t at = 0; at < text.size(); at += piece) {
        const size_t length = std::min(piece, text.size() - at);
        kvUtils::md5Update(context, text.data() + at, static_cast<uint32_t>(length));
    }
    uint8_t digest[16];
    kvUtils::md5Final(digest, context);
    return kvUtils::hexDump(digest, sizeof digest) + markSuffix;
}

std::string setAsideMarkPath(const std::string& folder, const std::string& text) {
    return folder.empty() ? std::string() : folder + setAsideMarkName(text);
}

std::string setAsideMarkText(const std::string& name) {
    // The name must hold no newline, as setAsideName reads back just the first line.
    return name + "\nset aside: it stayed in one call past its time limit and ended the program; remove this "
                  "mark on its option page, or change the script, to run it again\n";
}

bool isSetAside(const std::string& folder, const std::string& text) {
    if (folder.empty())
        return false;
    std::error_code ec;
    // With the error code, a failed lookup gives false instead of throwing.
    return std::filesystem::exists(setAsideMarkPath(folder, text), ec);
}

std::string setAsideName(const std::string& folder, const std::string& text) {
    if (folder.empty())
        return {};
    std::ifstream in(setAsideMarkPath(folder, text));
    std::string name;
    // If the file did not open, this reads nothing and the name stays empty.
    std::getline(in, name);
    return name;
}

bool removeSetAsideMark(const std::string& folder, const std::string& text) {
    if (folder.empty())
        return false;
    std::error_code ec;
    return std::filesystem::remove(setAsideMarkPath(folder, text), ec);
}

} // namespace luascript
