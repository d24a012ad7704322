#include "platform/randomSource.h"

#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace platform {

bool randomBytes(void* buffer, size_t length) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // The kernel may return fewer bytes than asked, or be interrupted; each
    // pass either makes progress or ends the loop on a real error.
    while (done < length) {
        const ssize_t n = getrandom(bytes + done, length - done, 0);
        if (n > 0)
            done += size_t(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

} // namespace platform
