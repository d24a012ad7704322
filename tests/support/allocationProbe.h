#pragma once
// The largest single heap allocation made while a probe lives, seen through
// AddressSanitizer's allocation hooks. Without AddressSanitizer nothing is
// seen: available() is false and callers skip their check. Create probes on
// the test's own thread, one at a time.
#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ALLOCATION_PROBE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ALLOCATION_PROBE 1
#endif
#endif

#ifdef KV_TEST_ALLOCATION_PROBE
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                          void (*freeHook)(const volatile void*));
#endif

namespace kvTest {

class allocationProbe {
public:
    allocationProbe() {
        largestSeen().store(0);
        armed().store(true);
        install();
    }
    ~allocationProbe() { armed().store(false); }
    allocationProbe(const allocationProbe&) = delete;
    allocationProbe& operator=(const allocationProbe&) = delete;

    static bool available() { return install(); }
    size_t largest() const { return largestSeen().load(); }

private:
    static std::atomic<size_t>& largestSeen() {
        static std::atomic<size_t> value{0};
        return value;
    }
    static std::atomic<bool>& armed() {
        static std::atomic<bool> value{false};
        return value;
    }
    static void onMalloc(const volatile void*, size_t size) {
        if (!armed().load(std::memory_order_relaxed))
            return;
        size_t seen = largestSeen().load(std::memory_order_relaxed);
        while (size > seen && !largestSeen().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    static void onFree(const volatile void*) {}
    static bool install() {
#ifdef KV_TEST_ALLOCATION_PROBE
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
        return installed;
#else
        return false;
#endif
    }
};

} // namespace kvTest
