#pragma once
// Turns the sonde's own end-of-flight report into an operator prompt that
// counts the seconds of the report and offers to complete the flight.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace notifications {
class notificationElement;
}

namespace meteoSession {

class MeteoSessionController;

class sondeCompletionSignalProcessor {
public:
    static constexpr const char* trContext = "meteoSession::sondeCompletionSignalProcessor";

    explicit sondeCompletionSignalProcessor(MeteoSessionController* session);
    ~sondeCompletionSignalProcessor();
    sondeCompletionSignalProcessor(const sondeCompletionSignalProcessor&) = delete;
    sondeCompletionSignalProcessor& operator=(const sondeCompletionSignalProcessor&) = delete;

    // Decoder worker thread: 1 while the sonde reports the end of its flight.
    void setSignal(int value);
    // After every state switch.
    void updatePrompt();
    // In flyup and falling.
    bool isArmed() const;

    int32_t signal() const { return signal_.load(); }
    // The prompt on screen; empty when none was made or after Cancel.
    std::shared_ptr<notifications::notificationElement> prompt() const;

private:
    void internalCompletionStat(bool on);

    std::atomic<int32_t> signal_{0};
    MeteoSessionController* const session_;
    mutable std::mutex mutex_;
    std::atomic<uint64_t> startTick_{0};
    std::shared_ptr<notifications::notificationElement> prompt_;
};

} // namespace meteoSession
