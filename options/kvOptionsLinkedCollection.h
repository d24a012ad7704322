#pragma once
// A prefixed view of an options holder (or of another view): every key is
// passed on with the view's prefix in front, and an optional overlay holder,
// keyed by the view's short keys, is asked first.
#include "options/kvOptionsHolder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace kvOptions {

// One option to copy by extractHolder: where it is in the holder and under
// which key it goes into the extracted holder.
struct optionKeyPair_t {
    std::string fullKey;
    std::string shortKey;
};

class kvOptionsLinkedCollection : public optionsInterface {
public:
    // A view on a holder; the prefix gets a "." appended.
    kvOptionsLinkedCollection(const std::string& prefix, std::shared_ptr<kvOptionsHolder> holder);
    // The same, argument order as some callers write it.
    kvOptionsLinkedCollection(std::shared_ptr<kvOptionsHolder> holder, const std::string& prefix);
    // A view on another view (or any options interface).
    kvOptionsLinkedCollection(std::shared_ptr<optionsInterface> parent, const std::string& prefix);
    kvOptionsLinkedCollection(const kvOptionsLinkedCollection&) = delete;
    kvOptionsLinkedCollection& operator=(const kvOptionsLinkedCollection&) = delete;
    ~kvOptionsLinkedCollection() override;

    bool getDouble(const std::string& key, double& out) override;
    double getDouble(const std::string& key, const double& defaultValue) override;
    bool setDouble(const std::string& key, double value, bool onlyIfExists) override;
    bool getLLong(const std::string& key, int64_t& out) override;
    int64_t getLLong(const std::string& key, const int64_t& defaultValue) override;
    bool setLLong(const std::string& key, int64_t value) override;
    bool getString(const std::string& key, std::string& out) override;
    std::string getString(const std::string& key, const std::string& defaultValue) override;
    bool setString(const std::string& key, const std::string& text, bool onlyIfExists) override;
    bool getBool(const std::string& key, bool& out) override;
    bool getBool(const std::string& key, const bool& defaultValue) override;
    bool setBool(const std::string& key, bool value, bool onlyIfExists) override;
    void remove(const std::string& keyPrefix) override;
    void removeKey(const std::string& key) override;
    bool swapValues(const std::string& key1, const std::string& key2) override;
    std::shared_ptr<zmOptionValue> getValue(const std::string& key,
                                            optionValueAttributes_t* attributes = nullptr) override;
    // The prefix with its dot.
    const std::string& name() override;
    optionsApplication* application() override;
    void bumpChangeCounter() override;

    int32_t changeCounter() const;
    // Replaces the overlay holder (an empty pointer removes it) and bumps the
    // view's counter.
    void setOverlayHolder(std::shared_ptr<kvOptionsHolder> overlay);
    std::shared_ptr<kvOptionsHolder> overlayHolder() const;
    // Name other modules use for setOverlayHolder.
    void setDescriptors(std::shared_ptr<kvOptionsHolder> overlay) { setOverlayHolder(std::move(overlay)); }
    // Name other modules use for name().
    const std::string& getKeyPrefix() { return prefix_; }

    // A new holder (the source holder's name and application, counter 0) with
    // deep copies of the values found in the source holder under each pair's
    // full key, stored under its short key; missing values are left out.
    // Empty for a view made on a parent, which has no holder of its own. A
    // descriptor set passes the full and short keys of its descriptors in its
    // order.
    std::shared_ptr<kvOptionsHolder> extractHolder(const std::vector<optionKeyPair_t>& keys) const;
    // A view of the same prefix on deep copies of the holder's entries under
    // the prefix, with the given overlay (empty: none): this view's values as
    // they are now, read the same way, no longer following the holder.
    // Empty for a view made on a parent, which has no holder of its own.
    std::shared_ptr<kvOptionsLinkedCollection> frozenCopy(std::shared_ptr<kvOptionsHolder> overlay) const;

private:
    optionsInterface* source() const;
    std::string full(const std::string& key) const { return prefix_ + key; }

    const std::string prefix_;
    mutable std::shared_mutex lock_; // guards overlay_
    const std::shared_ptr<kvOptionsHolder> holder_;
    std::shared_ptr<kvOptionsHolder> overlay_;
    const std::shared_ptr<optionsInterface> parent_;
    std::atomic<int32_t> changeCounter_{0};
    // Asked from the parent on first use when not known at construction.
    std::atomic<optionsApplication*> application_{nullptr};
};

} // namespace kvOptions
