#pragma once
// The ordered set of option descriptors of one owner (the application, a
// meteo session, a hardware set, or a module with its own options interface),
// and the one place where an option's current value is read and written by
// descriptor: it knows where the owner keeps its options, applies the
// set-wide and per-descriptor callbacks in a fixed precedence, pads
// fixed-length texts, bumps change counters and runs the change handler.
//
// The lock guards the vector only, not the descriptors' contents.
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/trString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace kvOptions {

class zmOptionValue;

class kvOptDescriptors {
public:
    using descriptorPtr = std::shared_ptr<kvOptionDescriptor>;
    using descriptors_t = std::vector<descriptorPtr>;
    using textGetter_t = kvOptionDescriptor::textGetter_t;
    using boolGetter_t = kvOptionDescriptor::boolGetter_t;
    using textSetter_t = kvOptionDescriptor::textSetter_t;
    using boolSetter_t = kvOptionDescriptor::boolSetter_t;
    using titleFunction_t = std::function<dt::trString()>;
    using readGuard_t = std::shared_lock<std::shared_mutex>;
    using writeGuard_t = std::unique_lock<std::shared_mutex>;

    // Results of the value writes besides the change handler's own result.
    static constexpr int valueNotStored = 2;

    // A set of the application (owner kinds 0 to 2); its title is empty until
    // the configuration gives it one.
    explicit kvOptDescriptors(optionsApplication* application);
    // A set of a module's own options interface (owner kind 3; its creator sets
    // the owner id to the interface's name).
    explicit kvOptDescriptors(std::weak_ptr<optionsInterface> owner);
    kvOptDescriptors(const kvOptDescriptors&) = delete;
    kvOptDescriptors& operator=(const kvOptDescriptors&) = delete;

    // Holds the shared lock until dropped.
    readGuard_t lockRead() const;
    // The exclusive lock while the last copy lives; empty when take is false.
    std::shared_ptr<writeGuard_t> lockWrite(bool take = true);

    // Building. Null descriptors are ignored.
    void add(const descriptorPtr& descriptor, bool lock = true);
    descriptorPtr createDescriptor(optionsApplication* application, bool lock = true, bool noAppend = false);
    // A descriptor carrying this set's owner: owner kind and id, key prefix =
    // owner id, application = the owner interface's. Appended without the lock
    // unless noAppend (sets are filled before other threads see them).
    descriptorPtr newDescriptor(bool noAppend = false);
    // Removes the descriptors declared with that user data (and empty entries).
    void removeByUserData(const void* userData);
    void remove(const descriptorPtr& descriptor, bool lock = true);

    // Set-wide overrides; each answers every read or takes every write of its kind.
    void setTextGetter(textGetter_t getter);
    void setBoolGetter(boolGetter_t getter);
    void setTextSetter(textSetter_t setter);
    void setBoolSetter(boolSetter_t setter);

    void setDisplayNameFunction(titleFunction_t function);
    titleFunction_t displayNameFunction() const;
    dt::trString displayName() const;
    // Describes the configured object to the script editor ("luaEditor" actions).
    void setScriptContext(const std::string& context);
    std::string scriptContext() const;
    void setTitleFunction(titleFunction_t function);
    titleFunction_t titleFunction() const;
    // The title function's result; empty without one.
    dt::trString title() const;

    void setOwnerKind(kvOptionSource kind);
    void setOwnerId(const std::string& id);
    void setOwner(kvOptionSource kind, const std::string& id);
    kvOptionSource ownerKind() const;
    std::string ownerId() const;
    std::weak_ptr<optionsInterface> owner() const { return owner_; }

    // Orders by page, then group path (bytewise), then order.
    void sort(bool lock = true);
    size_t countOnPage(const std::string& page) const;
    // Takes no lock: callers that share the set hold lockRead.
    descriptorPtr findByShortKey(const std::string& shortKey) const;
    std::string ownerClass() const;
    // A new set (no overrides, no owner interface) with the descriptors whose
    // flag word shares a bit with the mask, in order.
    std::shared_ptr<kvOptDescriptors> filterByFlags(uint64_t mask) const;
    // The application, else the owner interface's application, else null.
    optionsApplication* application() const;

    // The entries; callers hold lockRead while they walk them.
    const descriptors_t& descriptors() const { return descriptors_; }
    // A copy of the entries taken under the shared lock.
    descriptors_t snapshot() const;
    size_t size() const;
    // Full and short key of every descriptor, in order: what a linked
    // collection's extractHolder copies for a sounding.
    std::vector<optionKeyPair_t> optionKeys() const;

    // Values. attributes may be null everywhere.
    std::shared_ptr<zmOptionValue> getValue(kvOptionDescriptor* descriptor,
                                            optionValueAttributes_t* attributes);
    std::string getValueText(kvOptionDescriptor* descriptor, optionValueAttributes_t* attributes = nullptr);
    bool getValueBool(kvOptionDescriptor* descriptor, optionValueAttributes_t* attributes = nullptr);
    // The change handler's result (0 without one), or valueNotStored when a
    // set-wide setter took the text, the descriptor is null or no value exists.
    int setValueFromText(kvOptionDescriptor* descriptor, optionValueAttributes_t* attributes,
                         const std::string& text);
    // The change handler runs even when no value exists.
    int setValueBool(kvOptionDescriptor* descriptor, optionValueAttributes_t* attributes, bool value);

    std::shared_ptr<zmOptionValue> getValue(const descriptorPtr& d, optionValueAttributes_t* attributes) {
        return getValue(d.get(), attributes);
    }
    std::string getValueText(const descriptorPtr& d, optionValueAttributes_t* attributes = nullptr) {
        return getValueText(d.get(), attributes);
    }
    bool getValueBool(const descriptorPtr& d, optionValueAttributes_t* attributes = nullptr) {
        return getValueBool(d.get(), attributes);
    }
    int setValueFromText(const descriptorPtr& d, optionValueAttributes_t* attributes,
                         const std::string& text) {
        return setValueFromText(d.get(), attributes, text);
    }
    int setValueFromText(const descriptorPtr& d, const std::string& text) {
        return setValueFromText(d.get(), nullptr, text);
    }
    int setValueBool(const descriptorPtr& d, optionValueAttributes_t* attributes, bool value) {
        return setValueBool(d.get(), attributes, value);
    }

    // Pads a text shorter than maxLength with fill and cuts a longer one, so
    // the result is exactly maxLength bytes; a UTF-8 sequence split by the cut
    // is dropped and its room filled.
    static std::string fixLength(const std::string& text, size_t maxLength, const std::string& fill);

    // A text option of this set's own options interface that shows its
    // default, and an empty value, as the window's text for it: the
    // application's translation of the default. The editor stores only what
    // differs from the text shown, so the default stays stored as declared
    // whatever the window's language.
    void showDefaultTranslated(kvOptionDescriptor& descriptor, const dt::trString& defaultText) const;

    // Other names the callers use.
    void sortDescriptors(bool lock = true) { sort(lock); }
    size_t countByPage(const std::string& page) const { return countOnPage(page); }
    void setScriptObjectId(const std::string& id) { setScriptContext(id); }
    std::string scriptObjectId() const { return scriptContext(); }
    void setObjectIdText(const std::string& id) { setScriptContext(id); }
    titleFunction_t titleGetter() const { return titleFunction(); }

private:
    void removeIf(const std::function<bool(const descriptorPtr&)>& pred);
    // Callbacks are copied out so they run without the fields mutex.
    template <typename T> T copyField(const T& field) const;

    descriptors_t descriptors_;
    mutable std::shared_mutex lock_;
    optionsApplication* const application_;
    const std::weak_ptr<optionsInterface> owner_;

    // The fields below are configured by the set's creator but may be read by
    // the GUI and the value access on other threads, so they have their own
    // small mutex (never held while a callback or another lock runs).
    mutable std::mutex fieldsMutex_;
    textGetter_t textGetter_;
    boolGetter_t boolGetter_;
    textSetter_t textSetter_;
    boolSetter_t boolSetter_;
    titleFunction_t displayNameFunction_;
    std::string scriptContext_;
    kvOptionSource ownerKind_ = ownerApplication;
    std::string ownerId_;
    titleFunction_t titleFunction_;
};

} // namespace kvOptions
