#pragma once
// Serial devices through the terminal interface: open one for exclusive use,
// set its line, read what has arrived without waiting long, write, and list
// the serial ports the kernel knows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class serialParity { none, even, odd, space, mark };

struct serialLine_t {
    uint32_t baudRate = 9600;
    int32_t dataBits = 8; // 5 to 8; other values give 8
    bool twoStopBits = false;
    serialParity parity = serialParity::none;
};

// A name without "/" is a device under /dev. Opened for reading and writing,
// not as the controlling terminal, non-blocking (reads and writes wait only
// as long as they are told), taken exclusively and with pending bytes
// dropped. -1 on failure with the system's error code in error.
int serialOpen(const std::string& name, int& error);
// Raw mode with the line's speed, size, parity and stop bits; no flow
// control. False (error set) for a speed the terminal layer has no code for.
bool serialConfigure(int fd, const serialLine_t& line, int& error);
// Drops what was received and not read, and what was written and not sent.
void serialFlush(int fd);
// Copies what has arrived, waiting at most waitMs for a first byte: 0 when
// nothing came, -1 when the device failed or hung up (error set).
long serialRead(int fd, void* buffer, size_t length, int waitMs, int& error);
// Writes what the line takes within waitMs in all: the number written, all
// of it unless the other end stopped reading (0 when nothing went); -1 on failure.
long serialWrite(int fd, const void* data, size_t length, int waitMs, int& error);
void serialClose(int fd);

// (device name, caption) of every serial port with a driver behind it, in
// name order; the caption names the driver.
std::vector<std::pair<std::string, std::string>> serialPortList();

} // namespace platform
