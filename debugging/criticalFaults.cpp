#include "debugging/criticalFaults.h"

#include "application/notifications.h"
#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "platform/endOnce.h"
#include "platform/exitHook.h"
#include "platform/faultCapture.h"
#include "platform/faultSafeIo.h"
#include "platform/platformInfo.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

KV_LOG_GROUP("critFlt", "Critical faults", 6);

namespace {

// The notification's texts and buttons are translated in this context.
constexpr const char* faultContext = "criticalEventProcessingObject";

std::atomic<uint64_t> g_mainThreadId{0};

std::mutex g_knownMutex;
std::vector<knownTask_t> g_knownTasks;

// Registration waits while a fault is being dispatched to the list.
std::mutex g_objectsMutex;
std::vector<criticalEventProcessingObject*> g_objects;
bool g_dispatchBusy = false;

std::mutex g_guiPrinterMutex;
std::function<void()> g_guiPrinter;

std::atomic<uint64_t> g_faultingThreadId{0};

std::mutex g_foreignMutex;
std::vector<foreignCodeFaults*> g_foreign;
std::atomic<bool> g_claimedByForeignCode{false};

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Takes the object list's mutex once no dispatch is running.
std::unique_lock<std::mutex> lockObjectsWhenIdle() {
    for (;;) {
        std::unique_lock lock(g_objectsMutex);
        if (!g_dispatchBusy)
            return lock;
        lock.unlock();
        sleepMs(1);
    }
}

void printGuiFaultReportToStdCerr() {
    std::function<void()> printer;
    {
        std::lock_guard lock(g_guiPrinterMutex);
        printer = g_guiPrinter;
    }
    if (printer)
        printer();
}

// The one end that saves: another (a stuck script's, a stuck shut-down's)
// already saving ends the process within its bound, and this one waits for
// it; false then, as for a save that failed.
bool saveRecoveryFiles() {
    if (!platform::endOnce::process().claim(platform::faultReportBoundSeconds * 1000))
        return false;
    return appRecoveryCtl::saveRecoveryInfoToSeparateFiles(std::string());
}

// The recovery controller's own exit flushes every stream, which waits for
// one a parked thread holds.
[[noreturn]] void exitForRecovery() {
    endProcessAfterFault(kRecoveryExitCode);
}

} // namespace

void endProcessAfterFault(int exitCode) {
    // The log's last lines: the pipes of the standard streams first, then
    // the logger's lock and its file's, each tried for at most 1 s; a thread
    // stopped inside a record keeps its record, and the end goes on.
    kvLog::flushWithin(1000);
    platform::flushFreeStandardStreams();
    std::_Exit(exitCode);
}

void recordMainThreadId() {
    g_mainThreadId.store(platform::currentThreadId());
}

uint64_t mainThreadId() {
    return g_mainThreadId.load();
}

void registerKnownTask(const dt::trString& name, kvApp::taskElement* task) {
    installThreadAltStack();
    std::lock_guard lock(g_knownMutex);
    g_knownTasks.push_back(knownTask_t{platform::currentThreadId(), name, task});
}

void unregisterKnownTask(kvApp::taskElement* task) {
    const uint64_t self = platform::currentThreadId();
    std::lock_guard lock(g_knownMutex);
    std::erase_if(g_knownTasks, [&](const knownTask_t& e) { return e.threadId == self || e.task == task; });
}

knownTask_t findKnownTask(uint64_t threadId) {
    std::lock_guard lock(g_knownMutex);
    for (const auto& e : g_knownTasks)
        if (e.threadId == threadId)
            return e;
    return {};
}

void addForeignCodeFaults(foreignCodeFaults* owner) {
    std::lock_guard lock(g_foreignMutex);
    g_foreign.push_back(owner);
}

void removeForeignCodeFaults(foreignCodeFaults* owner) {
    std::lock_guard lock(g_foreignMutex);
    std::erase(g_foreign, owner);
}

namespace {

// The owner stays registered while it is asked: its removal waits for the lock.
template <typename claim_t>
bool askForeignCodeOwners(const claim_t& claim) {
    std::unique_lock lock(g_foreignMutex, std::defer_lock);
    // A thread that faulted while it held the list must not hang the exit.
    for (int tries = 0; !lock.try_lock(); ++tries) {
        if (tries >= 200)
            return false;
        sleepMs(5);
    }
    for (foreignCodeFaults* owner : g_foreign)
        if (claim(*owner))
            return true;
    return false;
}

// On the thread that called exit, other threads running on: once an owner
// has claimed the exit, nothing but system calls.
void onProcessExit(std::span<const uint64_t> callerFrames) {
    if (appRecoveryCtl::endWasAsked())
        return;
    if (askForeignCodeOwners([&](foreignCodeFaults& owner) { return owner.claimExit(callerFrames); }))
        platform::endProcessNow(kLibraryExitExitCode);
}

} // namespace

bool claimFaultForForeignCode(std::span<const uint64_t> codeAddresses) {
    const bool claimed =
        askForeignCodeOwners([&](foreignCodeFaults& owner) { return owner.claimFault(codeAddresses); });
    g_claimedByForeignCode.store(claimed);
    return claimed;
}

void installForeignCodeExitHook() {
    platform::installExitHook(&onProcessExit);
}

void setGuiFaultReportPrinter(std::function<void()> printer) {
    std::lock_guard lock(g_guiPrinterMutex);
    g_guiPrinter = std::move(printer);
}

criticalEventProcessingObject::criticalEventProcessingObject(criticalFaultHost_t host)
    : host_(std::move(host)) {
    auto lock = lockObjectsWhenIdle();
    g_objects.push_back(this);
    KVLOGO_D << "Critical fault processing object registered";
}

