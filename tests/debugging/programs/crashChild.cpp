// Crashes on purpose in the way its first argument names, with the crash
// handler installed, in the working directory given as second argument.
// The tests read its exit code, its standard error stream and its files.
//
//   main-segv        null write on the main thread, one recovery block
//   main-segv-noapp  the same before anything is registered for recovery
//   worker-exit      null write in a task's worker; the "GUI" picks "Exit"
//   worker-recovery  the same, picking "Recovery"
//   worker-nogui     the same, with no GUI ever looking
//   thread-segv      null write in a thread that is no task
//   thread-abort     abort() in a thread that is no task
//   thread-overflow  endless recursion in a thread that is no task
//   thread-fpe       integer division by zero in a thread that is no task
//   thread-throw     an exception escapes a thread that is no task
//   thread-stdout    null write in a thread that is no task, holding the
//                    standard output's lock (as a fault inside printf)
//   thread-stderr    the same, holding the standard error stream's lock
//   thread-what-faults  an exception whose what() faults escapes a thread
//                    that is no task
//   thread-libc      a C library function writes through a bad pointer in
//                    a thread that is no task (the fault lies in its code)
//   sent-segv        another process (a child forked without exec) sends this
//                    one SIGSEGV, the main thread waiting
//   fork-child       a child forked without exec makes a null write; this
//                    process waits for it and ends with 128 + the signal
//                    that ended the child (92 when it exited)
#include "application/notifications.h"
#include "application/taskControl.h"
#include "debugging/crashHandler.h"
#include "debugging/criticalFaults.h"
#include "logControl/dsiRegistry.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "debugging/recovery/recoverable.h"
#include "support/waitUntil.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The sanitizers' own fault handlers would report first; this program tests ours.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0:"
           "allow_user_segv_handler=1:detect_leaks=0";
}

namespace {

constexpr int kBadUsage = 90;
constexpr int kNoFault = 91;
constexpr int kChildExited = 92;

__attribute__((noinline, no_sanitize("undefined"))) void writeThroughNull() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) int divideByZero() {
    volatile int zero = 0;
    volatile int value = 7;
    return value / zero;
}

volatile bool g_deeper = true; // hides the endless recursion from the compiler

__attribute__((noinline, no_sanitize("undefined"))) int recurseForever(int depth) {
    volatile char frame[256];
    frame[depth % 256] = static_cast<char>(depth);
    return g_deeper ? recurseForever(depth + 1) + frame[0] : frame[0];
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The application's side of the task registry.
class childHost : public kvApp::taskControlHost {
public:
    bool isRunning() const override { return true; }
    std::string getAppId() const override { return "kvtestApp"; }
    void registerTaskThread(const dt::trString& name, kvApp::taskElement* task) override {
        registerKnownTask(name, task);
    }
    void unregisterTaskThread(kvApp::taskElement* task) override { unregisterKnownTask(task); }
};

// Stands for the application as the recovery controller's key.
recoveryOwner g_appKey;
recoveryOwner* appKey() {
    return &g_appKey;
}

std::unique_ptr<recoverable> registerRecoveryBlock() {
    appRecoveryCtl::appBinding_t binding;
    binding.id = "kvtestApp";
    binding.folder = ".";
    appRecoveryCtl::registerApplication(appKey(), binding);
    auto object = std::make_unique<recoverable>("mo", appKey());
    const char data[] = "state";
    object->saveRecoveryData(1, data, 5, 1);
    return object;
}

// Stands in for the main window's timer: marks the record seen, shows what
// the notification holds and presses one of its buttons.
int runGui(criticalEventProcessingObject& processing, notifications::notifications& centre,
           const std::string& press) {
    kvTest::waitUntil([&] { return processing.getFaultsCount() != 0; }, 30, [] { sleepMs(50); });
    auto record = processing.getFault(0);
    if (!record)
        return kNoFault;
    record->guiSeen.fetch_add(1);
    // The record is listed before its notification is posted: wait for both.
    auto notificationPosted = [&centre] {
        for (size_t i = 0; i < centre.count(); ++i) {
            auto element = centre.getElement(i).lock();
            if (element && element->getContext() == "criticalEventProcessingObject")
                return true;
        }
        return false;
    };
    kvTest::waitUntil(
        [&] {
            if (notificationPosted())
                return true;
            record->guiSeen.fetch_add(1);
            return false;
        },
        30, [] { sleepMs(50); });
    std::cerr << "record: task=" << record->task.name.text
              << " taskElement=" << (record->taskElement ? "set" : "empty") << " text=" << record->fault.text
              << "\n";
    for (size_t i = 0; i < centre.count(); ++i) {
        auto element = centre.getElement(i).lock();
        if (!element || element->getContext() != "criticalEventProcessingObject")
            continue;
        auto kind = element->getKind();
        std::cerr << "notification: title=" << element->getTitle().text << " text=" << element->getText().text
                  << " arg=" << element->getTextArg() << " kind=" << kind.first << "," << kind.second
                  << " priority=" << element->getPriority() << " category=" << int(element->getCategory())
                  << " actions=";
        auto actions = element->getActions();
        for (auto& action : *actions)
            std::cerr << action.code << ":" << action.caption.text << ";";
        std::cerr << "\n" << std::flush;
        for (auto& action : *actions)
            if (action.code == press)
                notifications::runAction(action, *element);
    }
    for (int i = 0; i < 240; ++i) {
        record->guiSeen.fetch_add(1);
        sleepMs(250);
    }
    return kNoFault;
}

int runWorkerFault(const std::string& press) {
    auto block = registerRecoveryBlock();
    childHost host;
    kvApp::taskControl tasks(host);
    notifications::notifications centre(tasks);
    // A second application that owns no task of the fault.
    childHost otherHost;
    kvApp::taskControl otherTasks(otherHost);
    notifications::notifications otherCentre(otherTasks);
    auto other =
        std::make_shared<criticalEventProcessingObject>(criticalFaultHost_t{otherTasks, otherCentre, {}});
    auto processing = std::make_shared<criticalEventProcessingObject>(criticalFaultHost_t{tasks, centre, {}});

    std::thread worker([&tasks] {
        auto task = tasks.createTask(dt::trString("Crash worker", "crashChild"));
        if (!task || !task->waitRun())
            return;
        dsiSetObjectValue(task->getDebugRegisters(), 0, 0x410003);
        writeThroughNull();
    });
    worker.detach();
    if (press.empty()) {
        sleepMs(30000);
        return kNoFault;
    }
    return runGui(*processing, centre, press);
}

// A null write while the thread holds the stream's lock.
template <int stream>
void faultHolding() {
    flockfile(stream == STDOUT_FILENO ? stdout : stderr);
    writeThroughNull();
}

// An exception whose what() makes a null write.
class faultingWhat : public std::exception {
public:
    const char* what() const noexcept override {
        writeThroughNull();
        return "never";
    }
};

// As a library that forks a helper without exec, which then faults.
int runForkedChildFault() {
    const pid_t child = fork();
    if (child < 0)
        return kBadUsage;
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        writeThroughNull();
        _exit(kNoFault);
    }
    int status = 0;
    pid_t done = 0;
    do
        done = waitpid(child, &status, 0);
    while (done < 0 && errno == EINTR);
    if (done != child)
        return kBadUsage;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : kChildExited;
}

