/*
 * Checks what happens after a fault has been described: the table that finds a task by thread, the
 * object that posts the fault and waits for an operator's choice, and the way a whole process
 * ends. The first tests run inside the test process with a host that is not running, so a fault is
 * only a filled structure and no signal is raised. The parameterised test at the end starts a
 * child that really crashes, then judges it by exit code, error stream and recovery file. Both
 * halves look for the same notification, once through its getters and once as text printed by the
 * child.
 */
#include "debugging/criticalFaults.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "crashChildRunner.h"
#include "platform/platformInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Counts the non-overlapping occurrences of part in text.
size_t occurrences(const std::string& text, const std::string& part) {
    // The search resumes behind the whole hit, so "aa" is found once in "aaa". part must not be
    // empty, because the position would then stop advancing.
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// An entry is filed under the thread that registers it, so two threads are needed to get two
// entries. Removal works from either side: by element from anywhere, or with null for the caller's
// own entry.
TEST(CriticalFaultsKnownTasks, FoundByThreadAndRemovedByThreadOrElement) {
    // Made-up addresses serve as identities to compare; no task object stands behind them, so
    // nothing here may dereference them.
    auto* a = reinterpret_cast<kvApp::taskElement*>(0x1000);
    auto* b = reinterpret_cast<kvApp::taskElement*>(0x2000);
    const uint64_t self = platform::currentThreadId();
    uint64_t other = 0;
    // The join comes before other is read, so the id and the entry are complete when the main
    // thread looks them up.
    std::thread([&] {
        other = platform::currentThreadId();
        registerKnownTask(dt::trString("Worker B", "ctx"), b);
    }).join();
    registerKnownTask(dt::trString("Worker A", "ctx"), a);

    EXPECT_EQ(findKnownTask(self).task, a);
    EXPECT_EQ(findKnownTask(self).name, dt::trString("Worker A", "ctx"));
    EXPECT_EQ(findKnownTask(other).task, b);

    std::thread([&] { unregisterKnownTask(b); }).join(); // by element, from a thread without entries
    EXPECT_EQ(findKnownTask(other).task, nullptr);
    EXPECT_EQ(findKnownTask(self).task, a);

    // After this the lookup returns an entry with thread id 0, an empty name and a null task,
    // which is how a caller recognises a miss.
    unregisterKnownTask(nullptr); // by the calling thread
    const knownTask_t none = findKnownTask(self);
    EXPECT_EQ(none.threadId, 0u);
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_EQ(none.task, nullptr);
}

// The least a task control needs from its application. Registration of task threads is ignored, so
// the known-task table stays untouched by tasks created in these tests.
class testHost : public kvApp::taskControlHost {
public:
    // Not running: the centre's control thread stays in its wait and closes nothing.
    bool isRunning() const override { return false; }
    std::string getAppId() const override { return "kvTestApp"; }
    void registerTaskThread(const dt::trString&, kvApp::taskElement*) override {}
    void unregisterTaskThread(kvApp::taskElement*) override {}
};

// Builds a processing object on a real task control and notification centre, with one prepared
// fault that the tests hand over directly.
class CriticalFaultsObject : public ::testing::Test {
protected:
    // The translation callback puts its text in brackets, which makes translated text
    // recognisable: "Archive worker" becomes "[Archive worker]".
    CriticalFaultsObject()
        : tasks(host), centre(std::make_unique<notifications::notifications>(tasks)),
          processing(std::make_unique<criticalEventProcessingObject>(criticalFaultHost_t{
              tasks, *centre, [](const dt::trString& s) { return "[" + s.text + "]"; }})) {
        // The values agree with each other: the first parameter 1 marks a write, as the text says,
        // and the signal is the one an access violation comes from.
        fault.code = 0xC0000005;
        fault.paramCount = 2;
        fault.params[0] = 1;
        fault.text = "Access violation: write to address 0x0";
        fault.signal = SIGSEGV;
    }
    // The order matters. The processing object refers to the centre and the task control, so it
    // goes first; the test's own task reference is dropped before the wait for all tasks to stop,
    // and the centre is released only after that wait.
    ~CriticalFaultsObject() override {
        processing.reset();
        task.reset();
        tasks.waitFullStop();
        centre.reset();
    }

    // Picks the notification by its context, since the centre may hold others. Elements are held
    // weakly there, so one that has gone fails to lock and is skipped; null means no fault was
    // posted.
    std::shared_ptr<notifications::notificationElement> faultNotification() {
        for (size_t i = 0; i < centre->count(); ++i)
            if (auto e = centre->getElement(i).lock();
                e && e->getContext() == "criticalEventProcessingObject")
                return e;
        return nullptr;
    }

    // Declared before tasks because tasks is constructed from it, and destroyed after it.
    testHost host;
    kvApp::taskControl tasks;
    std::unique_ptr<notifications::notifications> centre;
    std::unique_ptr<criticalEventProcessingObject> processing;
    std::shared_ptr<kvApp::taskElement> task;
    faultDescription_t fault;
};

// With one record stored, index 0 is valid and index 1 is already past the end; both the empty and
// the filled list answer such an index with null instead of failing.
TEST_F(CriticalFaultsObject, RecordsOutOfRangeAreEmpty) {
    EXPECT_EQ(processing->getFaultsCount(), 0u);
    EXPECT_EQ(processing->getFault(0), nullptr);
    processing->addFault(std::make_shared<criticalFaultRecord_t>());
    EXPECT_EQ(processing->getFaultsCount(), 1u);
    EXPECT_NE(processing->getFault(0), nullptr);
    EXPECT_EQ(processing->getFault(1), nullptr);
}

// A refused fault must leave only the refusal on the error stream: no description, no record and
// no notification.
TEST_F(CriticalFaultsObject, TaskOfNoApplicationIsNotTaken) {
    struct row {
        const char* what;
        knownTask_t entry;
    };
    // A task of another task control: listed nowhere here.
    kvApp::taskControl otherTasks(host);
    // A live task with a valid pointer, so the refusal has to come from its absence in this task
    // control and not from a null pointer.
    auto foreign = otherTasks.createTask(dt::trString("Foreign", "ctx"));
    const row rows[] = {
        {"empty entry", knownTask_t{}},
        {"foreign task", knownTask_t{7, dt::trString("Foreign", "ctx"), foreign.get()}},
    };
    for (const auto& r : rows) {
        testing::internal::CaptureStderr();
        processing->criticalFaultOccured(r.entry, fault);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr("criticalFaultOccured, processingObject:")) << r.what;
        EXPECT_THAT(err, HasSubstr("Not this processingObject!\n")) << r.what;
        EXPECT_THAT(err, Not(HasSubstr("Text description"))) << r.what;
    }
    EXPECT_EQ(processing->getFaultsCount(), 0u);
    EXPECT_EQ(faultNotification(), nullptr);
    // The last reference held here goes before the wait, in the same order as in the fixture's
    // destructor.
    foreign.reset();
    otherTasks.waitFullStop();
}

