#pragma once
// Whether an extension library file may be loaded: like ssh with its key
// files, neither the file nor a folder it really lies in may be writable by
// group or others or owned by another user than the program's (root aside),
// since whoever can write there runs code inside the station. The file is
// opened once and the open file is what is checked and then loaded, so a
// link or a name swapped meanwhile cannot bring in another file. The folders
// checked are those of the file's real path: every one below the working
// folder, and upwards until a folder that root owns and nobody else can
// write (a root-owned folder with the sticky bit, like /tmp, is passed: no
// other user can move what the program owns inside it).
#include <string>
#include <sys/types.h>

namespace ext {

class extensionFile {
public:
    // Opens and checks the file; empty path: nothing opened, no refusal.
    explicit extensionFile(const std::string& path);
    ~extensionFile();
    extensionFile(const extensionFile&) = delete;
    extensionFile& operator=(const extensionFile&) = delete;

    // The open descriptor, -1 when the file could not be opened.
    int descriptor() const { return fd_; }
    // Why the file could not be opened (the system's text); empty when open.
    const std::string& openError() const { return openError_; }
    // Empty: the open file may be loaded; else why it is refused.
    const std::string& refusal() const { return refusal_; }
    // Where the open file really is.
    const std::string& realPath() const { return realPath_; }
    // The same file is the same device and inode, whatever the path.
    bool sameFileAs(dev_t device, ino_t inode) const { return fd_ >= 0 && device_ == device && inode_ == inode; }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

private:
    int fd_ = -1;
    std::string openError_;
    std::string refusal_;
    std::string realPath_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace ext
