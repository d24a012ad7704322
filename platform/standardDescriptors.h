#pragma once
// What fds 0, 1 and 2 are, taken before foreign code runs (an extension
// library's start), so that whatever that code closed or pointed elsewhere
// can be put back: a standard descriptor left free is taken by the next file
// the program opens, whose data the program's own output then spoils, and a
// closed error stream hides the program's messages.
#include <cstdint>
#include <string>

namespace platform {

class standardDescriptors {
public:
    // Copies of the three as they are now (above 2, not inherited).
    static standardDescriptors current();
    ~standardDescriptors();
    standardDescriptors(standardDescriptors&& other) noexcept;
    standardDescriptors& operator=(standardDescriptors&&) = delete;
    standardDescriptors(const standardDescriptors&) = delete;
    standardDescriptors& operator=(const standardDescriptors&) = delete;

    // Puts back each one that was closed or now is another file; one free
    // then and now gets /dev/null, so none is left free. The words say what
    // had been changed ("fd 1 closed, fd 2 another file"), empty when
    // nothing had been.
    std::string putBack() const;

private:
    standardDescriptors() = default;
    struct saved_t {
        int copy = -1; // -1: it was free
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    saved_t saved_[3];
};

} // namespace platform
