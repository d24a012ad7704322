#pragma once
// The options holder: a named, thread-safe store of typed option values by
// full dotted key, and the abstract access class through which the rest of
// the program reads and writes options (holders and prefixed views alike).
#include "options/kvOption.h"
#include "options/optionValueAttributes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvOptions {

class optionsApplication;

// Longest key the options file can carry; longer keys are refused by every
// operation that stores a value.
inline constexpr size_t maxOptionKeyLength = 512;

// Typed access by key. The base is not abstract: every operation answers that
// nothing is there, so a partial implementation stays usable.
//
// Each typed read has two forms: (key, T& out) -> bool, and (key, const T&
// default) -> T, which returns the default when the key holds no value of that
// type. An lvalue second argument selects the first form, a literal or other
// rvalue the second.
class optionsInterface {
public:
    virtual ~optionsInterface();

    virtual bool getDouble(const std::string& key, double& out);
    virtual double getDouble(const std::string& key, const double& defaultValue);
    virtual bool setDouble(const std::string& key, double value, bool onlyIfExists);
    virtual bool getLLong(const std::string& key, int64_t& out);
    virtual int64_t getLLong(const std::string& key, const int64_t& defaultValue);
    virtual bool setLLong(const std::string& key, int64_t value);
    virtual bool getString(const std::string& key, std::string& out);
    virtual std::string getString(const std::string& key, const std::string& defaultValue);
    virtual bool setString(const std::string& key, const std::string& text, bool onlyIfExists);
    virtual bool getBool(const std::string& key, bool& out);
    virtual bool getBool(const std::string& key, const bool& defaultValue);
    virtual bool setBool(const std::string& key, bool value, bool onlyIfExists);
    // Erases every entry whose key begins with the text.
    virtual void remove(const std::string& keyPrefix);
    // Erases the entry of exactly this key, if any.
    virtual void removeKey(const std::string& key);
    virtual bool swapValues(const std::string& key1, const std::string& key2);
    // The stored value object (shared, so later sets on the key are seen), or
    // empty. attributes may be null.
    virtual std::shared_ptr<zmOptionValue> getValue(const std::string& key,
                                                    optionValueAttributes_t* attributes = nullptr);
    virtual const std::string& name();
    virtual optionsApplication* application();
    virtual void bumpChangeCounter();

    // Names other modules use for the default-taking reads and for name().
    std::string getStringOr(const std::string& key, const std::string& defaultValue) {
        return getString(key, defaultValue);
    }
    int64_t getLLongOr(const std::string& key, const int64_t& defaultValue) {
        return getLLong(key, defaultValue);
    }
    bool getBoolOr(const std::string& key, const bool& defaultValue) { return getBool(key, defaultValue); }
    const std::string& getName() { return name(); }
};

class kvOptionsHolder : public optionsInterface {
public:
    kvOptionsHolder(std::string name, optionsApplication* application = nullptr);
    // Copies counter, name, application and entries; the entries share their
    // value objects with the source (see makeCopy for an independent copy).
    kvOptionsHolder(const kvOptionsHolder& other);
    kvOptionsHolder& operator=(const kvOptionsHolder&) = delete;
    ~kvOptionsHolder() override;

    // A new holder with deep copies of every entry of the given one, not linked
    // to it: same name and application, change counter 0. Empty for an empty
    // pointer.
    static std::shared_ptr<kvOptionsHolder> makeCopy(const kvOptionsHolder& holder);
    static std::shared_ptr<kvOptionsHolder> makeCopy(const std::shared_ptr<kvOptionsHolder>& holder);

    bool getDouble(const std::string& key, double& out) override;
    double getDouble(const std::string& key, const double& defaultValue) override;
    bool setDouble(const std::string& key, double value, bool onlyIfExists) override;
    bool getLLong(const std::string& key, int64_t& out) override;
    int64_t getLLong(const std::string& key, const int64_t& defaultValue) override;
    bool setLLong(const std::string& key, int64_t value) override;
    bool setLLong(const std::string& key, int64_t value, bool onlyIfExists);
    bool getString(const std::string& key, std::string& out) override;
    std::string getString(const std::string& key, const std::string& defaultValue) override;
    bool setString(const std::string& key, const std::string& text, bool onlyIfExists) override;
    bool getBool(const std::string& key, bool& out) override;
    bool getBool(const std::string& key, const bool& defaultValue) override;
    bool setBool(const std::string& key, bool value, bool onlyIfExists) override;
    // Does not move the change counter.
    void remove(const std::string& keyPrefix) override;
    // Does not move the change counter.
    void removeKey(const std::string& key) override;
    // Exchanges the two value objects when both keys are present; does not move
    // the change counter.
    bool swapValues(const std::string& key1, const std::string& key2) override;
    std::shared_ptr<zmOptionValue> getValue(const std::string& key,
                                            optionValueAttributes_t* attributes = nullptr) override;
    const std::string& name() override;
    optionsApplication* application() override;
    void bumpChangeCounter() override;

    int32_t changeCounter() const;
    size_t count() const;
    // The keys in the map's (unspecified) order.
    std::vector<std::string> keys() const;
    // Stores the value object under the key, replacing any previous one; does
    // not move the change counter. False (nothing stored) for an empty value
    // or a key longer than maxOptionKeyLength.
    bool putValue(const std::string& key, std::shared_ptr<zmOptionValue> value);
    // A new holder (empty name, this holder's application, counter 0) with deep
    // copies of the entries under the prefix, keyed by the rest of the key; an
    // entry whose key equals the prefix is skipped.
    std::shared_ptr<kvOptionsHolder> extractByPrefix(const std::string& prefix);
    // Text import of one value: "true"/"false" as boolean, an optional minus,
    // digits and at most one point after a digit as a number (floating with
    // the point, 64-bit integer without), anything else as text. Returns the
    // result of the set operation; an integer outside the 64-bit range stores
    // nothing and returns false.
    bool insertValueAuto(const std::string& key, const std::string& text);

    // Binary options file: 12-byte header and the option records. True when the
    // file opened and every write, and the final flush and close, succeeded.
    // Writes straight to the path; the caller picks a temporary name.
    bool saveToFile(const std::string& path);
    // Merges the file's records into the holder; true when the header is valid
    // and every announced record was read. Does not move the change counter.
    bool loadFromFile(const std::string& path);
    // The same as loadFromFile, from an open stream positioned at the header.
    bool loadFromStream(std::istream& in);
    // Record stream without a header: appends every record; bytes and records
    // report what was written (a record whose write failed included). False
    // when the stream failed.
    bool writeToStream(std::ostream& out, uint64_t& bytes, uint32_t& records);
    // Reads count records within the byte budget into the holder.
    bool readFromStream(std::istream& in, uint64_t budget, uint32_t count);

private:
    template <class T> bool getTyped(const std::string& key, int32_t type, T& out);
    template <class T> bool setTyped(const std::string& key, int32_t type, const T& value, bool onlyIfExists);
    template <class T> bool writeExisting(const std::string& key, zmOptionValue& target, const T& value);
    bool writeRecordsLocked(std::ostream& out, uint64_t* bytes, uint32_t* records);
    size_t writableCountLocked() const;

    std::atomic<int32_t> changeCounter_{0};
    const std::string name_;
    std::unordered_map<std::string, std::shared_ptr<zmOptionValue>> entries_;
    mutable std::shared_mutex lock_;
    optionsApplication* const application_;
};

} // namespace kvOptions
