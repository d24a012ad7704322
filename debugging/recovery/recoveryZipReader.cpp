#include "debugging/recovery/recoveryZipReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace kvRecovery {

namespace {

uint32_t crc32Of(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size))
        return false;
    return true;
}

zipReader::zipReader(const std::vector<uint8_t>& bytes) : archiveBytes_(bytes.size()) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source != nullptr) {
        archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (archive_ == nullptr)
            zip_source_free(source);
    }
    if (archive_ == nullptr)
        error_ = zip_error_strerror(&error);
    zip_error_fini(&error);
}

zipReader::~zipReader() {
    if (archive_ != nullptr)
        zip_discard(archive_);
}

std::string zipReader::name(zip_uint64_t index) const {
    const char* stored = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    return stored != nullptr ? std::string(stored) : "#" + std::to_string(index);
}

bool zipReader::extract(zip_uint64_t index, std::vector<uint8_t>& out) {
    out.clear();
    zip_stat_t st;
    zip_stat_init(&st);
    constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    if (zip_stat_index(archive_, index, 0, &st) != 0 || (st.valid & needed) != needed || !plausibleSize(st))
        return false;
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr)
        return false;
    bool ok = true;
    while (out.size() < st.size) {
        const size_t done = out.size();
        const size_t chunk = static_cast<size_t>(std::min<zip_uint64_t>(st.size - done, 1u << 16));
        out.resize(done + chunk);
        const zip_int64_t n = zip_fread(file, out.data() + done, chunk);
        if (n <= 0) {
            ok = false;
            break;
        }
        out.resize(done + static_cast<size_t>(n));
    }
    zip_fclose(file);
    if (ok && (st.valid & ZIP_STAT_CRC))
        ok = crc32Of(out.data(), out.size()) == st.crc;
    return ok;
}

bool zipReader::extract(const std::string& name, std::vector<uint8_t>& out) {
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
    return index >= 0 && extract(static_cast<zip_uint64_t>(index), out);
}

bool zipReader::plausibleSize(const zip_stat_t& st) const {
    if (st.comp_size > archiveBytes_ || st.size > static_cast<zip_uint64_t>(INT32_MAX))
        return false;
    if (st.comp_method == ZIP_CM_STORE)
        return st.size == st.comp_size;
    return st.comp_method == ZIP_CM_DEFLATE && st.size <= st.comp_size * 1032 + 64;
}

} // namespace kvRecovery
