#include "options/fastOptionsBase.h"

#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

namespace kvOptions {

fastOptionsBase::fastOptionsBase() = default;

fastOptionsBase::fastOptionsBase(const std::shared_ptr<kvOptionsLinkedCollection>& collection) {
    std::lock_guard lock(mutex_);
    collection_ = collection;
}

fastOptionsBase::fastOptionsBase(const std::weak_ptr<kvOptionsLinkedCollection>& collection) {
    std::lock_guard lock(mutex_);
    collection_ = collection;
}

fastOptionsBase::fastOptionsBase(const std::shared_ptr<kvOptionsHolder>& holder) {
    std::lock_guard lock(mutex_);
    holder_ = holder;
}

fastOptionsBase::~fastOptionsBase() = default;

void fastOptionsBase::reload() {
    optionsChanged();
}

void fastOptionsBase::setSource(const std::shared_ptr<kvOptionsLinkedCollection>& collection) {
    std::lock_guard lock(mutex_);
    collection_ = collection;
    reload();
}

void fastOptionsBase::setSource(const std::shared_ptr<kvOptionsHolder>& holder) {
    std::lock_guard lock(mutex_);
    holder_ = holder;
    reload();
}

bool fastOptionsBase::checkUpdate() {
    // The weak pointers are rebound under the same mutex, so they are read
    // under it too.
    std::lock_guard lock(mutex_);
    int32_t counter;
    if (auto collection = collection_.lock())
        counter = collection->changeCounter();
    else if (auto holder = holder_.lock())
        counter = holder->changeCounter();
    else
        return false;
    if (counter == cachedCounter_)
        return false;
    cachedCounter_ = counter;
    reload();
    return true;
}

} // namespace kvOptions
