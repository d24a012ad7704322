#include "application/notifications.h"

#include "application/taskControl.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <mutex>
#include <system_error>

namespace notifications {

namespace detail {

namespace {
// The centre whose list lock the calling thread holds in a control pass.
thread_local const centreState* passOwner = nullptr;

// Taking the write lock under our own read lock would hang the control thread.
void refuseInsidePass(const centreState* state) {
    if (passOwner == state)
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "notification list changed from a control-pass callback");
}
} // namespace

notificationElement* centreState::list(const std::shared_ptr<notificationElement>& element, bool keepListed) {
    if (!element)
        return nullptr;
    refuseInsidePass(this);
    {
        std::unique_lock guard(lock);
        if (keepListed && std::find(elements.begin(), elements.end(), element) != elements.end())
            return element.get();
        element->id_.store(nextId++);
        elements.push_back(element);
    }
    sort();
    changed();
    return element.get();
}

void centreState::remove(const notificationElement* element) {
    refuseInsidePass(this);
    std::vector<std::shared_ptr<notificationElement>> gone;
    {
        std::unique_lock guard(lock);
        auto keep = std::stable_partition(elements.begin(), elements.end(),
                                          [element](const std::shared_ptr<notificationElement>& entry) {
                                              return entry && entry.get() != element;
                                          });
        gone.assign(std::make_move_iterator(keep), std::make_move_iterator(elements.end()));
        elements.erase(keep, elements.end());
    }
    if (!gone.empty())
        changed();
    // A caller that held no reference of its own lets the element die here, unlocked.
}

void centreState::forget(const notificationElement* element) {
    // A dying element is in no entry; only empty entries could go, and a pass
    // in progress on this thread purges those itself.
    if (passOwner != this)
        remove(element);
}

void centreState::sort() {
    if (passOwner == this) {
        sortPending.store(true); // sorted once the pass has let go of the list
        return;
    }
    {
        std::unique_lock guard(lock);
        if (elements.size() < 2)
            return;
        // Stable: equal priorities keep their listing order however long the list.
        std::stable_sort(
            elements.begin(), elements.end(),
            [](const std::shared_ptr<notificationElement>& a, const std::shared_ptr<notificationElement>& b) {
                const int32_t pa = a ? a->getPriority() : 0;
                const int32_t pb = b ? b->getPriority() : 0;
                return pa < pb;
            });
    }
    changed();
}

bool centreState::scan() {
    const uint64_t now = ticks();
    bool cleanup = false;
    {
        std::shared_lock guard(lock);
        struct passMark {
            explicit passMark(const centreState* s) { passOwner = s; }
            ~passMark() { passOwner = nullptr; }
        } mark(this);
        for (const auto& element : elements) {
            if (!element) {
                cleanup = true;
                continue;
            }
            const uint64_t deadline = element->getDeadline();
            if (element->isDone() || (deadline != 0 && ticks() >= deadline)) {
                auto mayClose = element->getMayClose();
                element->closeResult(mayClose ? mayClose(element.get()) : true);
            }
            if (auto actions = element->getActions()) {
                const uint64_t since = now - element->getActionsTime();
                for (auto& action : *actions)
                    if (action.timeout > 0 && since > static_cast<uint64_t>(action.timeout) * 1000) {
                        runAction(action, *element);
                        break;
                    }
            }
            if (element->isRemoved())
                cleanup = true;
        }
    }
    if (sortPending.exchange(false))
        sort();
    return cleanup;
}

void centreState::purge() {
    std::vector<std::shared_ptr<notificationElement>> gone;
    {
        std::unique_lock guard(lock);
        auto keep = std::stable_partition(
            elements.begin(), elements.end(),
            [](const std::shared_ptr<notificationElement>& entry) { return entry && !entry->isRemoved(); });
        gone.assign(std::make_move_iterator(keep), std::make_move_iterator(elements.end()));
        elements.erase(keep, elements.end());
    }
    changed();
    // Elements whose last reference this was die here, with no lock held.
}

} // namespace detail

notifications::notifications(kvApp::taskControl& tasks, soundPlayer_t playSound, tickSource_t ticks)
    : state_(std::make_shared<detail::centreState>(std::move(ticks), std::move(playSound))), tasks_(tasks) {
    controlThread_ = std::thread([this] { controlProc(); });
}

notifications::~notifications() {
    stop_.store(true);
    if (controlThread_.joinable())
        controlThread_.join();
    std::vector<std::shared_ptr<notificationElement>> entries;
    {
        std::unique_lock guard(state_->lock);
        entries.swap(state_->elements);
    }
    // Released here so element destructors find an empty list; elements that
    // creators still hold keep only an expired handle on the state.
}

notificationElement* notifications::create() {
    return state_->list(std::make_shared<notificationElement>(*this), false);
}

notificationElement* notifications::add(const std::shared_ptr<notificationElement>& element) {
    return state_->list(element, true);
}

void notifications::remove(const notificationElement* element) {
    state_->remove(element);
}

size_t notifications::count() const {
    std::shared_lock guard(state_->lock);
    return state_->elements.size();
}

std::weak_ptr<notificationElement> notifications::getElement(size_t index) const {
    std::shared_lock guard(state_->lock);
    if (index >= state_->elements.size())
        return {};
    return state_->elements[index];
}

std::shared_ptr<notificationElement> notifications::findElement(int32_t id) const {
    std::shared_lock guard(state_->lock);
    for (const auto& element : state_->elements)
        if (element && element->getId() == id)
            return element;
    return {};
}

void notifications::sort() {
    state_->sort();
}

void notifications::runControlPass() {
    if (state_->scan())
        state_->purge();
}

void notifications::controlProc() {
    auto task = tasks_.createTask(KV_TR("notifications::notifications", "Notify control task"));
    if (!task || !task->waitRun())
        return;
    while (!stop_.load() && !tasks_.isShuttingDown()) {
        task->sleep(100, 20);
        if (state_->scan()) {
            task->sleep(10, 20);
            state_->purge();
        }
    }
}

} // namespace notifications
