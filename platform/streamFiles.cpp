#include "platform/streamFiles.h"

#include <sys/stat.h>

namespace platform {

int64_t streamFileSize(FILE* stream) {
    struct stat info {};
    if (::fstat(::fileno(stream), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

int64_t streamPosition(FILE* stream) {
    return static_cast<int64_t>(::ftello(stream));
}

} // namespace platform
