#include "debugging/recovery/recoveryFile.h"

#include "debugging/recovery/recoveryZipReader.h"
#include "debugging/recovery/recoveryZipWriter.h"
#include "platform/fileSystem.h"
#include "utilities/pathUtils.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace kvRecovery {

std::string writeRecoveryFile(const std::string& fileName,
                              const std::vector<appRecoveryCtl::appRecord_t>& snapshot, int level,
                              bool shutdownNote, pieceDeflater& deflater) {
    namespace fs = std::filesystem;
    // A missing store folder would otherwise lose every save silently. The
    // data holds the options, secrets included: folder and file are private.
    if (!kvUtils::createDirectories(fileName, true))
        return "folder cannot be created";
    // Written beside the old file, then put in its place: a cut write never
    // destroys a file that restores. The entries go straight to the file: a
    // whole flight is not copied into memory once more for each file.
    const std::string fresh = fileName + ".new";
    std::ofstream out;
    const bool created = platform::writePrivateFile(fresh, nullptr, 0);
    if (created)
        out.open(fresh, std::ios::binary | std::ios::trunc);
    const auto fail = [&](const char* reason) {
        out.close();
        std::error_code ignored;
        if (created)
            fs::remove(fresh, ignored);
        return std::string(reason);
    };
    if (!out.is_open())
        return fail("file cannot be written");

    zipWriter writer(std::time(nullptr), out);
    // Each block keeps its pieces from file to file: what did not change since the last file is
    // not deflated again.
    const int32_t deflateLevel = level < 0 ? 6 : std::min(level, 9);
    for (const auto& app : snapshot)
        for (const auto& obj : app.objects)
            for (const auto& block : obj.blocks) {
                const std::string name =
                    appRecoveryCtl::_makeRecoveryDataName("cf-", app, obj, block->key, false);
                std::lock_guard blockLock(block->mutex);
                // Tiny data is stored: deflate would only make it longer.
                const int32_t mode = level == 0 || block->data.size() <= 3 ? 0 : deflateLevel;
                if (!refreshPacked(*block, mode, deflater) || !writer.addPacked(name, *block, mode))
                    return fail("write error");
            }
    const uint8_t note = '1';
    if (shutdownNote && !writer.addStored(appRecoveryCtl::kShutdownNoteEntry, &note, 1))
        return fail("write error");
    if (!writer.finish())
        return fail("zip archive cannot be finished");
    out.close();
    // On the disk before it takes the old one's place: a power cut leaves one of them whole.
    if (out.fail() || !platform::syncToDisk(fresh, false))
        return fail("file cannot be written");
    std::error_code renameError;
    fs::rename(fresh, fileName, renameError);
    if (renameError) {
        fs::remove(fresh, renameError);
        return "file cannot be replaced";
    }
    return {};
}

std::string recoveryFileFault(const std::string& path) {
    try {
        std::vector<uint8_t> bytes;
        if (!readWholeFile(path, bytes))
            return "it cannot be read";
        zipReader reader(bytes);
        if (!reader.isOpen())
            return "it is no sound zip archive (" + reader.error() + ")";
        std::vector<uint8_t> entry;
        const zip_int64_t count = reader.count();
        for (zip_int64_t i = 0; i < count; ++i)
            if (!reader.extract(static_cast<zip_uint64_t>(i), entry))
                return "its entry " + reader.name(static_cast<zip_uint64_t>(i)) + " fails its check";
        return {};
    } catch (const std::exception& e) {
        return std::string("it cannot be read (") + e.what() + ")";
    } catch (...) {
        return "it cannot be read";
    }
}

} // namespace kvRecovery
