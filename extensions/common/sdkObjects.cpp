#include "extensions/common/sdkObjects.h"
#include "extensions/common/hostCall.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace zmsdk {

namespace {

// The live host objects; a handle from foreign code is trusted only when listed here.
std::mutex& liveLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_set<const void*>& liveObjects() {
    static std::unordered_set<const void*> objects;
    return objects;
}

} // namespace

sdkExtensionObject::sdkExtensionObject() {
    std::lock_guard guard(liveLock());
    liveObjects().insert(this);
}

sdkExtensionObject::~sdkExtensionObject() {
    std::lock_guard guard(liveLock());
    liveObjects().erase(this);
}

bool sdkExtensionObject::isLive(sdkHandle_t handle) {
    if (!handle)
        return false;
    std::lock_guard guard(liveLock());
    return liveObjects().count(handle) != 0;
}

sdkFunction_t methodsList::findMethod(const std::string& name) const {
    const auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : it->second;
}

sdkHandle_t objectsList::findObject(const std::string& name) const {
    const auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : it->second;
}

confValueElem_t::confValueElem_t(configurable* owner_, std::string name_, void* value_, size_t size_,
                                 confTypeEn_t type_)
    : owner(owner_), value(value_), size(size_), name(std::move(name_)), type(type_) {}

int confValueElem_t::read(int requested, void* destination, size_t length) {
    std::lock_guard guard(lock);
    if (requested != type || !destination)
        return sdkNotFound;
    switch (type) {
    case confString: {
        if (length == 0)
            return sdkNotFound;
        const std::string& text = *static_cast<const std::string*>(value);
        char* out = static_cast<char*>(destination);
        const size_t copied = std::min(length, text.size());
        std::memcpy(out, text.data(), copied);
        std::memset(out + copied, 0, length - copied);
        out[length - 1] = 0;
        return sdkOk;
    }
    case confInt:
    case confFloat:
    case confBool:
        if (length != size)
            return sdkNotFound;
        std::memcpy(destination, value, size);
        return sdkOk;
    default:
        return sdkNotFound;
    }
}

int confValueElem_t::write(int requested, const void* source, size_t length) {
    std::lock_guard guard(lock);
    if (requested != type || (!source && length))
        return sdkNotFound;
    switch (type) {
    case confString:
        static_cast<std::string*>(value)->assign(static_cast<const char*>(source), length);
        return sdkOk;
    case confInt:
    case confFloat:
    case confBool:
        if (length != size)
            return sdkNotFound;
        std::memcpy(value, source, size);
        return sdkOk;
    default:
        return sdkNotFound;
    }
}

configurable::configurable(methodsList& methods) {
    methods.addMethod("confGetVal", &configurable::confGetVal);
    methods.addMethod("confSetVal", &configurable::confSetVal);
}

int configurable::getValue(const char*, int, void*, size_t) {
    return sdkNotFound;
}

int configurable::setValue(const char*, int, const void*, size_t) {
    return sdkNotFound;
}

void configurable::publish(const std::string& name, void* value, size_t size, confTypeEn_t type) {
    elements_.push_back(std::make_unique<confValueElem_t>(this, name, value, size, type));
}

confValueElem_t* configurable::findElement(const std::string& name) {
    for (const auto& element : elements_)
        if (element->name == name)
            return element.get();
    return nullptr;
}

int configurable::confGetVal(sdkHandle_t object, const char* name, int type, void* destination, size_t length) {
    return ext::hostCall<int>(sdkNotNow, [&]() -> int {
        auto* self = sdkExtensionObject::fromHandle<configurable>(object);
        if (!self)
            return sdkWrongObject;
        if (!name)
            return sdkNotFound;
        if (confValueElem_t* element = self->findElement(name))
            return element->read(type, destination, length);
        return self->getValue(name, type, destination, length);
    });
}

int configurable::confSetVal(sdkHandle_t object, const char* name, int type, const void* source, size_t length) {
    return ext::hostCall<int>(sdkNotNow, [&]() -> int {
        auto* self = sdkExtensionObject::fromHandle<configurable>(object);
        if (!self)
            return sdkWrongObject;
        if (!name)
            return sdkNotFound;
        if (confValueElem_t* element = self->findElement(name))
            return element->write(type, source, length);
        return self->setValue(name, type, source, length);
    });
}

typesCollection::typesCollection(void* context) : context_(context) {
    addMethod("collGetUid", &typesCollection::collGetUid);
    addMethod("collGetAttrs", &typesCollection::collGetAttrs);
    addMethod("collCreateObj", &typesCollection::collCreateObj);
    addMethod("collDeleteObj", &typesCollection::collDeleteObj);
    addMethod("collGetConf", &typesCollection::collGetConf);
}

const typeRec_t* typesCollection::find(const char* uid) const {
    if (!uid)
        return nullptr;
    for (const typeRec_t& record : records_)
        if (record.uid == uid)
            return &record;
    return nullptr;
}

const char* typesCollection::collGetUid(sdkHandle_t collection, unsigned index) {
    auto* self = sdkExtensionObject::fromHandle<typesCollection>(collection);
    if (!self || index >= self->records_.size())
        return nullptr;
    return self->records_[index].uid.c_str();
}

const char* typesCollection::collGetAttrs(sdkHandle_t collection, const char* uid) {
    auto* self = sdkExtensionObject::fromHandle<typesCollection>(collection);
    const typeRec_t* record = self ? self->find(uid) : nullptr;
    return record ? record->getAttrs(self->context_) : nullptr;
}

sdkHandle_t typesCollection::collCreateObj(sdkHandle_t collection, const char* uid) {
    auto* self = sdkExtensionObject::fromHandle<typesCollection>(collection);
    const typeRec_t* record = self ? self->find(uid) : nullptr;
    return record ? record->create(self->context_) : nullptr;
}

void typesCollection::collDeleteObj(sdkHandle_t collection, const char* uid, sdkHandle_t object) {
    auto* self = sdkExtensionObject::fromHandle<typesCollection>(collection);
    if (const typeRec_t* record = self ? self->find(uid) : nullptr)
        record->destroy(object);
}

const char* typesCollection::collGetConf(sdkHandle_t collection, const char* uid) {
    auto* self = sdkExtensionObject::fromHandle<typesCollection>(collection);
    const typeRec_t* record = self ? self->find(uid) : nullptr;
    return record ? record->getConf(self->context_) : nullptr;
}

} // namespace zmsdk
