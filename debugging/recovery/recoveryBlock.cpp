#include "debugging/recovery/recoveryBlock.h"

#include "utilities/growingBuffer.h"

#include <algorithm>
#include <cstddef>

namespace kvRecovery {

namespace {

// How far a block's new bytes begin as its old ones did: the pieces before stay as they are. Lists
// handed over whole mostly grow at their end.
size_t samePrefix(const std::vector<uint8_t>& old, const uint8_t* bytes, size_t size) {
    const size_t common = std::min(old.size(), size);
    if (common == 0)
        return 0;
    return static_cast<size_t>(
        std::mismatch(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(common), bytes).first -
        old.begin());
}

} // namespace

void markReadBack(dataStored_t& block) {
    block.version = kNotHandedVersion;
    block.changedFrom(0);
}

void storeBlock(dataStored_t& block, const void* data, int32_t length, int32_t version) {
    const size_t size = (data == nullptr || length <= 0) ? 0 : static_cast<size_t>(length);
    if (block.data.size() == size && block.version == version)
        return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    block.changedFrom(samePrefix(block.data, bytes, size));
    block.data.assign(bytes, bytes + size);
    block.version = version;
}

void swapBlock(dataStored_t& block, std::vector<uint8_t>& data, int32_t version) {
    if (block.data.size() == data.size() && block.version == version)
        return;
    block.changedFrom(samePrefix(block.data, data.data(), data.size()));
    block.data.swap(data);
    block.version = version;
}

void patchBlock(dataStored_t& block, const uint8_t* image, size_t size, const spanList_t& changed,
                int32_t baseVersion, int32_t version) {
    if (block.version != baseVersion) {
        // Not what the object built on (a first hand-over, a refused one, a restore): all of it.
        block.data.assign(image, image + size);
        block.changedFrom(0);
    } else {
        // Bytes past the old end are new whatever the list says.
        block.changedFrom(std::min(block.data.size(), size));
        kvUtils::patchFromImage(block.data, image, size, changed,
                                [&block](size_t offset) { block.changedFrom(offset); });
    }
    block.version = version;
}

} // namespace kvRecovery
