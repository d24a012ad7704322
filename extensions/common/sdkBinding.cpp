#include "extensions/common/sdkBinding.h"

#include "extensions/loadedExtension.h"

namespace ext {

void* sdkObject::resolve(const char* name) const {
    const methodGetter_t entry = extension_ ? extension_->methodGetter() : nullptr;
    return entry ? entry(handle_, name) : nullptr;
}

} // namespace ext