// As another process that sends this one a fault signal (kill -SEGV).
int runSentFault() {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return kBadUsage;
    if (child == 0) {
        kill(parent, SIGSEGV);
        _exit(0);
    }
    sleepMs(150000);
    return kNoFault;
}

int runThreadFault(void (*fault)()) {
    std::thread worker(fault);
    worker.detach();
    // Longer than any test waits: a fault that does not end the process
    // shows as a child that never ends, not as one that ended on its own.
    sleepMs(150000);
    return kNoFault;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || chdir(argv[2]) != 0)
        return kBadUsage;
    const std::string mode = argv[1];
    installUnhandledExceptionFilter();
    recordMainThreadId();

    if (mode == "main-segv") {
        auto block = registerRecoveryBlock();
        dsiSetRegister(2, 5, 2);
        writeThroughNull();
        return kNoFault;
    }
    if (mode == "main-segv-noapp") {
        writeThroughNull();
        return kNoFault;
    }
    if (mode == "worker-exit")
        return runWorkerFault("1");
    if (mode == "worker-recovery")
        return runWorkerFault("2");
    if (mode == "worker-nogui")
        return runWorkerFault("");
    if (mode == "thread-segv")
        return runThreadFault(writeThroughNull);
    if (mode == "thread-abort")
        return runThreadFault([] { std::abort(); });
    if (mode == "thread-overflow")
        return runThreadFault([] {
            installThreadAltStack();
            std::printf("%d\n", recurseForever(0));
        });
    if (mode == "thread-fpe")
        return runThreadFault([] { std::printf("%d\n", divideByZero()); });
    if (mode == "thread-stdout")
        return runThreadFault(faultHolding<STDOUT_FILENO>);
    if (mode == "thread-stderr")
        return runThreadFault(faultHolding<STDERR_FILENO>);
    if (mode == "thread-throw")
        return runThreadFault([] { throw std::runtime_error("escaped from the worker"); });
    if (mode == "thread-what-faults")
        return runThreadFault([] { throw faultingWhat(); });
    if (mode == "thread-libc")
        return runThreadFault([] { sigemptyset(reinterpret_cast<sigset_t*>(16)); });
    if (mode == "sent-segv")
        return runSentFault();
    if (mode == "fork-child")
        return runForkedChildFault();
    return kBadUsage;
}