// Nobody shows a sign of life: the wait gives up (about 2 s) and returns,
// leaving the record, the notification and the task marked as hung.
TEST_F(CriticalFaultsObject, FaultOfOwnTaskIsPostedAndTheWaitGivesUpWithoutGui) {
    // Kept in the fixture's member so that the destructor can release it before waiting for the
    // task control.
    task = tasks.createTask(dt::trString("Archive worker", "archiver"));
    ASSERT_NE(task, nullptr);
    const knownTask_t entry{platform::currentThreadId(), task->getName(), task.get()};

    testing::internal::CaptureStderr();
    processing->criticalFaultOccured(entry, fault);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_THAT(err, HasSubstr(" name: Archive worker\n"));
    EXPECT_THAT(err, HasSubstr("Text description: \nAccess violation: write to address 0x0\n"));
    EXPECT_EQ(task->getState(), kvApp::taskElement::notResponding);

    ASSERT_EQ(processing->getFaultsCount(), 1u);
    auto record = processing->getFault(0);
    EXPECT_EQ(record->taskElement, task);
    EXPECT_EQ(record->task.task, task.get());
    EXPECT_EQ(record->fault.text, fault.text);
    // 0 means that nobody has decided; the buttons store their code here, 1 for exit and 2 for
    // recovery.
    EXPECT_EQ(record->choice.load(), 0);

    auto n = faultNotification();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getTitle().text, "Critical fault");
    EXPECT_EQ(n->getText().text, "Critical fault occured in task \"%1\"");
    EXPECT_EQ(n->getTextArg(), "[Archive worker]"); // through the application's translation
    EXPECT_EQ(n->getKind(), notifications::kind_t(2, 1));
    EXPECT_EQ(n->getPriority(), 1000);
    EXPECT_EQ(n->getCategory(), 1);
    EXPECT_TRUE(n->isVisible());
    auto actions = n->getActions();
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->size(), 2u);
    EXPECT_EQ((*actions)[0].code, "1");
    EXPECT_EQ((*actions)[0].caption, dt::trString("Exit", "criticalEventProcessingObject"));
    EXPECT_EQ((*actions)[1].code, "2");
    EXPECT_EQ((*actions)[1].caption, dt::trString("Recovery", "criticalEventProcessingObject"));

    // The buttons set the choice and stay.
    notifications::runAction((*actions)[1], *n);
    // The second action is run first, so the later change from 2 to 1 shows that a new press
    // replaces an earlier choice.
    EXPECT_EQ(record->choice.load(), 2);
    notifications::runAction((*actions)[0], *n);
    EXPECT_EQ(record->choice.load(), 1);
    EXPECT_NE(n->getActions(), nullptr);
}

