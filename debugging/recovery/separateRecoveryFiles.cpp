#include "debugging/recovery/separateRecoveryFiles.h"

#include "debugging/recovery/recoverable.h"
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
                    std::cerr << "Cannot validate recovery saving path for filename " << path;
                    return false;
                }
                bool ok;
                {
                    std::lock_guard blockLock(block->mutex);
                    ok = platform::writePrivateFile(path, block->data.data(), block->data.size());
                }
                if (!ok) {
                    std::cerr << "Unable write data to file: " << path;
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
                    std::cerr << "File does not exists: " << path;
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
                    // Read back, not handed over: the object builds on none of its versions.
                    block->version = -3;
                    block->changedFrom(0);
                    readOk = size == 0 ||
                             static_cast<bool>(in.read(reinterpret_cast<char*>(block->data.data()), size));
                }
                if (!readOk) {
                    std::cerr << "Recovery data read failed: " << path;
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
                    std::cerr << "State recovery failed for file: " << path;
                    result = false;
                }
            }
    }
    return restoredAny;
}

std::optional<std::filesystem::file_time_type> newestSeparateFile(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    std::optional<fs::file_time_type> newest;
    std::error_code ec;
    for (const auto& folder : folders)
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".bin") {
                const auto t = fs::last_write_time(it->path(), ec);
                if (!ec && (!newest || t > *newest))
                    newest = t;
            }
    return newest;
}

void removeSeparateFiles(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& folder : folders) {
        std::vector<fs::path> left;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".bin")
                left.push_back(it->path());
        for (const auto& p : left)
            fs::remove(p, ec);
    }
}

} // namespace kvRecovery
