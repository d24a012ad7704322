/*
 * Takes path texts apart, brings them to "/" form, creates folder chains and queries or walks the
 * file system. The text helpers work on characters alone; the functions that touch the disk first
 * pass the path through slashed, because "\" is an ordinary name character on systems such as
 * Linux. No state is kept between calls. The walk recurses over sorted folder listings, and a
 * false from the callback passes up through the levels to the caller.
 */
#include "utilities/pathUtils.h"

#include "platform/fileSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace kvUtils {

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string slashed(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Index of the last separator, or npos. A leading "/" counts: it is the root.
size_t lastSeparator(std::string_view path) {
    for (size_t i = path.size(); i-- > 0;) {
        if (isSeparator(path[i]))
            return i;
    }
    return std::string_view::npos;
}

// depth counts the levels below the start folder: with maxDepth 1 the start folder (0) still
// descends, its subfolders (1) do not.
bool walkFolder(const fs::path& folder, const std::function<bool(const std::string&)>& fileFound,
                int maxDepth, int depth, const std::string& extensionFilter) {
    // Sorted so that every run visits the files in the same order.
    std::vector<fs::directory_entry> entries;
    // The listing is complete before the first callback runs, so files the callback creates or
    // deletes here do not disturb an open iterator.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });

    for (const fs::directory_entry& entry : entries) {
        std::error_code ec;
        // is_directory follows links, so links to folders must be sorted out before the plain
        // folder test; a link to a regular file goes on and is reported. With ec a failed query
        // answers false, so an entry whose type cannot be read is skipped instead of throwing.
        if (entry.is_symlink(ec) && entry.is_directory(ec))
            continue;
        if (entry.is_directory(ec)) {
            if (maxDepth < 0 || depth < maxDepth) {
                if (!walkFolder(entry.path(), fileFound, maxDepth, depth + 1, extensionFilter))
                    return false;
            }
            continue;
        }
        if (!entry.is_regular_file(ec))
            continue;
        const std::string path = entry.path().string();
        if (!extensionFilter.empty() && fileExtension(path) != extensionFilter)
            continue;
        if (!fileFound(path))
            return false;
    }
    return true;
}

} // namespace

// Index 0 is not examined, so ".profile" has no extension while "dir/.profile" gives ".profile".
std::string fileExtension(std::string_view path) {
    for (size_t i = path.size(); i-- > 1;) {
        if (isSeparator(path[i]))
            return {};
        if (path[i] == '.' && i + 1 != path.size())
            return std::string(path.substr(i));
    }
    return {};
}

std::string fileNameOfPath(std::string_view path) {
    const size_t sep = lastSeparator(path);
    if (sep == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(sep + 1));
}

std::string directoryOfPath(std::string_view path) {
    const size_t sep = lastSeparator(path);
    if (sep == std::string_view::npos)
        return slashed(path);
    return slashed(path.substr(0, sep + 1));
}

std::string toBackslashPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string withTrailingBackslash(std::string path) {
    // back() needs at least one character, and a "/" appended to nothing would name the root.
    if (path.empty())
        return path;
    path = toBackslashPath(std::move(path));
    if (path.back() != '/')
        path.push_back('/');
    return path;
}

bool createDirectories(std::string_view path, bool ownerOnly) {
    const std::string p = slashed(path);
    // Starting at 1 keeps a leading "/" from giving an empty level: "/a/b/c" handles "/a", then
    // "/a/b".
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '/')
            continue;
        const std::string level = p.substr(0, i);
        std::error_code ec;
        const fs::file_status st = fs::status(level, ec);
        // A level whose status cannot be read is treated like a missing one, and the result of
        // makeDirectory decides.
        if (ec || !fs::exists(st)) {
            if (!platform::makeDirectory(level, ownerOnly))
                return false;
        } else if (!fs::is_directory(st)) {
            return false;
        }
    }
    return true;
}

bool isDirectory(std::string_view path) {
    std::error_code ec;
    const fs::file_status st = fs::status(slashed(path), ec);
    return !ec && fs::is_directory(st);
}

bool isFile(std::string_view path) {
    std::error_code ec;
    const fs::file_status st = fs::status(slashed(path), ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

int64_t fileSize(std::string_view path) {
    const std::string p = slashed(path);
    // Only regular files: a directory opens for reading on Linux, and opening a
    // FIFO would block until someone writes to it.
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(p, ec)))
        return -1;
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in.is_open())
        return -1;
    const std::streamoff size = in.tellg();
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

bool walkDirectory(const std::string& startFolder, const std::function<bool(const std::string&)>& fileFound,
                   int maxDepth, const std::string& extensionFilter) {
    // Returns before the folder is touched, so without a callback even a missing folder does not
    // throw.
    if (!fileFound)
        return true;
    return walkFolder(fs::path(slashed(startFolder)), fileFound, maxDepth, 0, extensionFilter);
}

} // namespace kvUtils
