#pragma once
// The body of a host function an extension library calls: nothing thrown
// (a failed allocation, a thread that cannot start) crosses back into the
// library's frames, which know nothing of C++ exceptions; the caller gets
// the boundary's error value instead.
#include <utility>

namespace ext {

template <typename result_t, typename body_t> result_t hostCall(result_t failure, body_t&& body) noexcept {
    try {
        return std::forward<body_t>(body)();
    } catch (...) {
        return failure;
    }
}

} // namespace ext
