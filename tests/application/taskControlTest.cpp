#include "application/taskControl.h"

#include "application/taskWorkerHost.h"
#include "logControl/dsiRegistry.h"
#include "logControl/logGroup.h"
#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"
#include "platform/platformInfo.h"
#include "support/waitUntil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace kvApp;

namespace {

// The application as the task control sees it.
class taskTestHost : public taskControlHost {
public:
    bool isRunning() const override { return running.load(); }
    std::string getAppId() const override { return "zmTestApp"; }
    void registerTaskThread(const dt::trString& name, taskElement* task) override {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back({std::this_thread::get_id(), name, task});
    }
    void unregisterTaskThread(taskElement* task) override {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase_if(threads, [&](const record& r) { return r.task == task; });
    }
    size_t threadCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    }

    struct record {
        std::thread::id thread;
        dt::trString name;
        taskElement* task;
    };
    std::atomic<bool> running{false};
    std::mutex mutex;
    std::vector<record> threads;
};

// What the task units log, with both groups opened up.
class taskLog {
public:
    taskLog() {
        kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
        kvLog::addSink(ram_);
        ram_->setEnabled(true);
        for (const char* code : {"taske", "taskctl"})
            if (logGroup_t* g = logGroups().find(code)) {
                saved_.emplace_back(g, g->level());
                g->setLevel(kvLog::verbose);
            }
    }
    ~taskLog() {
        for (auto& [g, level] : saved_)
            g->setLevel(level);
        kvLog::shutdownProcessLogger();
    }
    std::vector<std::string> messages() {
        std::vector<kvLog::logRecord_t> fresh;
        ram_->getNewRecords(fresh, counter_);
        for (const auto& r : fresh)
            messages_.push_back(r.message);
        return messages_;
    }
    bool has(const std::string& part) {
        for (const auto& m : messages())
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    std::shared_ptr<ramLogger> ram_ = std::make_shared<ramLogger>();
    std::vector<std::pair<logGroup_t*, int32_t>> saved_;
    uint64_t counter_ = 0;
    std::vector<std::string> messages_;
};

struct TaskControl : ::testing::Test {
    taskTestHost host;
    taskControl tasks{host, 2000};
};

// A worker that follows the task contract: waits for the application, then
// idles on a condition variable until its stop callback wakes it.
class contractWorker {
public:
    contractWorker(taskControl& tasks, std::string name) : tasks_(tasks), name_(std::move(name)) {
        thread_ = std::thread([this] { run(); });
    }
    ~contractWorker() { join(); }
    // The task ends just before the thread does.
    void join() {
        if (thread_.joinable())
            thread_.join();
    }
    std::future<bool> started() { return started_.get_future(); }
    std::atomic<bool> ranWork{false};
    std::atomic<bool> ended{false};

private:
    void run() {
        auto task = tasks_.createTask(dt::trString(name_, "contractWorker"));
        if (!task) {
            started_.set_value(false);
            ended = true;
            return;
        }
        task->setStopCallback([this](bool query, bool, dt::trString*) {
            if (!query) {
                std::lock_guard<std::mutex> lock(mutex_);
                wake_ = true;
                cv_.notify_all();
            }
            return true;
        });
        started_.set_value(true);
        if (task->waitRun()) {
            ranWork = true;
            for (;;) {
                task->heartbeat(0, 1100);
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    cv_.wait_for(lock, std::chrono::milliseconds(1000), [this] { return wake_; });
                    wake_ = false;
                }
                task->heartbeat(1, 200);
                if (tasks_.isShuttingDown())
                    break;
            }
        }
        task.reset();
        ended = true;
    }

    taskControl& tasks_;
    std::string name_;
    std::promise<bool> started_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool wake_ = false;
    std::thread thread_;
};

// Waits, bounded, until the tick count has moved past the given tick.
bool tickPassed(uint64_t tick) {
    return kvTest::waitUntil([&] { return platform::tickCountMs() > tick; }, 1);
}

} // namespace