criticalEventProcessingObject::~criticalEventProcessingObject() {
    {
        auto lock = lockObjectsWhenIdle();
        std::erase(g_objects, this);
    }
    std::lock_guard lock(mutex_);
    faults_.clear();
}

size_t criticalEventProcessingObject::getFaultsCount() const {
    std::lock_guard lock(mutex_);
    return faults_.size();
}

std::shared_ptr<criticalFaultRecord_t> criticalEventProcessingObject::getFault(size_t index) const {
    std::lock_guard lock(mutex_);
    return index < faults_.size() ? faults_[index] : nullptr;
}

void criticalEventProcessingObject::addFault(std::shared_ptr<criticalFaultRecord_t> record) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(record));
}

void criticalEventProcessingObject::postNotification(const std::shared_ptr<criticalFaultRecord_t>& record,
                                                     const dt::trString& name) {
    const std::string shownName = host_.translate ? host_.translate(name) : name.text;
    std::weak_ptr<criticalFaultRecord_t> weak = record;
    auto choose = [weak](int32_t choice) {
        return [weak, choice](notifications::notifiAction_t*, notifications::notificationElement*) {
            if (auto r = weak.lock())
                r->choice.store(choice);
            return 0; // keep the buttons: the operator may still change the mind
        };
    };
    auto actions = std::make_shared<notifications::notifiActions>();
    actions->push_back(
        notifications::notifiAction_t{KV_TR("criticalEventProcessingObject", "Exit"), "1", choose(1)});
    actions->push_back(
        notifications::notifiAction_t{KV_TR("criticalEventProcessingObject", "Recovery"), "2", choose(2)});

    auto element = std::make_shared<notifications::notificationElement>(host_.notifications);
    element->setContext(faultContext)
        .setTitle(KV_TRANSLATE_NOOP("criticalEventProcessingObject", "Critical fault"))
        .setText(KV_TRANSLATE_NOOP("criticalEventProcessingObject", "Critical fault occured in task \"%1\""))
        .setTextArg(shownName)
        .setKind({2, 1})
        .setPriority(1000)
        .setCategory(1)
        .setActions(actions, false)
        .setVisible(true, true);
    host_.notifications.add(element);
}

// Runs on the crash monitor thread. Nothing here logs: the faulting thread may
// hold the logger's lock.
void criticalEventProcessingObject::criticalFaultOccured(const knownTask_t& entry,
                                                         const faultDescription_t& fault) {
    std::cerr << "criticalFaultOccured, processingObject:" << static_cast<const void*>(this)
              << " task id: " << entry.threadId << " name: " << entry.name.text << "\n"
              << std::flush;
    std::shared_ptr<kvApp::taskElement> task = entry.task ? host_.tasks.findTask(entry.task) : nullptr;
    if (!task) {
        std::cerr << "Not this processingObject!\n" << std::flush;
        return;
    }
    std::cerr << "Text description: \n" << fault.text << "\n" << std::flush;
    task->heartbeat(kvApp::taskElement::notResponding, 0);

    auto record = std::make_shared<criticalFaultRecord_t>();
    record->fault = fault;
    record->task = entry;
    record->taskElement = task;
    addFault(record);
    postNotification(record, task->getName());

    // The GUI has about 2 s to show that it saw the fault; after that the
    // wait lasts until a choice, or until a shut-down has run for about 2 s.
    int shutdownPasses = 0;
    int guiPasses = 0;
    int32_t lastSeen = 0;
    for (;;) {
        if (host_.tasks.isShuttingDown() && ++shutdownPasses > 20)
            break;
        if (const int32_t seen = record->guiSeen.load(); seen != 0) {
            guiPasses = 1;
            // The window lists the fault: the operator's decision is no hang.
            if (seen != lastSeen)
                platform::extendFaultReportBound();
            lastSeen = seen;
        } else if (++guiPasses > 20) {
            break;
        }
        const int32_t choice = record->choice.load();
        if (choice == 1)
            endProcessAfterFault(crashHandler::exitCodeForFault(fault));
        if (choice == 2) {
            // The parked worker cannot answer its own stop callback.
            if (record->taskElement)
                record->taskElement->setStopCallback({});
            host_.tasks.requestStopAll(false, true, nullptr);
            sleepMs(500);
            if (saveRecoveryFiles())
                exitForRecovery();
        }
        sleepMs(100);
    }
}

void dispatchCriticalFault(const faultDescription_t& fault) {
    uint64_t expected = 0;
    g_faultingThreadId.compare_exchange_strong(expected, fault.threadId);
    const uint64_t faulting = g_faultingThreadId.load();

    const bool foreign = g_claimedByForeignCode.load();
    const uint64_t mainId = g_mainThreadId.load();
    if (mainId != 0 && faulting == mainId) {
        const bool saved = saveRecoveryFiles();
        printGuiFaultReportToStdCerr();
        if (saved)
            exitForRecovery();
        endProcessAfterFault(kRecoveryFailedExitCode);
    }
    appRecoveryCtl::setKeepRecoveryFiles(true);
    // The launcher restarts the process, which leaves the library out.
    if (foreign)
        endProcessAfterFault(crashHandler::exitCodeForFault(fault));

    const knownTask_t entry = findKnownTask(faulting);
    std::vector<criticalEventProcessingObject*> objects;
    {
        std::lock_guard lock(g_objectsMutex);
        g_dispatchBusy = true;
        objects = g_objects;
    }
    for (auto* object : objects)
        object->criticalFaultOccured(entry, fault);
    {
        std::lock_guard lock(g_objectsMutex);
        g_dispatchBusy = false;
    }
    endProcessAfterFault(crashHandler::exitCodeForFault(fault));
}
