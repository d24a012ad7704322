#pragma once
// Polls until pred holds or the time is up; a bound, not a speed check.
#include <chrono>
#include <functional>
#include <thread>

namespace kvTest {

inline bool waitUntil(const std::function<bool()>& pred, int seconds = 60) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace kvTest