TEST_F(TaskControl, NewTaskIsIdleNamedListedAndRegisteredForItsThread) {
    taskLog log;
    auto task = tasks.createTask(dt::trString("Log cleaner task", "task::logCleaner"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getName(), dt::trString("Log cleaner task", "task::logCleaner"));
    EXPECT_EQ(task->getUniqueId(), "SE" + std::to_string(reinterpret_cast<uintptr_t>(task.get())));
    EXPECT_EQ(task->getState(), 0);
    EXPECT_FALSE(task->hasStopCallback());
    EXPECT_TRUE(task->callStopCallback(true, false, nullptr)); // no callback: agrees
    EXPECT_EQ(tasks.getTasksCount(), 1u);
    EXPECT_EQ(tasks.getTask(0), task);
    EXPECT_EQ(tasks.findTask(task.get()), task);
    ASSERT_EQ(host.threadCount(), 1u);
    EXPECT_EQ(host.threads[0].thread, std::this_thread::get_id());
    EXPECT_EQ(host.threads[0].task, task.get());
    EXPECT_TRUE(log.has(" name = Log cleaner task on app zmTestApp"));

    // Its diagnostic object carries the task's name into the fault report.
    ASSERT_NE(task->getDebugRegisters(), nullptr);
    dsiSetObjectValue(task->getDebugRegisters(), 0, 0x410001);
    std::ostringstream dump;
    dsiPrintState(dump);
    EXPECT_NE(dump.str().find("object: Log cleaner task"), std::string::npos);

    task.reset();
    EXPECT_EQ(tasks.getTasksCount(), 0u);
    EXPECT_EQ(host.threadCount(), 0u);
    EXPECT_TRUE(log.has("Task finished. SL = "));
    std::ostringstream after;
    dsiPrintState(after);
    EXPECT_EQ(after.str().find("Log cleaner task"), std::string::npos);
}

TEST_F(TaskControl, HeartbeatDeadlinePassedReportsNotResponding) {
    auto task = tasks.createTask(dt::trString("worker", "test"));
    ASSERT_TRUE(task);

    // No deadline: working for good.
    task->heartbeat(1, 0);
    EXPECT_EQ(task->getState(), 1);

    task->heartbeat(1, 1);
    ASSERT_TRUE(tickPassed(platform::tickCountMs() + 1)); // past the deadline, whenever it was taken
    EXPECT_EQ(task->getState(), 2);
    task->heartbeat(0, 60000); // the next heartbeat clears it
    EXPECT_EQ(task->getState(), 0);

    // The fault handler marks a faulted task hung without a deadline.
    task->heartbeat(2, 0);
    EXPECT_EQ(task->getState(), 2);

    // A pause ends working with the next deadline.
    task->sleep(0, 60000);
    EXPECT_EQ(task->getState(), 1);
    task->sleep(1, 0);
    EXPECT_EQ(task->getState(), 1);
}

TEST_F(TaskControl, EndedTasksKeepTheirIndexUntilPurged) {
    auto a = tasks.createTask(dt::trString("a", "test"));
    auto b = tasks.createTask(dt::trString("b", "test"));
    auto c = tasks.createTask(dt::trString("c", "test"));
    b.reset();
    EXPECT_FALSE(tasks.getTask(1));
    EXPECT_EQ(tasks.getTask(2), c);
    EXPECT_FALSE(tasks.getTask(3));
    EXPECT_EQ(tasks.getTasksCount(), 2u);
    EXPECT_EQ(tasks.getTask(1), c);

    taskTestHost otherHost;
    taskControl other(otherHost);
    auto stranger = other.createTask(dt::trString("stranger", "test"));
    EXPECT_FALSE(tasks.findTask(stranger.get()));
    EXPECT_FALSE(tasks.findTask(nullptr));
    EXPECT_EQ(tasks.findTask(a.get()), a);
}

TEST_F(TaskControl, RequestStopAllAsksEveryoneAndStopsOnlyWhenAllAgree) {
    // Per task: answer to the query, answer to the stop; "-" no callback.
    struct row {
        const char* name;
        bool queryOnly;
        std::vector<std::string> tasks; // "yy", "yn", "ny", "-"
        bool result;
        std::vector<std::string> refusals;
        int stopCalls;
        bool shuttingDown;
    };
    const row rows[] = {
        {"query only, all agree", true, {"yy", "yy", "-"}, true, {}, 0, false},
        {"query only, one refuses", true, {"yy", "ny", "yy"}, false, {"t1 busy"}, 0, false},
        {"all agree", false, {"yy", "-", "yy"}, true, {}, 2, true},
        {"one refusal stops nobody", false, {"yy", "ny", "yy"}, false, {"t1 busy"}, 0, false},
        {"refusals in list order", false, {"ny", "yy", "ny"}, false, {"t0 busy", "t2 busy"}, 0, false},
        {"refused at the stop", false, {"yy", "yn", "yy"}, false, {"t1 cannot"}, 3, true},
        {"no task alive", false, {}, true, {}, 0, true},
        {"no task with a callback", false, {"-", "-"}, true, {}, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        taskTestHost h;
        taskControl control(h);
        std::vector<std::string> calls; // "t<i>:q" / "t<i>:s", forced marked with "!"
        std::vector<std::shared_ptr<taskElement>> held;
        for (size_t i = 0; i < r.tasks.size(); ++i) {
            auto task = control.createTask(dt::trString("t" + std::to_string(i), "test"));
            const std::string answers = r.tasks[i];
            const std::string id = "t" + std::to_string(i);
            if (answers != "-") {
                task->setStopCallback([&calls, answers, id](bool query, bool force, dt::trString* refusal) {
                    calls.push_back(id + (query ? ":q" : ":s") + (force ? "!" : ""));
                    const bool yes = (query ? answers[0] : answers[1]) == 'y';
                    if (!yes)
                        *refusal = dt::trString(id + (query ? " busy" : " cannot"), "test");
                    return yes;
                });
            }
            held.push_back(task);
        }
        std::vector<dt::trString> refusals;
        EXPECT_EQ(control.requestStopAll(r.queryOnly, true, &refusals), r.result);
        std::vector<std::string> texts;
        for (const auto& t : refusals)
            texts.push_back(t.text);
        EXPECT_EQ(texts, r.refusals);
        // Every task with a callback is queried, forced as asked, before any stop.
        size_t queried = 0;
        int stops = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].find(":q!") != std::string::npos) {
                EXPECT_EQ(stops, 0) << calls[i];
                ++queried;
            } else {
                EXPECT_NE(calls[i].find(":s!"), std::string::npos) << calls[i];
                ++stops;
            }
        }
        EXPECT_EQ(queried, static_cast<size_t>(std::count_if(r.tasks.begin(), r.tasks.end(),
                                                             [](const std::string& s) { return s != "-"; })));
        EXPECT_EQ(stops, r.stopCalls);
        EXPECT_EQ(control.isShuttingDown(), r.shuttingDown);
        EXPECT_EQ(control.createTask(dt::trString("late", "test")) == nullptr, r.shuttingDown);
    }
}

