#include "extensions/extFileSafety.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ext {

namespace {

std::string unsafeReason(const struct stat& st) {
    const uid_t self = geteuid();
    if (st.st_uid != self && st.st_uid != 0)
        return "owned by another user (uid " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "writable by group or others";
    return {};
}

bool isBelow(const std::filesystem::path& folder, const std::filesystem::path& top) {
    const std::filesystem::path relative = folder.lexically_relative(top);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Empty when every folder the file lies in passes; else why not.
std::string folderRefusal(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path work = fs::canonical(fs::current_path(ec), ec);
    for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0)
            return "the folder " + folder.string() + " cannot be read";
        const bool belowWork = !work.empty() && isBelow(folder, work);
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (!belowWork && st.st_uid == 0) {
            if (!othersWrite)
                return {};
            if (st.st_mode & S_ISVTX) {
                if (folder == folder.root_path())
                    return {};
                continue;
            }
        }
        if (std::string reason = unsafeReason(st); !reason.empty())
            return "the folder " + folder.string() + " is " + reason;
        if (folder == folder.root_path())
            return {};
    }
    return {};
}

} // namespace

extensionFile::extensionFile(const std::string& path) {
    if (path.empty())
        return;
    // Non-blocking: a FIFO under the name must not hold the start.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        openError_ = std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        openError_ = std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    std::error_code ec;
    realPath_ = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd_), ec).string();
    if (!S_ISREG(st.st_mode)) {
        refusal_ = "not a regular file";
        return;
    }
    if (std::string reason = unsafeReason(st); !reason.empty()) {
        refusal_ = "the file is " + reason;
        return;
    }
    if (ec || realPath_.empty() || realPath_.front() != '/') {
        refusal_ = "where the file lies cannot be told";
        return;
    }
    refusal_ = folderRefusal(realPath_);
}

extensionFile::~extensionFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace ext
