/*
 * Routes each option access to one of two places: the overlay holder, addressed by the bare key,
 * or the source, addressed by prefix plus key. Value reads fall through to the source when the
 * overlay has no answer, while string, bool and integer writes and removals stop at the overlay as
 * long as one is installed. The overlay pointer can be replaced at run time, so methods that use
 * it take lock_ and hold it through the nested call. The source pointers are fixed at
 * construction, and the change counter and the application pointer are atomics used without the
 * lock.
 */
#include "options/kvOptionsLinkedCollection.h"

#include <mutex>
#include <utility>

namespace kvOptions {

kvOptionsLinkedCollection::kvOptionsLinkedCollection(const std::string& prefix,
                                                     std::shared_ptr<kvOptionsHolder> holder)
    : prefix_(prefix + "."), holder_(std::move(holder)) {
    // Tests the member, not the parameter: the parameter was moved from in the initializer list
    // and is empty by now.
    if (holder_)
        application_.store(holder_->application());
}

kvOptionsLinkedCollection::kvOptionsLinkedCollection(std::shared_ptr<kvOptionsHolder> holder,
                                                     const std::string& prefix)
    : kvOptionsLinkedCollection(prefix, std::move(holder)) {}

kvOptionsLinkedCollection::kvOptionsLinkedCollection(std::shared_ptr<optionsInterface> parent,
                                                     const std::string& prefix)
    : prefix_(prefix + "."), parent_(std::move(parent)) {
    // The parent may not know its application yet; the null stored then makes application() ask
    // again later.
    if (parent_)
        application_.store(parent_->application());
}

kvOptionsLinkedCollection::~kvOptionsLinkedCollection() = default;

// The constructors set either parent_ or holder_, so the order of the tests decides nothing. The
// result is null when the view was given an empty pointer. The raw pointer stays valid as long as
// the view, which holds both owners in const members.
optionsInterface* kvOptionsLinkedCollection::source() const {
    if (parent_)
        return parent_.get();
    return holder_.get();
}

// ---- reads: overlay first (short key), then the source (prefixed key) ----------------------------------

bool kvOptionsLinkedCollection::getDouble(const std::string& key, double& out) {
    std::shared_lock lock(lock_);
    if (overlay_ && overlay_->getDouble(key, out))
        return true;
    // With prefix "a" and key "x" the overlay was asked for "x" and the source is now asked for
    // "a.x". If the source is another view, it puts its own prefix in front in turn.
    optionsInterface* src = source();
    return src && src->getDouble(full(key), out);
}

double kvOptionsLinkedCollection::getDouble(const std::string& key, const double& defaultValue) {
    double v = defaultValue;
    // A non-const v picks the overload with the output reference; a const one would call this
    // method again without end. The result is ignored because a failed read is expected to leave
    // the default in v. The other default-value getters work the same way.
    getDouble(key, v);
    return v;
}

bool kvOptionsLinkedCollection::getLLong(const std::string& key, int64_t& out) {
    std::shared_lock lock(lock_);
    if (overlay_ && overlay_->getLLong(key, out))
        return true;
    optionsInterface* src = source();
    return src && src->getLLong(full(key), out);
}

int64_t kvOptionsLinkedCollection::getLLong(const std::string& key, const int64_t& defaultValue) {
    int64_t v = defaultValue;
    getLLong(key, v);
    return v;
}

bool kvOptionsLinkedCollection::getString(const std::string& key, std::string& out) {
    std::shared_lock lock(lock_);
    if (overlay_ && overlay_->getString(key, out))
        return true;
    optionsInterface* src = source();
    return src && src->getString(full(key), out);
}

std::string kvOptionsLinkedCollection::getString(const std::string& key, const std::string& defaultValue) {
    std::string v = defaultValue;
    getString(key, v);
    return v;
}

bool kvOptionsLinkedCollection::getBool(const std::string& key, bool& out) {
    std::shared_lock lock(lock_);
    if (overlay_ && overlay_->getBool(key, out))
        return true;
    optionsInterface* src = source();
    return src && src->getBool(full(key), out);
}

bool kvOptionsLinkedCollection::getBool(const std::string& key, const bool& defaultValue) {
    bool v = defaultValue;
    getBool(key, v);
    return v;
}

// ---- writes -------------------------------------------------------------------------------------------

bool kvOptionsLinkedCollection::setDouble(const std::string& key, double value, bool onlyIfExists) {
    std::unique_lock lock(lock_);
    // A double refused by the overlay is still offered to the source, unlike in the setters below.
    // onlyIfExists applies to the overlay alone; the source call passes false.
    if (overlay_ && overlay_->setDouble(key, value, onlyIfExists)) {
        bumpChangeCounter();
        return true;
    }
    optionsInterface* src = source();
    if (src && src->setDouble(full(key), value, false)) {
        bumpChangeCounter();
        return true;
    }
    return false;
}

bool kvOptionsLinkedCollection::setString(const std::string& key, const std::string& text,
                                          bool onlyIfExists) {
    std::unique_lock lock(lock_);
    bool ok;
    // An installed overlay takes the write alone, and its refusal is the final answer: the source
    // is not tried.
    if (overlay_) {
        ok = overlay_->setString(key, text, onlyIfExists);
    } else {
        optionsInterface* src = source();
        if (!src)
            return false;
        ok = src->setString(full(key), text, false);
    }
    // Reached after a refused write too, so a moved counter means that a write was attempted, not
    // that a value changed. Only a view with neither overlay nor source returns before this.
    bumpChangeCounter();
    return ok;
}

bool kvOptionsLinkedCollection::setBool(const std::string& key, bool value, bool onlyIfExists) {
    std::unique_lock lock(lock_);
    bool ok;
    if (overlay_) {
        ok = overlay_->setBool(key, value, onlyIfExists);
    } else {
        optionsInterface* src = source();
        if (!src)
            return false;
        ok = src->setBool(full(key), value, false);
    }
    bumpChangeCounter();
    return ok;
}

bool kvOptionsLinkedCollection::setLLong(const std::string& key, int64_t value) {
    std::unique_lock lock(lock_);
    bool ok;
    if (overlay_) {
        // A snapshot never grows: only keys it already has are written.
        ok = overlay_->setLLong(key, value, true);
    } else {
        optionsInterface* src = source();
        if (!src)
            return false;
        ok = src->setLLong(full(key), value);
    }
    bumpChangeCounter();
    return ok;
}

// An empty keyPrefix reaches the source as the view's own prefix, such as "a.", so the request
// stays within this view's keys.
void kvOptionsLinkedCollection::remove(const std::string& keyPrefix) {
    std::unique_lock lock(lock_);
    if (overlay_) {
        overlay_->remove(keyPrefix);
    } else if (optionsInterface* src = source()) {
        src->remove(full(keyPrefix));
    }
    bumpChangeCounter();
}

void kvOptionsLinkedCollection::removeKey(const std::string& key) {
    std::unique_lock lock(lock_);
    // Only the overlay's entry goes. If the source has the same option, later reads fall through
    // and return the source's value.
    if (overlay_) {
        overlay_->removeKey(key);
    } else if (optionsInterface* src = source()) {
        src->removeKey(full(key));
    }
    bumpChangeCounter();
}

bool kvOptionsLinkedCollection::swapValues(const std::string& key1, const std::string& key2) {
    std::shared_lock lock(lock_);
    // Both keys go to the same place, first the overlay and then the source; the view itself never
    // exchanges a value between the two.
    if (overlay_ && overlay_->swapValues(key1, key2))
        return true;
    optionsInterface* src = source();
    return src && src->swapValues(full(key1), full(key2));
}

std::shared_ptr<zmOptionValue> kvOptionsLinkedCollection::getValue(const std::string& key,
                                                                   optionValueAttributes_t* attributes) {
    std::shared_lock lock(lock_);
    if (overlay_) {
        if (auto v = overlay_->getValue(key, attributes)) {
            // Set after the lookup, because the holder's own lookup clears the flag. Callers may
            // pass null attributes.
            if (attributes)
                attributes->fromOverlay = true;
            return v;
        }
    }
    optionsInterface* src = source();
    return src ? src->getValue(full(key), attributes) : nullptr;
}

const std::string& kvOptionsLinkedCollection::name() {
    return prefix_;
}

optionsApplication* kvOptionsLinkedCollection::application() {
    optionsApplication* app = application_.load();
    // Only a non-null answer is cached, so a parent that gets its application later is asked again
    // on each call until then. A view on a holder has nobody to ask and keeps what it got at
    // construction.
    if (!app && parent_) {
        app = parent_->application();
        if (app)
            application_.store(app);
    }
    return app;
}

void kvOptionsLinkedCollection::bumpChangeCounter() {
    changeCounter_.fetch_add(1);
}

int32_t kvOptionsLinkedCollection::changeCounter() const {
    return changeCounter_.load();
}

void kvOptionsLinkedCollection::setOverlayHolder(std::shared_ptr<kvOptionsHolder> overlay) {
    std::shared_ptr<kvOptionsHolder> old;
    {
        std::unique_lock lock(lock_);
        // The exchange only moves pointers, so the exclusive lock is held briefly; it waits for
        // reads still using the old overlay.
        old = std::exchange(overlay_, std::move(overlay));
        bumpChangeCounter();
    }
    // The old overlay may be the last reference; it goes outside the lock.
}

// Returns a shared reference, so the caller's overlay stays alive even if another thread replaces
// it right afterwards.
std::shared_ptr<kvOptionsHolder> kvOptionsLinkedCollection::overlayHolder() const {
    std::shared_lock lock(lock_);
    return overlay_;
}

std::shared_ptr<kvOptionsHolder>
kvOptionsLinkedCollection::extractHolder(const std::vector<optionKeyPair_t>& keys) const {
    // holder_ is const after construction, so it can be tested before the lock is taken.
    if (!holder_)
        return nullptr;
    std::shared_lock lock(lock_);
    auto out = std::make_shared<kvOptionsHolder>(holder_->name(), holder_->application());
    for (const optionKeyPair_t& k : keys) {
        // fullKey is used as given, without this view's prefix, and the overlay is not consulted.
        // Copying the value object keeps later changes in the holder out of the result.
        if (auto v = holder_->getValue(k.fullKey))
            out->putValue(k.shortKey, std::make_shared<zmOptionValue>(*v));
    }
    return out;
}

std::shared_ptr<kvOptionsLinkedCollection>
kvOptionsLinkedCollection::frozenCopy(std::shared_ptr<kvOptionsHolder> overlay) const {
    if (!holder_)
        return nullptr;
    auto copy = std::make_shared<kvOptionsHolder>(holder_->name(), holder_->application());
    const auto below = holder_->extractByPrefix(prefix_);
    // The extracted keys come without the prefix, so it is put back: "x" is stored as "a.x", where
    // the new view will look for it.
    for (const std::string& key : below->keys())
        copy->putValue(prefix_ + key, below->getValue(key));
    // The constructor appends a dot, so the one in prefix_ is cut off first: "a." becomes "a" and
    // then "a." again. Passing prefix_ whole would give "a.." and no key would match.
    auto view = std::make_shared<kvOptionsLinkedCollection>(prefix_.substr(0, prefix_.size() - 1), copy);
    // This view's own overlay is not carried over; a caller who wants it passes it in. The call
    // bumps the counter even for an empty overlay, so the new view starts at 1.
    view->setOverlayHolder(std::move(overlay));
    return view;
}

} // namespace kvOptions
