#include "comPort/comport.h"

#include "logControl/processLogger.h"
#include "platform/serialPort.h"

KV_LOG_GROUP("comprt", "Com port interface", 3);

namespace cport {

comportHandle::comportHandle(comPortInterface* endpoint, dt::trString owner)
    : endpoint_(endpoint), owner_(std::move(owner)) {}

comportHandle::~comportHandle() {
    release();
}

void comportHandle::release() {
    std::lock_guard guard(lock_);
    if (endpoint_ && slot_)
        slot_->releaseFrom(*this, *endpoint_);
    else if (endpoint_)
        endpoint_->release();
    endpoint_ = nullptr;
    slot_ = nullptr;
}

bool comportHandle::isOpen() {
    std::lock_guard guard(lock_);
    return endpoint_ && endpoint_->isOpen();
}

void comportHandle::detach() {
    std::lock_guard guard(lock_);
    endpoint_ = nullptr;
    slot_ = nullptr;
}

void handleSlot::releaseFrom(const comportHandle& handle, comPortInterface& endpoint) {
    std::lock_guard guard(lock_);
    if (holder_ == &handle)
        endpoint.release();
}

bool handleSlot::held() const {
    std::lock_guard guard(lock_);
    return !current_.expired();
}

void handleSlot::detach() {
    std::shared_ptr<comportHandle> live;
    {
        std::lock_guard guard(lock_);
        live = current_.lock();
        current_.reset();
        holder_ = nullptr;
    }
    // Outside the slot's lock: a release in progress holds the handle's lock
    // and waits for the slot's.
    if (live)
        live->detach();
}

comport::~comport() {
    close();
}

bool comport::open(const std::string& name) {
    std::lock_guard guard(lock_);
    closeLocked();
    int error = 0;
    const int fd = platform::serialOpen(name, error);
    if (fd < 0) {
        KVLOG_I << "Opening serial device " << name << " failed with " << error;
        return false;
    }
    fd_ = fd;
    open_ = true;
    return true;
}

void comport::close() {
    std::lock_guard guard(lock_);
    closeLocked();
}

void comport::closeLocked() {
    if (!open_)
        return;
    platform::serialClose(fd_);
    fd_ = -1;
    open_ = false;
}

bool comport::isOpen() const {
    std::lock_guard guard(lock_);
    return open_;
}

bool comport::setConfig(const cpConfiguration& configuration) {
    std::lock_guard guard(lock_);
    if (!open_)
        return false;
    platform::serialFlush(fd_);
    platform::serialLine_t line;
    line.baudRate = configuration.baudRate;
    line.dataBits = configuration.dataBits;
    switch (configuration.parity) {
    case 0: line.parity = platform::serialParity::none; break;
    case 1: line.parity = platform::serialParity::even; break;
    case 2: line.parity = platform::serialParity::odd; break;
    case 3: line.parity = platform::serialParity::space; break;
    default: line.parity = platform::serialParity::mark; break;
    }
    if (configuration.stopBits == 2)
        KVLOG_W << "One and a half stop bits are not available here, two are used";
    line.twoStopBits = configuration.stopBits == 2 || configuration.stopBits == 3;
    int error = 0;
    if (!platform::serialConfigure(fd_, line, error)) {
        KVLOG_E << "Setting the serial line failed with " << error;
        closeLocked();
        return false;
    }
    return true;
}

size_t comport::read(uint8_t* buffer, size_t maxLength) {
    std::lock_guard guard(lock_);
    if (!open_)
        return 0;
    int error = 0;
    const long n = platform::serialRead(fd_, buffer, maxLength, 2, error);
    if (n < 0) {
        KVLOG_W << "Read failed with " << error << ", port closed";
        closeLocked();
        return 0;
    }
    return static_cast<size_t>(n);
}

size_t comport::write(const uint8_t* data, size_t length) {
    std::lock_guard guard(lock_);
    if (!open_)
        return 0;
    int error = 0;
    const long n = platform::serialWrite(fd_, data, length, writeWaitMs, error);
    if (n < 0) {
        KVLOG_W << "WriteFile fail, port closed";
        closeLocked();
        return 0;
    }
    return static_cast<size_t>(n);
}

std::vector<std::pair<std::string, std::string>> comport::listSystemPorts() {
    return platform::serialPortList();
}

} // namespace cport
