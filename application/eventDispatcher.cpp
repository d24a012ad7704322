#include "application/eventDispatcher.h"

#include <algorithm>
#include <chrono>

namespace events {

eventDispatcher::~eventDispatcher() = default;

void eventDispatcher::registerEventReceiver(eventReceiver* receiver) {
    if (!receiver)
        return;
    std::unique_lock<std::shared_mutex> lock(receiversLock_);
    if (std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end())
        receivers_.push_back(receiver);
}

void eventDispatcher::unregisterEventReceiver(eventReceiver* receiver) {
    std::unique_lock<std::shared_mutex> lock(receiversLock_);
    receivers_.erase(std::remove(receivers_.begin(), receivers_.end(), receiver), receivers_.end());
}

size_t eventDispatcher::receiversCount() const {
    std::shared_lock<std::shared_mutex> lock(receiversLock_);
    return receivers_.size();
}

bool eventDispatcher::dispatchEvent(const appEvent& event) {
    std::shared_lock<std::shared_mutex> lock(receiversLock_);
    for (eventReceiver* receiver : receivers_) {
        if (!receiver->receiveMessage(event))
            return false;
    }
    return true;
}

void eventDispatcher::postEvent(appEvent* event) {
    std::unique_ptr<appEvent> owned(event);
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (owned)
            queue_.push_back(std::move(owned));
        else
            wakeRequested_ = true;
    }
    queueCondition_.notify_all();
}

void eventDispatcher::wake() {
    postEvent(nullptr);
}

bool eventDispatcher::waitForEvents(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(queueMutex_);
    queueCondition_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !queue_.empty() || wakeRequested_; });
    wakeRequested_ = false;
    return !queue_.empty();
}

std::unique_ptr<appEvent> eventDispatcher::takeNext() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (queue_.empty())
        return nullptr;
    std::unique_ptr<appEvent> event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

size_t eventDispatcher::deliverQueued(const std::function<void(const appEvent&)>& accepted,
                                      const std::function<bool()>& stop) {
    size_t delivered = 0;
    // The queue mutex is not held while receivers run, so they may post.
    while (!(stop && stop())) {
        std::unique_ptr<appEvent> event = takeNext();
        if (!event)
            break;
        if (dispatchEvent(*event) && accepted)
            accepted(*event);
        ++delivered;
    }
    return delivered;
}

size_t eventDispatcher::discardQueued() {
    std::deque<std::unique_ptr<appEvent>> dropped;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        dropped.swap(queue_);
    }
    return dropped.size();
}

size_t eventDispatcher::queuedCount() const {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return queue_.size();
}

} // namespace events
