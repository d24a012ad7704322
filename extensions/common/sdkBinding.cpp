#include "extensions/common/sdkBinding.h"

#include "extensions/loadedExtension.h"

namespace ext {

void* sdkObject::resolve(const char* name) const {
    const methodGetter_t entry = extension_ ? extension_->methodGetter() : nullptr;
    void* found = nullptr;
    if (entry)
        extension_->callIn(std::string("its entry function for ") + (name ? name : ""),
                           [&] { found = entry(handle_, name); });
    return found;
}

bool sdkObject::callable() const {
    return !extension_ || !extension_->isStopped();
}

void sdkObject::threw(const char* name) const {
    if (extension_)
        extension_->threwFrom(name ? name : "");
}

} // namespace ext
