#pragma once
// The application's event queue and receiver list. Any thread posts; one
// thread (the application's event thread) waits and delivers, so receivers
// see the events one at a time, first posted first delivered.
#include "application/appEvents.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace events {

class eventDispatcher : public eventReceiverRegistry {
public:
    eventDispatcher() = default;
    // Deletes the events still queued, undelivered. Receivers must have left.
    ~eventDispatcher() override;
    eventDispatcher(const eventDispatcher&) = delete;
    eventDispatcher& operator=(const eventDispatcher&) = delete;

    // Waits for a delivery in progress (write lock).
    void registerEventReceiver(eventReceiver* receiver) override;
    void unregisterEventReceiver(eventReceiver* receiver) override;
    size_t receiversCount() const;

    // Hands the event to every receiver in registration order under the
    // list's read lock and stops at the first that returns false. True when
    // all accepted it: the caller then hands it to the reports controller.
    // The event stays the caller's.
    bool dispatchEvent(const appEvent& event);

    // Takes ownership and wakes the waiting thread; null only wakes it.
    void postEvent(appEvent* event);
    // Wakes the waiting thread without an event (a stop request).
    void wake();
    // Waits at most timeoutMs for a post or a wake-up; true when events are queued.
    bool waitForEvents(uint32_t timeoutMs);

    // Delivers queued events from the front, one at a time, until the queue
    // is empty, events posted meanwhile included; each event accepted by
    // every receiver then goes to `accepted`, and every event is deleted.
    // `stop`, asked before each event, leaves the rest queued. Returns the
    // number delivered.
    size_t deliverQueued(const std::function<void(const appEvent&)>& accepted = {},
                         const std::function<bool()>& stop = {});
    // Deletes the queued events undelivered (shut-down); returns how many.
    size_t discardQueued();
    size_t queuedCount() const;

private:
    std::unique_ptr<appEvent> takeNext();

    mutable std::shared_mutex receiversLock_;
    std::vector<eventReceiver*> receivers_; // in registration order

    mutable std::mutex queueMutex_;
    std::condition_variable queueCondition_;
    std::deque<std::unique_ptr<appEvent>> queue_;
    bool wakeRequested_ = false;
};

} // namespace events