// One crash of the child: its mode, the state of its folder beforehand, and what must and must not
// be found afterwards.
struct childCase_t {
    const char* mode;
    bool blockRecoveryFolder; // a file stands where the recovery folder goes
    int exitCode;
    bool recoveryFileWritten;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
};

// GoogleTest finds this by argument-dependent lookup and prints the mode in messages instead of
// raw bytes.
void PrintTo(const childCase_t& c, std::ostream* out) {
    *out << c.mode << (c.blockRecoveryFolder ? " blocked" : "");
}

class CriticalFaultsChild : public ::testing::TestWithParam<childCase_t> {};

TEST_P(CriticalFaultsChild, EndsAsDecided) {
    const childCase_t& c = GetParam();
    kvTest::crashChildFolder folder;
    // A regular file under this name prevents a directory of the same name from being created, so
    // the recovery file has nowhere to go.
    if (c.blockRecoveryFolder)
        std::ofstream(folder.path() / "kvtestApp") << "in the way";
    const kvTest::crashRun_t run = folder.run(c.mode);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err.rfind("Top-Level Exception Occured!\n", 0), 0u) << run.err;
    for (const auto& text : c.expected)
        EXPECT_THAT(run.err, HasSubstr(text));
    for (const auto& text : c.absent)
        EXPECT_THAT(run.err, Not(HasSubstr(text)));
    // In the blocked case a parent of this path is a regular file; exists then reports false and
    // does not throw.
    const auto block = folder.path() / "kvtestApp" / "reco" / "mo.1.bin";
    if (c.recoveryFileWritten) {
        EXPECT_EQ(kvTest::readFile(block), "state");
    } else {
        EXPECT_FALSE(std::filesystem::exists(block));
    }
    // Exactly one refusal is expected in worker modes: none or a repeated one fails the test.
    if (std::string(c.mode).starts_with("worker")) {
        EXPECT_EQ(occurrences(run.err, "Not this processingObject!"), 1u) << run.err;
    }
}

const std::string kNotification =
    "notification: title=Critical fault text=Critical fault occured in task \"%1\" "
    "arg=Crash worker kind=2,1 priority=1000 category=1 actions=1:Exit;2:Recovery;";
// Begins after the row's key and colon, so the match does not depend on the key: eight register
// values, then the object's name.
const std::string kWorkerDsi = "0x0000000000410003 0x0000000000000000 0x0000000000000000 0x0000000000000000 "
                               "0x0000000000000000 0x0000000000000000 0x0000000000000000 0x0000000000000000 "
                               "object: Crash worker\r\n";

// The exit code tells the outcomes apart: 35 for the recovery path, 34 when its file cannot be
// written, and 128 plus the signal when the process ends as crashed. "main-segv-noapp" ends with
// 35 too, but leaves no file.
INSTANTIATE_TEST_SUITE_P(
    Cases, CriticalFaultsChild,
    ::testing::Values(
        // Main thread: recovery files, then 35; 34 when they cannot be written.
        childCase_t{
            "main-segv",
            false,
            35,
            true,
            {"Exception parameter 0 = 0x1\nException parameter 1 = 0x0\n",
             "\r\n*** DSI REGISTERS MAP ***\r\n0x0000000000000002 : 0x0000000000000000 0x0000000000000000 "
             "0x0000000000000000 0x0000000000000000 0x0000000000000000 0x0000000000000002 "
             "0x0000000000000000 0x0000000000000000\r\n\r\n*** DSI END ***\r\n"},
            {"criticalFaultOccured"}},
        childCase_t{"main-segv", true, 34, false, {"Cannot validate recovery saving path for filename "}, {}},
        childCase_t{"main-segv-noapp", false, 35, false, {}, {"criticalFaultOccured"}},
        // A task's worker: the operator decides through the notification.
        childCase_t{"worker-exit",
                    false,
                    128 + SIGSEGV,
                    false,
                    {kWorkerDsi, "Text description: \nAccess violation: write to address 0x0\n",
                     kNotification, "record: task=Crash worker taskElement=set"},
                    {}},
        childCase_t{"worker-recovery", false, 35, true, {kNotification}, {}},
        childCase_t{"worker-nogui", false, 128 + SIGSEGV, false, {"Text description: \n"}, {}}),
    [](const auto& info) {
        // GoogleTest allows no dashes in these names and needs them unique. "main-segv" occurs
        // twice, giving "mainsegv" and "mainsegvBlocked".
        std::string name = info.param.mode;
        std::erase(name, '-');
        return name + (info.param.blockRecoveryFolder ? "Blocked" : "");
    });

} // namespace
