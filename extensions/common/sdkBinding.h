#pragma once
// The host's reference to an object inside an extension, and the lazily
// resolved bindings through which the host calls its named functions.
#include "extensions/common/sdkObjects.h"

#include <atomic>
#include <cstdint>

namespace ext {

class loadedExtension;

class sdkObject {
public:
    sdkObject(loadedExtension* extension, zmsdk::sdkHandle_t handle) : extension_(extension), handle_(handle) {}
    virtual ~sdkObject() = default;

    loadedExtension* getExtension() const { return extension_; }
    zmsdk::sdkHandle_t getHandle() const { return handle_; }
    bool hasMissingMethod() const { return methodMissing_.load() != 0; }
    void noteMissingMethod(const char*) { methodMissing_.store(1); }
    // The extension's entry function asked for (handle, name); null when it
    // gives nothing, throws or its extension was stopped.
    void* resolve(const char* name) const;
    // False once the extension was stopped: nothing of it is called any more.
    bool callable() const;
    // Inside a catch: the extension's function threw; it is told and stopped.
    void threw(const char* name) const;

private:
    std::atomic<uint32_t> methodMissing_{0};
    loadedExtension* const extension_;
    const zmsdk::sdkHandle_t handle_;
};

template <typename Signature> class sdkMethod;

// A function of the extension object taking its handle first, then A...
template <typename R, typename... A> class sdkMethod<R(A...)> {
public:
    using function_t = R (*)(zmsdk::sdkHandle_t, A...);

    sdkMethod(sdkObject& object, const char* name) : object_(object), name_(name) { resolve(); }

    // The function, resolved again when the first try failed; null when missing.
    function_t function() {
        void* f = cache_.load();
        if (!f)
            f = resolve();
        return reinterpret_cast<function_t>(f);
    }
    // False (no call made) when the function is missing or the extension
    // stopped, and when the function threw (caught here, the extension then stopped).
    template <typename Result> bool call(Result& result, A... args) noexcept {
        const function_t f = object_.callable() ? function() : nullptr;
        if (!f)
            return false;
        try {
            result = f(object_.getHandle(), args...);
        } catch (...) {
            object_.threw(name_);
            return false;
        }
        return true;
    }
    bool callVoid(A... args) noexcept {
        const function_t f = object_.callable() ? function() : nullptr;
        if (!f)
            return false;
        try {
            f(object_.getHandle(), args...);
        } catch (...) {
            object_.threw(name_);
            return false;
        }
        return true;
    }

private:
    void* resolve() {
        void* f = object_.resolve(name_);
        if (f)
            cache_.store(f);
        else
            object_.noteMissingMethod(name_);
        return f;
    }

    std::atomic<void*> cache_{nullptr};
    sdkObject& object_;
    const char* const name_;
};

} // namespace ext
