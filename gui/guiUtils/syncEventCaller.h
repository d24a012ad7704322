#pragma once
// A worker thread's call into the GUI thread: the worker hands a callable to
// the caller object of a widget (its owner) and blocks until the GUI thread
// has run it. The call travels as a queued record plus a posted event of type
// eventType to the owner, whose event filter passes every event to
// processEvent first:
//
//   bool ownerWidget::eventFilter(QObject* o, QEvent* e) {
//       return caller.processEvent(e) || QWidget::eventFilter(o, e);
//   }
//
// New calls are refused once the application shuts down. The owner calls
// stop() first thing in its destructor: waiting workers return at once
// without their call (one whose call is running returns when it ends), and
// nothing queued runs any more. The state the
// waiters use is shared with them, so a worker still leaving syncCall never
// touches the destroyed caller.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QEvent;
class QWidget;

namespace kvApp {
class kvApplication;
}

using callerProc_t = std::function<void()>;

class syncEventCaller {
public:
    static constexpr int eventType = 65511;

    // The application may be null: calls are then never refused for shut-down.
    syncEventCaller(kvApp::kvApplication* application, QWidget* owner);
    ~syncEventCaller();
    syncEventCaller(const syncEventCaller&) = delete;
    syncEventCaller& operator=(const syncEventCaller&) = delete;

    // Runs proc on the GUI thread and returns after it ran; returns at once
    // without running it when the caller is stopped or the application shuts
    // down, and as soon as the caller is stopped while waiting. The caller
    // cannot tell these apart: a result travels through what proc captures,
    // preset to a value that means "not run". Never on the GUI thread.
    void syncCall(const callerProc_t& proc);

    // GUI thread, from the owner's event filter: false for other events; for
    // an eventType event runs queued calls (two at most while the application
    // runs, all of them once it shuts down) and returns true.
    bool processEvent(QEvent* event);

    // Refuses every later call, drops the queued ones and releases every
    // waiting worker. GUI thread.
    void stop();

    bool isStopped() const;
    // Calls queued and not yet taken by the GUI thread.
    size_t queuedCount() const;

    struct syncCallRecord_t {
        const callerProc_t* proc = nullptr; // the worker's callable, alive while it waits
        bool running = false;               // taken by the GUI thread; under the shared state's mutex
        bool done = false;                  // under the shared state's mutex
    };

private:
    // Outlives the caller for as long as a worker is inside syncCall.
    struct sharedState_t {
        std::mutex mutex;
        std::condition_variable cv; // a call done, or the caller stopped
        bool stopped = false;
        std::deque<std::shared_ptr<syncCallRecord_t>> queue;
    };

    bool shuttingDown() const;

    kvApp::kvApplication* const app_;
    QWidget* const owner_;
    const std::shared_ptr<sharedState_t> state_;
};
