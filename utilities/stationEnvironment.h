#pragma once
// Station environment values: named facts about the station that outside
// parties (the controller interface) may set or read while the program runs,
// kept for the application and for every meteo session. Each value is text,
// guarded by its own mutex, and remembers which source wrote it last.
//
// A value is assembled from small parts that all point at one storage block:
// the virtual interface (get answers false for a value never written), a text
// accessor (get answers true always), a raw byte accessor and a descriptor.
// The parts have member functions of the same names, so call them through the
// part: `value.text().set(...)`, `value.iface().get(...)`.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace envi {

// The application that environment values belong to; the storages only keep
// it for whoever asks, and never call into it.
class enviOwner {
public:
    enviOwner() = default;
    enviOwner(const enviOwner&) = delete;
    enviOwner& operator=(const enviOwner&) = delete;
};

// Who wrote a value last.
using valueSource_t = int32_t;
constexpr valueSource_t sourceNone = 0;          // never written
constexpr valueSource_t sourceControllerApi = 3; // the controller interface

// Kind codes of the descriptor.
constexpr int32_t kindText = 3;

class descriptor {
public:
    descriptor(std::string key, std::string title, int32_t kind)
        : key_(std::move(key)), title_(std::move(title)), kind_(kind) {}

    const std::string& key() const { return key_; }
    const std::string& title() const { return title_; }
    int32_t kind() const { return kind_; }

private:
    std::string key_;
    std::string title_;
    int32_t kind_;
};

// The storage block of one value.
class valueStorage {
public:
    valueStorage() = default;
    valueStorage(const valueStorage&) = delete;
    valueStorage& operator=(const valueStorage&) = delete;

protected:
    friend class storageAccessor;

    std::vector<char> bytes_; // the text, without terminator
    std::mutex mutex_;        // guards bytes_ and source_
    valueSource_t source_ = sourceNone;
};

// Base of every part that reaches the storage block.
class storageAccessor {
protected:
    explicit storageAccessor(valueStorage* storage) : storage_(storage) {}

    std::vector<char>& bytes() const { return storage_->bytes_; }
    std::mutex& mutex() const { return storage_->mutex_; }
    valueSource_t& source() const { return storage_->source_; }

    // Replaces the bytes and the source under the mutex; the buffer grows only
    // when the new bytes do not fit.
    void store(const char* data, size_t size, valueSource_t source) const;

private:
    valueStorage* storage_;
};

// Abstract get and set of a value of type T (In is how set takes it).
template <typename T, typename In = const T&> class dataInterface {
public:
    using value_type = T;

    // Copies the value into out and, when source is given, its source;
    // false (out emptied) when no value has been stored.
    virtual bool get(T& out, valueSource_t* source = nullptr) = 0;
    virtual void set(In value, valueSource_t source) = 0;

protected:
    ~dataInterface() = default;
};

class stringInterface : public dataInterface<std::string, std::string_view>, protected storageAccessor {
public:
    explicit stringInterface(valueStorage* storage) : storageAccessor(storage) {}
    virtual ~stringInterface() = default;

    // False and an empty text while the source is sourceNone (also after a set
    // with source sourceNone).
    bool get(std::string& out, valueSource_t* source = nullptr) override;
    void set(std::string_view value, valueSource_t source) override;
};

class stringStrAccessor : protected storageAccessor {
public:
    explicit stringStrAccessor(valueStorage* storage) : storageAccessor(storage) {}

    void set(std::string_view text, valueSource_t source);
    // Always true: a value never written reads as empty with source sourceNone.
    bool get(std::string& out, valueSource_t* source = nullptr) const;
};

class stringRawAccessor : protected storageAccessor {
public:
    explicit stringRawAccessor(valueStorage* storage) : storageAccessor(storage) {}

    void set(const void* data, size_t size, valueSource_t source);
    // Always true, as the text accessor.
    bool get(std::vector<uint8_t>& out, valueSource_t* source = nullptr) const;
};

// One complete value: storage, the three parts over it and its descriptor.
template <typename T, typename Interface, typename StrAccessor, typename RawAccessor>
class value : private valueStorage,
              public Interface,
              public StrAccessor,
              public RawAccessor,
              public descriptor {
public:
    static_assert(std::is_same_v<T, typename Interface::value_type>);

    value(std::string key, std::string title, int32_t kind)
        : Interface(static_cast<valueStorage*>(this)), StrAccessor(static_cast<valueStorage*>(this)),
          RawAccessor(static_cast<valueStorage*>(this)), descriptor(std::move(key), std::move(title), kind) {}
    value(const value&) = delete;
    value& operator=(const value&) = delete;

    Interface& iface() { return *this; }
    StrAccessor& text() { return *this; }
    const StrAccessor& text() const { return *this; }
    RawAccessor& raw() { return *this; }
    const RawAccessor& raw() const { return *this; }
    const descriptor& desc() const { return *this; }
};

using stringValue = value<std::string, stringInterface, stringStrAccessor, stringRawAccessor>;

// The environment values of the application or of one meteo session.
class enviStorage {
public:
    explicit enviStorage(enviOwner* application);
    enviStorage(const enviStorage&) = delete;
    enviStorage& operator=(const enviStorage&) = delete;

    enviOwner* application() const { return application_; }

    // The station's synoptic index: "station.synindex".
    stringValue& synIndex() { return synIndex_; }
    const stringValue& synIndex() const { return synIndex_; }

private:
    enviOwner* application_;
    stringValue synIndex_;
};

// Finds the storage for a session index (-1: the application's own); null when
// there is none. The application object provides it.
using storageLookup_t = std::function<enviStorage*(int sessionIndex)>;

// The controller interface's access to the synoptic index. Set writes with
// sourceControllerApi; both answer false when the index has no storage.
bool setSynopticIndex(const storageLookup_t& lookup, int sessionIndex, std::string_view text);
bool getSynopticIndex(const storageLookup_t& lookup, int sessionIndex, std::string& text,
                      valueSource_t* source);

} // namespace envi
