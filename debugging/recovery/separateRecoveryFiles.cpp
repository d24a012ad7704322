#include "debugging/recovery/separateRecoveryFiles.h"

#include "debugging/recovery/recoverable.h"
#include "debugging/recovery/recoveryBlock.h"
#include "debugging/recovery/recoveryZipReader.h"
#include "platform/fileSystem.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string_view>
#include <system_error>

namespace kvRecovery {

namespace {

// The set's record beside its blocks: "pending" while the save runs, then
// "whole" with a line "<size> <CRC-32> <file name>" per block. Older versions
// read only the ".bin" files and leave it alone.
constexpr const char* kRecordName = "saved.sum";
constexpr const char* kPending = "pending\n";
constexpr const char* kWhole = "whole";

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint32_t checksumOf(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32_z(0, data, size));
}

bool writeRecord(const std::string& folder, const std::string& text) {
    return platform::writePrivateFile(folder + kRecordName, text.data(), text.size());
}

} // namespace

bool writeSeparateFiles(const std::string& base,
                        const std::vector<appRecoveryCtl::appRecord_t>& applications) {
    struct folder_t {
        std::string path;
        std::string record;
    };
    std::vector<folder_t> folders;
    const auto folderFor = [&](const std::string& blockPath) -> folder_t& {
        const std::string folder = folderOf(blockPath);
        for (auto& f : folders)
            if (f.path == folder)
                return f;
        folders.push_back({folder, std::string(kWhole) + "\n"});
        return folders.back();
    };
    for (const auto& app : applications)
        for (const auto& obj : app.objects)
            for (const auto& block : obj.blocks) {
                const std::string path =
                    appRecoveryCtl::_makeRecoveryDataName(base, app, obj, block->key, true);
                const bool known = std::any_of(folders.begin(), folders.end(),
                                               [&](const folder_t& f) { return f.path == folderOf(path); });
                folder_t& folder = folderFor(path);
                if (!kvUtils::createDirectories(path, true)) {
                    std::cerr << "Cannot validate recovery saving path for filename " << path << '\n';
                    return false;
                }
                // Until the record says whole, the set is passed over: a save cut
                // from here on never passes for one.
                if (!known && !writeRecord(folder.path, kPending)) {
                    std::cerr << "Unable write data to file: " << folder.path << kRecordName << '\n';
                    return false;
                }
                bool ok;
                {
                    std::lock_guard blockLock(block->mutex);
                    ok = platform::writePrivateFile(path, block->data.data(), block->data.size());
                    folder.record += kvUtils::integerText(block->data.size()) + " " +
                                     kvUtils::integerText(checksumOf(block->data.data(), block->data.size())) +
                                     " " + fileNameOf(path) + "\n";
                }
                if (!ok) {
                    std::cerr << "Unable write data to file: " << path << '\n';
                    return false;
                }
            }
    for (const auto& folder : folders) {
        if (!writeRecord(folder.path, folder.record)) {
            std::cerr << "Unable write data to file: " << folder.path << kRecordName << '\n';
            return false;
        }
        // The renames themselves reach the disk.
        platform::syncToDisk(folder.path, true);
    }
    return true;
}

std::string separateSetFault(const std::string& folder) {
    const std::string base = kvUtils::withTrailingBackslash(folder);
    std::ifstream record(base + kRecordName, std::ios::binary);
    // An older version's set: nothing to check it against.
    if (!record)
        return {};
    std::string line;
    if (!std::getline(record, line) || line != kWhole)
        return "their save did not end";
    while (std::getline(record, line)) {
        size_t used = 0;
        const auto size = kvUtils::parseInteger(line, 10, &used);
        std::string_view rest = std::string_view(line).substr(used);
        if (!size || rest.empty() || rest.front() != ' ')
            return "their record is damaged";
        rest.remove_prefix(1);
        const auto checksum = kvUtils::parseInteger(rest, 10, &used);
        rest.remove_prefix(used);
        if (!checksum || rest.size() < 2 || rest.front() != ' ')
            return "their record is damaged";
        const std::string name(rest.substr(1));
        std::vector<uint8_t> bytes;
        if (!readWholeFile(base + name, bytes))
            return name + " is missing";
        if (static_cast<int64_t>(bytes.size()) != *size)
            return name + " holds " + kvUtils::integerText(bytes.size()) + " bytes of " +
                   kvUtils::integerText(*size);
        if (static_cast<int64_t>(checksumOf(bytes.data(), bytes.size())) != *checksum)
            return name + " fails its checksum";
    }
    return {};
}

bool restoreSeparateFiles(const std::string& base,
                          const std::vector<appRecoveryCtl::appRecord_t>& applications,
                          const recoveryOwner* only, bool& result) {
    namespace fs = std::filesystem;
    result = true;
    bool restoredAny = false;
    std::error_code ec;
    for (const auto& app : applications) {
        if (only != nullptr && app.application != only)
            continue;
        for (const auto& obj : app.objects)
            for (const auto& block : obj.blocks) {
                const std::string path =
                    appRecoveryCtl::_makeRecoveryDataName(base, app, obj, block->key, true);
                if (!kvUtils::isFile(path)) {
                    std::cerr << "File does not exists: " << path << '\n';
                    continue;
                }
                std::ifstream in(path, std::ios::binary);
                if (!in) {
                    fs::remove(path, ec);
                    continue;
                }
                in.seekg(0, std::ios::end);
                const std::streamoff size = std::max<std::streamoff>(in.tellg(), 0);
                in.seekg(0, std::ios::beg);
                bool readOk;
                {
                    std::lock_guard blockLock(block->mutex);
                    block->data.resize(static_cast<size_t>(size));
                    markReadBack(*block);
                    readOk = size == 0 ||
                             static_cast<bool>(in.read(reinterpret_cast<char*>(block->data.data()), size));
                }
                if (!readOk) {
                    std::cerr << "Recovery data read failed: " << path << '\n';
                    in.close();
                    fs::remove(path, ec);
                    result = false;
                    continue;
                }
                in.clear();
                in.seekg(0, std::ios::beg);
                const bool restored =
                    obj.object->restoreRecoveryData(block->key, in, static_cast<uint64_t>(size));
                in.close();
                fs::remove(path, ec);
                if (restored) {
                    restoredAny = true;
                } else {
                    std::cerr << "State recovery failed for file: " << path << '\n';
                    result = false;
                }
            }
    }
    return restoredAny;
}

namespace {

// The separate files in the folders, listed before anything is done to them.
std::vector<std::filesystem::path> separateFilesIn(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& folder : folders)
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".bin")
                found.push_back(it->path());
    return found;
}

} // namespace

std::optional<std::filesystem::file_time_type> newestSeparateFile(const std::vector<std::string>& folders) {
    std::optional<std::filesystem::file_time_type> newest;
    std::error_code ec;
    for (const auto& path : separateFilesIn(folders)) {
        const auto t = std::filesystem::last_write_time(path, ec);
        if (!ec && (!newest || t > *newest))
            newest = t;
    }
    return newest;
}

void removeSeparateFiles(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& path : separateFilesIn(folders))
        fs::remove(path, ec);
    // The record, and what a cut save left beside the blocks.
    for (const auto& folder : folders) {
        fs::remove(fs::path(folder) / kRecordName, ec);
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".new")
                fs::remove(it->path(), ec);
    }
}

} // namespace kvRecovery
