#pragma once
// The notification centre: the program's one channel for telling the operator
// something, or asking a question, without blocking the asking thread. The
// GUI polls the change counter and walks the list; a control thread closes
// finished or expired notifications and fires buttons with a count-down.
//
// Lock order: the list lock before an element's own lock, never the reverse.
// The control thread runs mayClose and count-down callbacks under the list's
// read lock: such callbacks may change their element (a new priority is sorted
// in after the pass) but must not list or remove notifications.
#include "application/notificationElement.h"
#include "platform/platformInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace kvApp {
class taskControl;
}

namespace notifications {

// Plays an audio event of the notification sound (the audio controller).
using soundPlayer_t = std::function<void(int32_t soundEvent)>;

namespace detail {

// The centre's list and counters, shared with the elements through weak
// handles so that no element reaches into a centre that has gone.
struct centreState {
    centreState(tickSource_t t, soundPlayer_t s) : ticks(std::move(t)), sound(std::move(s)) {}

    notificationElement* list(const std::shared_ptr<notificationElement>& element, bool keepListed);
    void remove(const notificationElement* element);
    // remove for an element's destructor, which must not throw.
    void forget(const notificationElement* element);
    void sort();
    void changed() { changeCounter.fetch_add(1); }
    // One pass over the list; true when entries wait for the clean-up.
    bool scan();
    void purge();

    const tickSource_t ticks;
    const soundPlayer_t sound;
    mutable std::shared_mutex lock; // guards elements and nextId
    std::vector<std::shared_ptr<notificationElement>> elements;
    int32_t nextId = 1;
    std::atomic<int32_t> changeCounter{0};
    std::atomic<bool> sortPending{false}; // a priority changed during a pass
};

} // namespace detail

class notifications {
public:
    // Starts the control thread "Notify control task" as a task of tasks. It
    // waits until the application runs, so the centre must outlive either the
    // application's start or the beginning of the shut-down.
    explicit notifications(kvApp::taskControl& tasks, soundPlayer_t playSound = {},
                           tickSource_t ticks = platform::tickCountMs);
    ~notifications();
    notifications(const notifications&) = delete;
    notifications& operator=(const notifications&) = delete;

    // A new listed element; the centre holds the only reference.
    notificationElement* create();
    // Lists an element the caller keeps; an element already listed is returned
    // unchanged, an empty pointer gives null.
    notificationElement* add(const std::shared_ptr<notificationElement>& element);
    void remove(const notificationElement* element);
    void remove(const std::shared_ptr<notificationElement>& element) { remove(element.get()); }
    void remove(const std::weak_ptr<notificationElement>& element) { remove(element.lock()); }

    size_t count() const;
    std::weak_ptr<notificationElement> getElement(size_t index) const;
    std::shared_ptr<notificationElement> findElement(int32_t id) const;
    // Ascending by priority; equal priorities keep their listing order.
    void sort();
    int32_t getChangeCounter() const { return state_->changeCounter.load(); }
    void elementChanged() { state_->changed(); }

    // One pass of the control thread, clean-up included.
    void runControlPass();

private:
    friend class notificationElement;

    void controlProc();

    const std::shared_ptr<detail::centreState> state_;
    kvApp::taskControl& tasks_;
    std::atomic<bool> stop_{false};
    std::thread controlThread_;
};

} // namespace notifications
