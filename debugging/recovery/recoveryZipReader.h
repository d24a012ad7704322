#pragma once
// Reading a recovery file's zip archive, each entry checked against its CRC-32.
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvRecovery {

// The file's bytes; false when it cannot be read.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out);

// A read-only archive over bytes held by the caller.
class zipReader {
public:
    explicit zipReader(const std::vector<uint8_t>& bytes);
    ~zipReader();
    zipReader(const zipReader&) = delete;
    zipReader& operator=(const zipReader&) = delete;

    bool isOpen() const { return archive_ != nullptr; }
    // The entry's name as stored; its number when it has none.
    std::string name(zip_uint64_t index) const;
    const std::string& error() const { return error_; }
    zip_int64_t count() const { return zip_get_num_entries(archive_, 0); }

    // The entry's bytes; false when it cannot be read, its declared size is
    // more than its stored bytes can give, or its CRC-32 differs. Memory grows
    // with the bytes really read, never ahead of them by the declared size.
    bool extract(zip_uint64_t index, std::vector<uint8_t>& out);
    bool extract(const std::string& name, std::vector<uint8_t>& out);

private:
    // Deflate gives at most about 1032 bytes per stored byte; the recovery files
    // hold only stored and deflated entries, each a block of an int32 length.
    bool plausibleSize(const zip_stat_t& st) const;

    zip_t* archive_ = nullptr;
    zip_uint64_t archiveBytes_ = 0;
    std::string error_;
};

} // namespace kvRecovery
