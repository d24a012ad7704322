#pragma once
// Reads back a zip file with the zip library: every entry with its bytes and
// compression method, and the archive comment. Tests that use it link libzip.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <zip.h>

namespace kvTest {

struct zipEntry {
    std::string name;
    std::string data;
    int32_t method = -1;
    uint64_t size = 0; // uncompressed, from the central directory
};

// The entries in archive order and the archive comment; false when the file is
// no sound zip. Without withData only the central directory is read: tests that
// poll a file a program is writing need no entry inflated.
inline bool readZip(const std::filesystem::path& path, std::vector<zipEntry>& entries, std::string& comment,
                    bool withData = true) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return false;
    int length = 0;
    const char* text = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
    comment.assign(text ? text : "", text ? static_cast<size_t>(length) : 0);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            break;
        zipEntry entry{stat.name, std::string(withData ? stat.size : 0, '\0'), stat.comp_method, stat.size};
        zip_file_t* file = withData ? zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0) : nullptr;
        if (file) {
            zip_fread(file, entry.data.data(), stat.size);
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_discard(archive);
    return true;
}

} // namespace kvTest
