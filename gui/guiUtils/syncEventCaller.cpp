#include "gui/guiUtils/syncEventCaller.h"

#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "gui/guiUtils/guiLogGroups.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <memory>

KV_USE_LOG_GROUP(guiLog::syncCaller);

namespace {

// A waiter wakes on its call's completion or the stop; the slice only bounds
// a wait whose wake-up got lost.
constexpr auto waitSlice = std::chrono::milliseconds(100);

} // namespace

syncEventCaller::syncEventCaller(kvApp::kvApplication* application, QWidget* owner)
    : app_(application), owner_(owner), state_(std::make_shared<sharedState_t>()) {}

syncEventCaller::~syncEventCaller() {
    stop();
}

bool syncEventCaller::shuttingDown() const {
    kvApp::taskControl* tasks = app_ ? app_->getTaskControl() : nullptr;
    return tasks && tasks->isShuttingDown();
}

void syncEventCaller::syncCall(const callerProc_t& proc) {
    // The worker keeps the state alive itself: the owner may stop and destroy
    // this object while the worker is still on its way out.
    const std::shared_ptr<sharedState_t> state = state_;
    if (shuttingDown())
        return;
    auto record = std::make_shared<syncCallRecord_t>();
    record->proc = &proc;
    auto event = std::make_unique<QEvent>(static_cast<QEvent::Type>(eventType));
    {
        // Posting under the lock: once stop() has returned no worker posts to
        // the owner any more, which may be gone right after.
        std::lock_guard lock(state->mutex);
        if (state->stopped)
            return;
        state->queue.push_back(record);
        KVLOGO_I << "Generated sync event: " << static_cast<const void*>(event.get());
        QCoreApplication::postEvent(owner_, event.release(), Qt::NormalEventPriority);
    }
    // A call already running is waited for even after a stop (its callable
    // may stop the owner): the callable must outlive its run.
    std::unique_lock lock(state->mutex);
    while (!record->done && !(state->stopped && !record->running))
        state->cv.wait_for(lock, waitSlice);
}

bool syncEventCaller::processEvent(QEvent* event) {
    if (!event || event->type() != eventType)
        return false;
    const std::shared_ptr<sharedState_t> state = state_;
    for (int ran = 0;;) {
        std::shared_ptr<syncCallRecord_t> record;
        {
            std::lock_guard lock(state->mutex);
            if (state->stopped || state->queue.empty())
                return true;
            record = state->queue.front();
            state->queue.pop_front();
            record->running = true;
        }
        // Runs without the lock: it may be long and others may queue meanwhile.
        (*record->proc)();
        bool stopped = false;
        {
            std::lock_guard lock(state->mutex);
            record->done = true;
            stopped = state->stopped;
        }
        state->cv.notify_all();
        // The call may have stopped and destroyed this caller with its owner.
        if (stopped)
            return true;
        // Every call posts its own event, so two per event keep the GUI
        // responsive; during shut-down one event drains the queue.
        if (++ran >= 2 && !shuttingDown())
            return true;
    }
}

void syncEventCaller::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
        // Their workers return now; their callables must never run.
        state_->queue.clear();
    }
    state_->cv.notify_all();
}

bool syncEventCaller::isStopped() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopped;
}

size_t syncEventCaller::queuedCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}
