/*
 * Passes an object's keyed blocks to the recovery controller and gives restored blocks to an
 * optional handler. The flag set at construction and cleared by leaveRecovery gates every
 * hand-over.
 */
#include "debugging/recovery/recoverable.h"

#include "debugging/recovery/appRecoveryCtl.h"

#include <utility>

recoverable::recoverable(const std::string& name_, recoveryOwner* application_)
    : name(name_), application(application_) {
    // From here on a set flag implies a non-null application, so the other methods use the pointer
    // unchecked.
    if (!name.empty() && application != nullptr) {
        registered = true;
        appRecoveryCtl::registerObject(application, this);
    }
}

recoverable::~recoverable() {
    leaveRecovery();
}

void recoverable::leaveRecovery() {
    if (registered)
        appRecoveryCtl::unregisterObject(application, this);
    // Makes a second call do nothing, as when a derived destructor has already left before the
    // base one runs.
    registered = false;
}

bool recoverable::restoreRecoveryData(int32_t key, std::istream& in, uint64_t size) {
    if (restoreHandler)
        return restoreHandler(key, in, size);
    return true;
}

void recoverable::setRestoreHandler(restoreHandler_t handler) {
    // An empty handler brings back the default answer, true with the stream unread.
    restoreHandler = std::move(handler);
}

bool recoverable::saveRecoveryData(int32_t key, const void* data, int32_t length, int32_t version) {
    if (!registered)
        return false;
    return appRecoveryCtl::storeData(application, this, key, data, length, version);
}

bool recoverable::swapRecoveryData(int32_t key, std::vector<uint8_t>& data, int32_t version) {
    // An unregistered object gets its bytes back untouched, not swapped.
    if (!registered)
        return false;
    return appRecoveryCtl::swapData(application, this, key, data, version);
}

bool recoverable::patchRecoveryData(int32_t key, const std::vector<uint8_t>& image,
                                    const std::vector<std::pair<size_t, size_t>>& changed,
                                    int32_t baseVersion, int32_t version) {
    if (!registered)
        return false;
    // With baseVersion 4 and a changed pair (8, 4), bytes 8 to 11 are copied if version 4 is still
    // stored.
    return appRecoveryCtl::patchData(application, this, key, image.data(), image.size(), changed, baseVersion,
                                     version);
}
