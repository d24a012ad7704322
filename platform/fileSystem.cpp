#include "platform/fileSystem.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool syncToDisk(const std::string& path, bool directory) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

bool redirectStandardStream(FILE* stream, const std::string& path) {
    std::fflush(stream);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    const bool ok = ::dup2(file, ::fileno(stream)) >= 0;
    ::close(file);
    return ok;
}

} // namespace platform
