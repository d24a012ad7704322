#pragma once
// Polls until pred holds or the time is up; a bound, not a speed check.
#include <chrono>
#include <functional>
#include <thread>

namespace kvTest {

// Between polls it calls pause, which waits in its own way (a wake-up signal, a poll on a
// descriptor, or nothing when pred itself waits).
inline bool waitUntil(const std::function<bool()>& pred, int seconds, const std::function<void()>& pause) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        pause();
    }
    return true;
}

inline bool waitUntil(const std::function<bool()>& pred, int seconds = 60) {
    return waitUntil(pred, seconds, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

} // namespace kvTest
