#pragma once
// What happens after the crash handler has reported a fault. A fault in the
// main thread writes the recovery files and ends the process at once (35:
// restart in recovery mode, 34: the files could not be written). A fault in a
// known task's worker parks that worker, posts a "Critical fault" record and
// notification and lets the operator choose between closing the program and a
// recovery restart while the rest keeps running. A fault in any other thread
// ends the process with the fault's exit code.
#include "debugging/crashHandler.h"
#include "utilities/trString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace kvApp {
class taskControl;
class taskElement;
} // namespace kvApp
namespace notifications {
class notifications;
}

// One worker thread that runs a task.
struct knownTask_t {
    uint64_t threadId = 0;
    dt::trString name;
    kvApp::taskElement* task = nullptr; // not owning
};

// A fault of a task, shared between the fault's waiting thread and the GUI.
struct criticalFaultRecord_t {
    faultDescription_t fault;
    knownTask_t task;
    std::shared_ptr<kvApp::taskElement> taskElement;
    // 0 no decision yet, 1 close the program, 2 recovery restart; set by the
    // notification's buttons and the GUI's fault dialog.
    std::atomic<int32_t> choice{0};
    // The GUI adds 1 on each tick while it lists the record: a sign of life.
    std::atomic<int32_t> guiSeen{0};
};

// Records the calling thread as the main (GUI) thread.
void recordMainThreadId();
inline void rememberMainThread() {
    recordMainThreadId();
}
uint64_t mainThreadId();

// The calling thread runs the task; also gives it its alternate signal stack.
void registerKnownTask(const dt::trString& name, kvApp::taskElement* task);
// Removes the calling thread's entries and the task's.
void unregisterKnownTask(kvApp::taskElement* task);
// The first entry of the thread; an empty entry when there is none.
knownTask_t findKnownTask(uint64_t threadId);

// Whoever loads code the program does not own (extension libraries) is
// offered every fault first: a fault in that code is its. Called on the crash
// monitor thread before anything else of the report, with the faulting thread
// parked holding whatever it held: write(2) and open(2) on what was prepared
// when the code was loaded; no allocation, no stdio, no lock it may wait for.
class foreignCodeFaults {
public:
    virtual ~foreignCodeFaults() = default;
    // True when the fault lies in code it loaded (one of the code addresses,
    // the faulting instruction first, then the stack, before any in the
    // program's own code); it has then said so on the standard error stream
    // and left what its next start needs.
    virtual bool claimFault(std::span<const uint64_t> codeAddresses) = 0;
    // The same for an exit nobody asked for (exit or quick_exit), on the
    // thread that called it, with the same calls allowed; the addresses are
    // that thread's stack from the C library's exit code outwards.
    virtual bool claimExit(std::span<const uint64_t> codeAddresses) = 0;
};
void addForeignCodeFaults(foreignCodeFaults* owner);
void removeForeignCodeFaults(foreignCodeFaults* owner);

// Offers the fault to the owners of foreign code; the crash monitor's first
// step. The answer is kept for dispatchCriticalFault.
bool claimFaultForForeignCode(std::span<const uint64_t> codeAddresses);

// Makes an exit that nobody asked for (no end reported as asked for,
// appRecoveryCtl::reportEndAsked) from foreign code a death laid at its
// owner's door: the owner that claims it (claimExit) has left its marks and
// its line, and the process ends at once with kLibraryExitExitCode, so that
// no static destructor runs beside the threads still running. Any other
// exit goes its way. Registered once per process, before code the program
// does not own is first loaded.
void installForeignCodeExitHook();

// The GUI's dump of its top-level widgets, written to the standard error
// stream after a fault of the main thread; none until the GUI sets one.
void setGuiFaultReportPrinter(std::function<void()> printer);

// What a processing object needs of its application.
struct criticalFaultHost_t {
    kvApp::taskControl& tasks;
    notifications::notifications& notifications;
    // The application's translation of a task name; empty: the text as it is.
    std::function<std::string(const dt::trString&)> translate;
};

// One per application: offered every fault of a task thread.
class criticalEventProcessingObject {
public:
    explicit criticalEventProcessingObject(criticalFaultHost_t host);
    ~criticalEventProcessingObject();
    criticalEventProcessingObject(const criticalEventProcessingObject&) = delete;
    criticalEventProcessingObject& operator=(const criticalEventProcessingObject&) = delete;

    size_t getFaultsCount() const;
    // Empty when the index is not below the count.
    std::shared_ptr<criticalFaultRecord_t> getFault(size_t index) const;
    void addFault(std::shared_ptr<criticalFaultRecord_t> record);

    // Posts the fault when the task is one of this application's and waits
    // for the operator's choice, which ends the process. Returns when the
    // task is not this application's, or nobody decided in time.
    void criticalFaultOccured(const knownTask_t& entry, const faultDescription_t& fault);

private:
    void postNotification(const std::shared_ptr<criticalFaultRecord_t>& record, const dt::trString& name);

    criticalFaultHost_t host_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<criticalFaultRecord_t>> faults_;
};

// The end of the crash handler: decides by the faulting thread and ends the
// process. A fault in foreign code ends it as a fault of the main thread does,
// or else with the fault's exit code: no task waits for the operator there.
// Runs on the crash handler's monitor thread.
[[noreturn]] void dispatchCriticalFault(const faultDescription_t& fault);

// Flushes the standard streams no thread holds and ends the process at once,
// without exit handlers (the process state is not to be trusted after a fault).
[[noreturn]] void endProcessAfterFault(int exitCode);
