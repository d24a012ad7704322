#include "debugging/recovery/separateRecoveryFiles.h"

#include "debugging/recovery/recoverable.h"
#include "debugging/recovery/recoveryBlock.h"
#include "platform/fileSystem.h"
#include "utilities/pathUtils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <system_error>

namespace kvRecovery {

bool writeSeparateFiles(const std::string& base,
                        const std::vector<appRecoveryCtl::appRecord_t>& applications) {
    for (const auto& app : applications)
        for (const auto& obj : app.objects)
            for (const auto& block : obj.blocks) {
                const std::string path =
                    appRecoveryCtl::_makeRecoveryDataName(base, app, obj, block->key, true);
                if (!kvUtils::createDirectories(path, true)) {
                    std::cerr << "Cannot validate recovery saving path for filename " << path << '\n';
                    return false;
                }
                bool ok;
                {
                    std::lock_guard blockLock(block->mutex);
                    ok = platform::writePrivateFile(path, block->data.data(), block->data.size());
                }
                if (!ok) {
                    std::cerr << "Unable write data to file: " << path << '\n';
                    return false;
                }
            }
    return true;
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
    std::error_code ec;
    for (const auto& path : separateFilesIn(folders))
        std::filesystem::remove(path, ec);
}

} // namespace kvRecovery
