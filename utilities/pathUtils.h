#pragma once
// Path helpers. The program writes paths with "/". Texts read from old stored
// options and files may still hold "\", so every helper here accepts both as a
// separator in what it reads, and what it produces uses "/". Directory paths
// carry a trailing separator everywhere in the program.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kvUtils {

// The extension with its point (".zoro"), or empty. A separator ends the search;
// a point that is the last character is passed over, so "a.tar." gives ".tar.".
// The first character is never taken as separator or point.
std::string fileExtension(std::string_view path);

// The characters after the last separator; the whole path when it has none;
// empty when the path ends with a separator.
std::string fileNameOfPath(std::string_view path);

// Up to and including the last separator, in "/" form ("/file" gives "/");
// the whole path when it has none.
std::string directoryOfPath(std::string_view path);

// Turns every "\" into "/" (the name stays from the time "\" was the
// program's separator; the result is the program's form).
std::string toBackslashPath(std::string path);

// The path in "/" form with "/" appended when it does not already end with a
// separator (the name stays from the "\" days); an empty path stays empty.
std::string withTrailingBackslash(std::string path);

// Creates every missing directory level before the last separator (the part
// after it is never created, so a directory path must end with a separator).
// False at the first level that cannot be created or exists as a non-directory;
// levels already made stay. With ownerOnly the levels made here are open to
// their owner only (0700); levels already there keep their mode.
bool createDirectories(std::string_view path, bool ownerOnly = false);

// File-system queries; false / -1 when the information cannot be read.
bool isDirectory(std::string_view path);
bool isFile(std::string_view path); // anything that exists and is not a directory
int64_t fileSize(std::string_view path);

// Calls fileFound with the full path of each regular file under startFolder
// whose fileExtension equals extensionFilter exactly (every file when the
// filter is empty), descending into subfolders up to maxDepth levels (negative:
// no limit; 0: the start folder only). Returns false when the callback stopped
// the walk by returning false. A folder that cannot be listed throws
// std::filesystem::filesystem_error. Symbolic links to folders are not
// followed, so a link cycle cannot make the walk endless.
bool walkDirectory(const std::string& startFolder, const std::function<bool(const std::string&)>& fileFound,
                   int maxDepth, const std::string& extensionFilter);

} // namespace kvUtils
