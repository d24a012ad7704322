#include "locatorControlProtocol/lcp/proto/lcpMd5.h"

namespace lcp {

void md5Init(md5Context& context) {
    kvUtils::md5Init(context.shared);
}

void md5Update(md5Context& context, const void* data, int length) {
    if (length > 0)
        kvUtils::md5Update(context.shared, data, static_cast<uint32_t>(length));
}

void md5Final(md5Context& context, uint8_t digest[16]) {
    kvUtils::md5Final(digest, context.shared);
}

} // namespace lcp
