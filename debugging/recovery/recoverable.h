#pragma once
// Base of every object whose state is carried over a crash. The object hands
// keyed blocks of bytes to the recovery controller while it lives and gets
// them back through restoreRecoveryData when the application restores.
//
// restoreRecoveryData (and a restore handler) runs while the controller holds
// its registry lock: it must not hand blocks nor create or destroy
// recoverable objects.
#include "debugging/recovery/recoveryOwner.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <utility>
#include <vector>

class recoverable {
public:
    using restoreHandler_t = std::function<bool(int32_t key, std::istream& in, uint64_t size)>;

    // Registers with the controller only when the name is not empty and an
    // application is given; otherwise the object takes no part in recovery.
    recoverable(const std::string& name, recoveryOwner* application);
    virtual ~recoverable();
    recoverable(const recoverable&) = delete;
    recoverable& operator=(const recoverable&) = delete;

    // One stored block back; the stream is at its first byte, size its byte
    // count. Default: the handler's answer, true without one.
    virtual bool restoreRecoveryData(int32_t key, std::istream& in, uint64_t size);
    // A block without which the rest of the file is of no use (a flight's
    // records): when it fails, the controller tries the older file instead.
    virtual bool isEssentialRecoveryBlock(int32_t /*key*/) const { return false; }
    // Called by the controller right before it writes a recovery file, without
    // any of its locks held: an object whose blocks are costly to build (a
    // growing table) hands them over here, once per file, instead of at every
    // change. Such an object calls leaveRecovery first thing in its own
    // destructor, so that no call reaches it half destroyed.
    virtual void handOverRecoveryData() {}

    void setRestoreHandler(restoreHandler_t handler);
    const std::string& getName() const { return name; }
    bool isRegistered() const { return registered; }

    // Hands one block to the controller (copied before the call returns).
    // Same length and version as the stored block: nothing is copied. False
    // when the controller's gate is closed or the object has no record.
    bool saveRecoveryData(int32_t key, const void* data, int32_t length, int32_t version);
    // Hands one block over without copying it: the bytes change places with
    // the stored block's, so data holds the previous bytes afterwards (their
    // memory to fill again); same size and version: data is left as it was.
    bool swapRecoveryData(int32_t key, std::vector<uint8_t>& data, int32_t version);
    // Hands over image, of which only the changed (offset, length) stretches differ from what
    // was handed over as baseVersion; the controller copies just those when it still holds that.
    bool patchRecoveryData(int32_t key, const std::vector<uint8_t>& image,
                           const std::vector<std::pair<size_t, size_t>>& changed, int32_t baseVersion,
                           int32_t version);

protected:
    // Unregisters now (waiting for a hand-over call running on this object);
    // the base destructor then has nothing left to do.
    void leaveRecovery();

private:
    bool registered = false;
    std::string name;
    recoveryOwner* application = nullptr;
    restoreHandler_t restoreHandler;
};
