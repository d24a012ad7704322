#pragma once
// A read-only view of a whole file in memory. The system pages it in on
// demand, so a large grid costs nothing until its rows are read and only the
// rows read stay resident.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class mappedFile {
public:
    mappedFile() = default;
    ~mappedFile();
    mappedFile(const mappedFile&) = delete;
    mappedFile& operator=(const mappedFile&) = delete;

    // Maps the file; false (and nothing mapped) when it cannot be opened or
    // mapped or is empty. A previous mapping is released first.
    bool open(const std::string& path);
    void close();

    // Page-aligned start of the file's bytes; null when nothing is mapped.
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace platform
