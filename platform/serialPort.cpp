#include "platform/serialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

bool speedCode(uint32_t baud, speed_t& code) {
    static const std::pair<uint32_t, speed_t> table[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
    for (const auto& [value, constant] : table)
        if (value == baud) {
            code = constant;
            return true;
        }
    return false;
}

tcflag_t sizeFlag(int32_t bits) {
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

} // namespace

int serialOpen(const std::string& name, int& error) {
    const std::string path = name.find('/') == std::string::npos ? "/dev/" + name : name;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (!::isatty(fd)) {
        error = ENOTTY;
        ::close(fd);
        return -1;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

bool serialConfigure(int fd, const serialLine_t& line, int& error) {
    speed_t speed;
    if (!speedCode(line.baudRate, speed)) {
        error = EINVAL;
        return false;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        error = errno;
        return false;
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | sizeFlag(line.dataBits);
    t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    switch (line.parity) {
    case serialParity::none: break;
    case serialParity::even: t.c_cflag |= PARENB; break;
    case serialParity::odd: t.c_cflag |= PARENB | PARODD; break;
    case serialParity::space: t.c_cflag |= PARENB | CMSPAR; break;
    case serialParity::mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    }
    if (line.parity != serialParity::none)
        t.c_iflag |= INPCK;
    if (line.twoStopBits)
        t.c_cflag |= CSTOPB;
    // Reads never block in the driver: serialRead waits with poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0) {
        error = errno;
        return false;
    }
    return true;
}

void serialFlush(int fd) {
    ::tcflush(fd, TCIOFLUSH);
}

long serialRead(int fd, void* buffer, size_t length, int waitMs, int& error) {
    if (length == 0)
        return 0;
    pollfd p{fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, waitMs);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        error = errno;
        return -1;
    }
    if (ready == 0)
        return 0;
    if (!(p.revents & POLLIN)) {
        // Hung up or failed with nothing left to read.
        error = (p.revents & POLLNVAL) ? EBADF : EIO;
        return -1;
    }
    ssize_t n;
    do
        n = ::read(fd, buffer, length);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN)
            return 0;
        error = errno;
        return -1;
    }
    if (n == 0) {
        // Readable with nothing to read: the other end is gone.
        error = EIO;
        return -1;
    }
    return n;
}

long serialWrite(int fd, const void* data, size_t length, int waitMs, int& error) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            error = errno;
            return -1;
        }
        // The line's buffer is full: wait for room, but not past the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            error = errno;
            return -1;
        }
    }
    return static_cast<long>(done);
}

void serialClose(int fd) {
    if (fd >= 0)
        ::close(fd);
}

std::vector<std::pair<std::string, std::string>> serialPortList() {
    std::vector<std::pair<std::string, std::string>> ports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/tty", ec)) {
        const auto device = entry.path() / "device";
        if (!std::filesystem::exists(device, ec))
            continue;
        const std::string name = entry.path().filename().string();
        std::string caption = name;
        const auto driver = std::filesystem::read_symlink(device / "driver", ec);
        if (!ec && !driver.filename().empty())
            caption += " [" + driver.filename().string() + "]";
        ports.emplace_back(name, caption);
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace platform
