#pragma once
// The objects that cross the boundary with extension libraries. Everything is
// reached through opaque handles and plain C functions found by name; a host
// handle is the address of the object's sdkExtensionObject part. Handles come
// back from foreign code, so every host function first asks whether the
// handle is one of the live host objects before it looks inside it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zmsdk {

using sdkHandle_t = void*;
// An untyped C function pointer as the method tables keep it.
using sdkFunction_t = void (*)();

// The value types of configuration values wherever a type number crosses the boundary.
enum confTypeEn_t : int32_t { confNone = 0, confString = 1, confInt = 2, confFloat = 3, confBool = 4 };

// Return codes of the host's C functions.
inline constexpr int sdkOk = 0;
inline constexpr int sdkWrongObject = -1;
inline constexpr int sdkNotFound = -2;
inline constexpr int sdkNotNow = -3;

class sdkExtensionObject {
public:
    sdkExtensionObject();
    virtual ~sdkExtensionObject();
    sdkExtensionObject(const sdkExtensionObject&) = delete;
    sdkExtensionObject& operator=(const sdkExtensionObject&) = delete;

    // The object behind a handle when the handle is a live host object of
    // class T; null for 0, a foreign or stale handle or another class.
    template <typename T> static T* fromHandle(sdkHandle_t handle) {
        if (!isLive(handle))
            return nullptr;
        return dynamic_cast<T*>(static_cast<sdkExtensionObject*>(handle));
    }
    static bool isLive(sdkHandle_t handle);
};

class methodsList : public sdkExtensionObject {
public:
    // Null when the table has no such name.
    sdkFunction_t findMethod(const std::string& name) const;
    sdkHandle_t handle() { return static_cast<sdkExtensionObject*>(this); }
    // Only while the derived object is being made.
    template <typename F> void addMethod(const std::string& name, F* function) {
        methods_[name] = reinterpret_cast<sdkFunction_t>(function);
    }

private:
    std::unordered_map<std::string, sdkFunction_t> methods_;
};

class objectsList : public sdkExtensionObject {
public:
    // 0 when the table has no such name.
    sdkHandle_t findObject(const std::string& name) const;

protected:
    void addObject(const std::string& name, sdkHandle_t object) { objects_[name] = object; }

private:
    std::unordered_map<std::string, sdkHandle_t> objects_;
};

class configurable;

// One published variable of a configurable object.
struct confValueElem_t {
    confValueElem_t(configurable* owner, std::string name, void* value, size_t size, confTypeEn_t type);
    int read(int type, void* destination, size_t length);
    int write(int type, const void* source, size_t length);

    std::mutex lock;
    configurable* owner;
    void* value; // std::string for confString, else the raw bytes
    size_t size;
    std::string name;
    confTypeEn_t type;
};

// Publishes named variables of its owner through "confGetVal" and "confSetVal",
// which it registers in the method table given to its constructor.
class configurable {
public:
    explicit configurable(methodsList& methods);
    virtual ~configurable() = default;
    configurable(const configurable&) = delete;
    configurable& operator=(const configurable&) = delete;

    // The fallbacks for names that no element holds.
    virtual int getValue(const char* name, int type, void* destination, size_t length);
    virtual int setValue(const char* name, int type, const void* source, size_t length);

    // Elements live as long as the owner; the name is unique within it.
    void publish(const std::string& name, void* value, size_t size, confTypeEn_t type);
    confValueElem_t* findElement(const std::string& name);

    static int confGetVal(sdkHandle_t object, const char* name, int type, void* destination, size_t length);
    static int confSetVal(sdkHandle_t object, const char* name, int type, const void* source, size_t length);

private:
    std::vector<std::unique_ptr<confValueElem_t>> elements_;
};

// The object types an extension exports, as a table of records read through
// the "coll..." C functions it registers.
struct typeRec_t {
    std::string uid;
    sdkHandle_t (*create)(void* context) = nullptr;
    void (*destroy)(sdkHandle_t object) = nullptr;
    const char* (*getConf)(void* context) = nullptr;
    const char* (*getAttrs)(void* context) = nullptr;
};

class typesCollection : public methodsList {
public:
    explicit typesCollection(void* context);
    void addType(typeRec_t record) { records_.push_back(std::move(record)); }

    static const char* collGetUid(sdkHandle_t collection, unsigned index);
    static const char* collGetAttrs(sdkHandle_t collection, const char* uid);
    static sdkHandle_t collCreateObj(sdkHandle_t collection, const char* uid);
    static void collDeleteObj(sdkHandle_t collection, const char* uid, sdkHandle_t object);
    static const char* collGetConf(sdkHandle_t collection, const char* uid);

private:
    const typeRec_t* find(const char* uid) const;

    std::vector<typeRec_t> records_;
    void* context_;
};

} // namespace zmsdk
