#pragma once
// The byte stream of a serial device, whoever serves it: a system serial port
// or a port that a hardware set emulates inside the program. A client finds
// an endpoint, takes it for itself with acquire (the handle it gets is the
// proof), sets the line and reads and writes. An endpoint whose device lives
// inside the program feeds and drains the client's bytes through the device
// side.
#include "utilities/trString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace cport {

// Line parameters a client asks for.
struct cpConfiguration {
    uint32_t baudRate = 9600;
    int32_t dataBits = 8;
    // 1 one stop bit, 2 one and a half, 3 two; anything else one.
    int32_t stopBits = 1;
    // 0 none, 1 even, 2 odd, 3 space; anything else mark.
    int32_t parity = 0;
};

class comPortInterface;
class handleSlot;

// Held by the client in a shared pointer for as long as it uses the port;
// dropping the last reference gives the port up. A handle that the endpoint
// let go of (its own release) no longer reaches it, so that it cannot free
// the port of a later holder.
class comportHandle {
public:
    comportHandle(comPortInterface* endpoint, dt::trString owner);
    virtual ~comportHandle();
    comportHandle(const comportHandle&) = delete;
    comportHandle& operator=(const comportHandle&) = delete;

    // Gives the port up once; later calls do nothing.
    void release();
    // False once released or once the endpoint went away.
    bool isOpen();
    const dt::trString& owner() const { return owner_; }

    // The endpoint is going or has let the handle go: the handle stops reaching it.
    void detach();

private:
    friend class handleSlot;

    // Guards endpoint_ and slot_ across a release. Recursive: a release runs
    // through the endpoint back into the slot, which detaches this handle.
    std::recursive_mutex lock_;
    comPortInterface* endpoint_;
    // The slot that handed the handle out, while it may still hold the port;
    // empty for a handle an endpoint made without one.
    handleSlot* slot_ = nullptr;
    const dt::trString owner_;
};

class comPortInterface {
public:
    virtual ~comPortInterface() = default;

    // Device side: bytes for the client's read; the number taken.
    virtual size_t deviceWrite(const uint8_t* data, size_t length) = 0;
    // Client side: bytes for the device; the number taken, 0 on failure.
    virtual size_t write(const uint8_t* data, size_t length) = 0;
    // Client side: received bytes, 0 when none.
    virtual size_t read(uint8_t* buffer, size_t maxLength) = 0;
    // Device side: the client's bytes; with no buffer, how many wait.
    virtual size_t deviceRead(uint8_t* buffer, size_t maxLength) = 0;
    virtual bool setConfig(const cpConfiguration& configuration) = 0;
    // No caller needs an answer here yet; every endpoint answers 0.
    virtual int32_t queryState() { return 0; }
    // Device side: as deviceWrite, but only while a client holds the port.
    virtual size_t deviceDeliver(const uint8_t* data, size_t length) = 0;
    // Takes the port exclusively. Empty when it cannot: error (when given)
    // then holds the holder's description, or the reason.
    virtual std::shared_ptr<comportHandle> acquire(const dt::trString& owner, dt::trString* error) = 0;
    // Whether the holder can use the port now.
    virtual bool isOpen() = 0;
    // Called by the handle when the holder lets go.
    virtual void release() = 0;
    // The kind of endpoint, for choice lists.
    virtual dt::trString title() const = 0;
};

// The acquisition bookkeeping every endpoint shares: at most one live handle,
// known weakly, so that a dropped handle frees the port by itself.
class handleSlot {
public:
    handleSlot() = default;
    handleSlot(const handleSlot&) = delete;
    handleSlot& operator=(const handleSlot&) = delete;

    // Under the slot's lock: refuses with the holder's description while a
    // handle lives; otherwise runs open (when given; false refuses) and hands
    // out a new handle for the endpoint.
    template <typename Open>
    std::shared_ptr<comportHandle> take(comPortInterface* endpoint, const dt::trString& owner,
                                        dt::trString* error, Open&& open) {
        std::lock_guard guard(lock_);
        if (auto live = current_.lock()) {
            if (error)
                *error = live->owner();
            return {};
        }
        if (!open(error))
            return {};
        auto handle = std::make_shared<comportHandle>(endpoint, owner);
        handle->slot_ = this;
        current_ = handle;
        holder_ = handle.get();
        return handle;
    }
    // Forgets the handle (the endpoint's release) and runs close under the
    // lock; the handle let go of stops reaching the endpoint.
    template <typename Close> void drop(Close&& close) {
        std::shared_ptr<comportHandle> live;
        {
            std::lock_guard guard(lock_);
            live = current_.lock();
            current_.reset();
            holder_ = nullptr;
            close();
        }
        // Outside the slot's lock, as in detach.
        if (live)
            live->detach();
    }
    bool held() const;
    // For the endpoint's destructor, before its own parts go: a handle still
    // held stops reaching it.
    void detach();

private:
    friend class comportHandle;
    // The handle's release: the endpoint's, but only while that handle is
    // still the holder (a dying handle no longer shows in current_).
    void releaseFrom(const comportHandle& handle, comPortInterface& endpoint);

    // Recursive: releaseFrom holds it across the endpoint's release, which
    // drops through this slot; so no new holder can slip in between.
    mutable std::recursive_mutex lock_;
    std::weak_ptr<comportHandle> current_;
    // Identifies the holder, never dereferenced.
    const comportHandle* holder_ = nullptr;
};

// One serial device of the system. Reads wait at most 2 ms for a first byte,
// writes at most writeWaitMs for room on a line whose other end stopped
// reading (the count taken tells what went); a failed read, write or line
// setting closes the port, which the owner learns from isOpen. Safe to close
// from one thread while another reads.
class comport {
public:
    static constexpr int writeWaitMs = 100;

    comport() = default;
    ~comport();
    comport(const comport&) = delete;
    comport& operator=(const comport&) = delete;

    // A name without "/" is taken under /dev.
    bool open(const std::string& name);
    void close();
    bool isOpen() const;
    bool setConfig(const cpConfiguration& configuration);
    size_t read(uint8_t* buffer, size_t maxLength);
    size_t write(const uint8_t* data, size_t length);

    // (device name, caption with the driver) of the ports present.
    static std::vector<std::pair<std::string, std::string>> listSystemPorts();

private:
    void closeLocked();

    mutable std::mutex lock_;
    bool open_ = false;
    int fd_ = -1;
};

} // namespace cport
