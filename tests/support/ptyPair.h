#pragma once
// A pseudo-terminal pair: the test plays the device on the master side, the
// code under test opens the slave by its path like any serial device.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kvTest {

class ptyPair {
public:
    ptyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            if (const char* name = ::ptsname(master_))
                slavePath_ = name;
        // Until the slave is first opened the master reads hang-ups only;
        // keeping a slave open of our own avoids that race.
        if (!slavePath_.empty())
            keeper_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~ptyPair() {
        closeKeeper();
        closeDevice();
    }
    ptyPair(const ptyPair&) = delete;
    ptyPair& operator=(const ptyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }

    // The device writes.
    bool send(const std::vector<uint8_t>& bytes) const {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // What the device received until count bytes came or the time is up.
    std::vector<uint8_t> receive(size_t count, int timeoutMs = 5000) const {
        std::vector<uint8_t> bytes;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            uint8_t buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }
    // The slave this object keeps open for itself (see the constructor).
    void closeKeeper() {
        if (keeper_ >= 0)
            ::close(keeper_);
        keeper_ = -1;
    }
    // The device goes away.
    void closeDevice() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int keeper_ = -1;
    std::string slavePath_;
};

} // namespace kvTest
