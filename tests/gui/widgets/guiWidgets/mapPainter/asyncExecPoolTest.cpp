// The loader pool: workers on demand up to the slots, keys that are not
// queued twice, destruction that drops waiting jobs, the program's shut-down,
// and no job left behind by a worker that is just ending.
#include "gui/widgets/guiWidgets/mapPainter/asyncExecPool.h"

#include "support/testTaskHost.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using kvTest::waitUntil;

// A job that blocks until the test opens it.
class gatedJob {
public:
    std::function<void()> work() {
        return [this] {
            ++entered;
            opened_.wait_for(std::chrono::seconds(60));
            ++finished;
        };
    }
    void open() {
        if (!isOpen_) {
            isOpen_ = true;
            open_.set_value();
        }
    }
    ~gatedJob() { open(); }

    std::atomic<int> entered{0};
    std::atomic<int> finished{0};

private:
    std::promise<void> open_;
    std::shared_future<void> opened_ = open_.get_future().share();
    bool isOpen_ = false;
};

} // namespace

TEST(AsyncExecPool, FiveJobsOnFourSlotsRunTheFifthWhenTheFirstEnds) {
    std::array<gatedJob, 5> jobs;
    {
        asyncExecPool<int> pool(4, nullptr);
        for (int i = 0; i < 5; ++i)
            pool.add(i, jobs[static_cast<size_t>(i)].work());
        ASSERT_TRUE(waitUntil([&] { return jobs[0].entered + jobs[1].entered + jobs[2].entered + jobs[3].entered == 4; }));
        EXPECT_EQ(pool.workerCount(), 4u);
        EXPECT_EQ(jobs[4].entered, 0);
        EXPECT_EQ(pool.jobCount(), 5u);

        jobs[0].open();
        ASSERT_TRUE(waitUntil([&] { return jobs[4].entered == 1; }));
        EXPECT_EQ(pool.workerCount(), 4u);
        for (auto& job : jobs)
            job.open();
        ASSERT_TRUE(waitUntil([&] { return pool.workerCount() == 0; }));
        EXPECT_EQ(pool.jobCount(), 0u); // a pool with nothing queued has no threads
    }
    for (const auto& job : jobs)
        EXPECT_EQ(job.finished, 1);
}

TEST(AsyncExecPool, AJobWithTheKeyOfARunningOneIsIgnored) {
    gatedJob first;
    std::atomic<int> second{0};
    asyncExecPool<int> pool(4, nullptr);
    pool.add(7, first.work());
    ASSERT_TRUE(waitUntil([&] { return first.entered == 1; }));
    EXPECT_FALSE(pool.add(7, [&] { ++second; }));
    EXPECT_EQ(pool.jobCount(), 1u);
    EXPECT_EQ(pool.workerCount(), 1u);
    first.open();
    ASSERT_TRUE(waitUntil([&] { return pool.workerCount() == 0; }));
    EXPECT_EQ(second, 0);
    // Once it has finished, the key may come again.
    EXPECT_TRUE(pool.add(7, [&] { ++second; }));
    ASSERT_TRUE(waitUntil([&] { return second == 1; }));
}

TEST(AsyncExecPool, DestructionRunsNoWaitingJob) {
    gatedJob running;
    std::atomic<int> waiting{0};
    auto pool = std::make_unique<asyncExecPool<int>>(1, nullptr);
    pool->add(1, running.work());
    pool->add(2, [&] { ++waiting; });
    ASSERT_TRUE(waitUntil([&] { return running.entered == 1; }));

    // The destructor waits for the running job; it is let go once the pool
    // stops (the pool lives until then, so it may be asked meanwhile).
    const asyncExecPool<int>* stopping = pool.get();
    std::thread destroyer([&] { pool.reset(); });
    ASSERT_TRUE(waitUntil([&] { return stopping->isStopping(); }));
    running.open();
    destroyer.join();
    EXPECT_EQ(running.finished, 1);
    EXPECT_EQ(waiting, 0);
}

TEST(AsyncExecPool, NoJobRunsOnceTheProgramShutsDown) {
    auto host = std::make_shared<kvTest::testTaskHost>();
    gatedJob running;
    std::atomic<int> later{0};
    asyncExecPool<int> pool(1, host);
    pool.add(1, running.work());
    pool.add(2, [&] { ++later; });
    ASSERT_TRUE(waitUntil([&] { return running.entered == 1; }));
    host->shuttingDown.store(true);
    running.open();
    ASSERT_TRUE(waitUntil([&] { return pool.workerCount() == 0; }));
    EXPECT_EQ(running.finished, 1);
    EXPECT_EQ(later, 0);
}

TEST(AsyncExecPool, NamedJobsRunAsTasksOnceTheProgramRuns) {
    auto host = std::make_shared<kvTest::testTaskHost>();
    std::atomic<int> runs{0};
    asyncExecPool<int> pool(1, host);
    pool.add(1, [&] { ++runs; }, "tiles");
    ASSERT_TRUE(waitUntil([&] { return pool.workerCount() == 0; }));
    EXPECT_EQ(runs, 1);
    {
        std::lock_guard<std::mutex> g(host->mutex);
        ASSERT_EQ(host->names.size(), 1u);
        EXPECT_EQ(host->names[0].text, "Async exec: tiles");
        EXPECT_EQ(host->names[0].context, "");
    }
    EXPECT_EQ(host->liveTasks, 0);

    // Unnamed jobs need no task; a named one waits for the program to run.
    host->runs.store(false);
    pool.add(2, [&] { ++runs; });
    ASSERT_TRUE(waitUntil([&] { return runs == 2 && pool.workerCount() == 0; }));
    pool.add(3, [&] { ++runs; }, "never");
    ASSERT_TRUE(waitUntil([&] { return pool.workerCount() == 0; }));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(host->created, 2);
}

// A job added while the last worker is between finding the queue empty and
// giving up its slot must still run.
TEST(AsyncExecPool, AJobAddedWhileTheLastWorkerEndsIsNotStranded) {
    asyncExecPool<int> pool(1, nullptr);
    std::atomic<int> done{-1};
    for (int i = 0; i < 2000; ++i) {
        pool.add(i, [&done, i] { done.store(i); });
        // No pause between the polls: the next job comes while the worker ends.
        ASSERT_TRUE(waitUntil([&] { return done.load() == i; }, 20, [] { std::this_thread::yield(); }))
            << "job " << i << " stranded";
    }
}
