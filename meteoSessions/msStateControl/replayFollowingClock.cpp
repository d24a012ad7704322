#include "meteoSessions/msStateControl/replayFollowingClock.h"

namespace meteoSession::sessionStates {

replayFollowingClock::replayFollowingClock(replaySource_t replay, steadySource_t steady)
    : replay_(std::move(replay)), steady_(std::move(steady)) {}

double replayFollowingClock::now() {
    reading_t r = replay_ ? replay_() : reading_t{};
    if (!r.source)
        r.seconds = steady_();
    std::lock_guard lock(mutex_);
    if (!started_ || r.source != source_) {
        base_ = started_ ? last_ : r.seconds;
        sourceBase_ = r.seconds;
        source_ = r.source;
        lastReading_ = r.seconds;
        started_ = true;
    }
    // A replay moved back (a seek) does not turn the clock back.
    if (r.seconds < lastReading_) {
        base_ = last_;
        sourceBase_ = r.seconds;
    }
    lastReading_ = r.seconds;
    last_ = base_ + (r.seconds - sourceBase_);
    return last_;
}

} // namespace meteoSession::sessionStates
