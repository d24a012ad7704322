/*
 * Holds at most one mapping: open drops the old one before it tries the new file, so a failed open
 * leaves none. close puts back null and 0, so it can run again harmlessly, as it does in the
 * destructor.
 */
#include "platform/mappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

mappedFile::~mappedFile() {
    close();
}

bool mappedFile::open(const std::string& path) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // mmap refuses a length of 0, and only a regular file is taken.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd); // the mapping keeps the file open
    if (mapped == MAP_FAILED)
        return false;
    // Lookups jump between rows; read-ahead would only waste memory.
    ::madvise(mapped, size, MADV_RANDOM);
    data_ = static_cast<const uint8_t*>(mapped);
    size_ = size;
    return true;
}

void mappedFile::close() {
    if (data_)
        ::munmap(const_cast<uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace platform
