#include "extensions/extFileSafety.h"

#include <filesystem>
#include <system_error>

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

} // namespace

std::string extensionFileRefusal(const std::string& path) {
    namespace fs = std::filesystem;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (std::string reason = unsafeReason(st); !reason.empty())
        return "the file is " + reason;

    std::error_code ec;
    const fs::path work = fs::current_path(ec);
    if (ec)
        return {};
    const fs::path file = fs::absolute(path, ec).lexically_normal();
    if (ec)
        return {};
    const fs::path relative = file.parent_path().lexically_relative(work);
    if (relative.empty() || *relative.begin() == "..")
        return {}; // outside the working folder: the file alone is checked
    fs::path folder = work;
    for (const fs::path& part : relative) {
        if (part == ".")
            continue;
        folder /= part;
        struct stat folderStat {};
        if (::stat(folder.c_str(), &folderStat) != 0)
            return "the folder " + folder.string() + " cannot be read";
        if (std::string reason = unsafeReason(folderStat); !reason.empty())
            return "the folder " + folder.string() + " is " + reason;
    }
    return {};
}

} // namespace ext