TEST_F(TaskControl, RequestStopAllWithoutRefusalList) {
    auto task = tasks.createTask(dt::trString("refuser", "test"));
    task->setStopCallback([](bool, bool, dt::trString* refusal) {
        *refusal = "no";
        return false;
    });
    EXPECT_FALSE(tasks.requestStopAll(false, false, nullptr));
    EXPECT_FALSE(tasks.isShuttingDown());
}

TEST_F(TaskControl, WaitRunReleasesEveryWorkerWhenTheApplicationRuns) {
    std::vector<std::unique_ptr<contractWorker>> workers;
    std::vector<std::future<bool>> started;
    for (int i = 0; i < 4; ++i) {
        workers.push_back(std::make_unique<contractWorker>(tasks, "worker " + std::to_string(i)));
        started.push_back(workers.back()->started());
    }
    for (auto& s : started) {
        ASSERT_EQ(s.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(s.get());
    }
    EXPECT_EQ(tasks.getTasksCount(), 4u);
    host.running = true;
    kvTest::waitUntil(
        [&] {
            return std::all_of(workers.begin(), workers.end(),
                               [](const auto& w) { return w->ranWork.load(); });
        },
        30);
    for (auto& w : workers)
        EXPECT_TRUE(w->ranWork);

    // Closing the program: every worker agrees, is woken and leaves.
    std::vector<dt::trString> refusals;
    EXPECT_TRUE(tasks.requestStopAll(false, false, &refusals));
    EXPECT_TRUE(refusals.empty());
    EXPECT_TRUE(tasks.isShuttingDown());
    EXPECT_TRUE(tasks.waitFullStop());
    EXPECT_EQ(tasks.getTasksCount(), 0u);
    for (auto& w : workers) {
        w->join();
        EXPECT_TRUE(w->ended);
    }
}

TEST_F(TaskControl, ShutDownBeforeRunFailsWaitRunAndEndsEveryTask) {
    taskLog log;
    std::vector<std::unique_ptr<contractWorker>> workers;
    for (int i = 0; i < 3; ++i) {
        workers.push_back(std::make_unique<contractWorker>(tasks, "early " + std::to_string(i)));
        auto started = workers.back()->started();
        ASSERT_EQ(started.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(started.get());
    }
    EXPECT_TRUE(tasks.waitFullStop());
    EXPECT_EQ(tasks.getTasksCount(), 0u);
    for (auto& w : workers) {
        w->join();
        EXPECT_TRUE(w->ended);
        EXPECT_FALSE(w->ranWork);
    }
    EXPECT_TRUE(log.has("Wait application run FAIL, shutdown... (task early 0)"));
    EXPECT_FALSE(tasks.createTask(dt::trString("late", "test")));
}

TEST_F(TaskControl, FullStopWithNoTasksLogsOnlyTheFinalLine) {
    taskLog log;
    EXPECT_TRUE(tasks.waitFullStop());
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Shutdown waiting: 0"});
}

// A worker that never ends: the wait gives up, and the task stays safe to
// use and to drop after its task control is gone.
TEST(TaskControlLimit, FullStopGivesUpOnAHungTaskAndTheTaskOutlivesTheControl) {
    taskLog log;
    taskTestHost host;
    std::shared_ptr<taskElement> stuck;
    {
        taskControl tasks(host, 200);
        stuck = tasks.createTask(dt::trString("Stuck worker", "test"));
        EXPECT_FALSE(tasks.waitFullStop());
        EXPECT_TRUE(log.has("SPList #0: Stuck worker"));
        EXPECT_EQ(log.messages().back().rfind("Shutdown waiting: ", 0), 0u);
    }
    EXPECT_FALSE(stuck->waitRun());
    stuck->heartbeat(1, 100);
    stuck.reset();
    // Still listed: the task control's host was gone when the task ended.
    EXPECT_EQ(host.threadCount(), 1u);
}

TEST_F(TaskControl, WorkerTaskHostAdapter) {
    taskWorkerHost adapter(tasks);
    auto worker = adapter.createTask(dt::trString("Network data downloader", "libcurlDownloader"));
    ASSERT_TRUE(worker);
    ASSERT_EQ(tasks.getTasksCount(), 1u);
    EXPECT_EQ(tasks.getTask(0)->getName().context, "libcurlDownloader");
    worker->heartbeat(1, 0);
    EXPECT_EQ(tasks.getTask(0)->getState(), 1);
    host.running = true;
    EXPECT_TRUE(worker->waitRun());
    worker.reset();
    EXPECT_EQ(tasks.getTasksCount(), 0u);

    EXPECT_FALSE(adapter.isShuttingDown());
    EXPECT_TRUE(tasks.waitFullStop());
    EXPECT_TRUE(adapter.isShuttingDown());
    EXPECT_FALSE(adapter.createTask(dt::trString("late", "test")));
}
