#pragma once
// Small jobs on a bounded set of short-lived worker threads. Each job carries
// a key; a job is not queued while one with an equal key waits or runs.
// Workers start on demand, one per queued job up to the number of slots, take
// jobs first in, first out, and end by themselves when no job is left.
//
// The owner's thread adds jobs and destroys the pool; jobs run on the
// workers with no pool lock held, so a job may add further jobs. Lock order:
// the queue mutex before the slot mutex.
#include "gui/guiUtils/guiLogGroups.h"
#include "utilities/libcurlDownloader.h"
#include "utilities/trString.h"

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

template <typename T> class asyncExecPool {
public:
    // Without a task host the workers run unregistered and never see a
    // program shut-down; destruction still ends them.
    asyncExecPool(size_t slotCount, std::shared_ptr<kvUtils::workerTaskHost> tasks)
        : slots_(slotCount, nullptr), tasks_(std::move(tasks)) {}
    asyncExecPool(const asyncExecPool&) = delete;
    asyncExecPool& operator=(const asyncExecPool&) = delete;

    // Workers finish the job each is running; waiting jobs are dropped unrun.
    ~asyncExecPool() {
        {
            std::lock_guard<std::mutex> guard(slotMutex_);
            stopping_.store(true);
        }
        for (size_t i = 0; i < slots_.size(); ++i) {
            std::thread* thread = nullptr;
            {
                std::lock_guard<std::mutex> guard(slotMutex_);
                thread = slots_[i];
                slots_[i] = nullptr;
            }
            if (thread) {
                if (thread->joinable())
                    thread->join();
                delete thread;
            }
        }
        std::lock_guard<std::mutex> guard(queueMutex_);
        for (job_t* job : queue_)
            delete job;
        queue_.clear();
    }

    // A named job runs as a task of the program ("Async exec: " + name),
    // once the program runs. False when a job with an equal key waits or
    // runs: nothing is queued then.
    bool add(const T& key, std::function<void()> work, const std::string& name = {}) {
        {
            std::lock_guard<std::mutex> guard(queueMutex_);
            for (const job_t* job : queue_)
                if (job->key == key)
                    return false;
            queue_.push_back(new job_t{key, std::move(work), false, name});
        }
        runNext();
        return true;
    }

    // Slots holding a running worker.
    size_t workerCount() const {
        std::lock_guard<std::mutex> guard(slotMutex_);
        size_t n = 0;
        for (const std::thread* thread : slots_)
            n += thread ? 1 : 0;
        return n;
    }
    // Jobs waiting or running.
    size_t jobCount() const {
        std::lock_guard<std::mutex> guard(queueMutex_);
        return queue_.size();
    }
    bool isStopping() const { return stopping_.load(); }

private:
    struct job_t {
        T key;
        std::function<void()> work;
        bool taken = false;
        std::string name;
    };

    // Starts a worker in the first free slot, if there is one.
    void runNext() {
        std::lock_guard<std::mutex> guard(slotMutex_);
        if (stopping_.load())
            return;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i])
                continue;
            try {
                slots_[i] = new std::thread([this, i] { worker(i); });
            } catch (const std::system_error& e) {
                // The job waits for a worker that could start.
                KVLOG_AT(guiLog::tileMap, kvLog::error, this) << "Cannot start a pool worker: " << e.what();
            }
            return;
        }
    }

    bool shuttingDown() const { return stopping_.load() || (tasks_ && tasks_->isShuttingDown()); }

    void worker(size_t slot) {
        for (;;) {
            job_t* job = nullptr;
            {
                std::lock_guard<std::mutex> guard(queueMutex_);
                if (!shuttingDown()) {
                    for (job_t* waiting : queue_) {
                        if (!waiting->taken) {
                            job = waiting;
                            break;
                        }
                    }
                }
                if (!job) {
                    // The slot is given up under the lock add() queues under:
                    // a job added meanwhile was seen above, or finds the slot
                    // free and starts a worker of its own.
                    releaseSlot(slot);
                    return;
                }
                job->taken = true;
            }
            if (!run(*job)) {
                std::lock_guard<std::mutex> guard(queueMutex_);
                releaseSlot(slot);
                return;
            }
            {
                std::lock_guard<std::mutex> guard(queueMutex_);
                for (auto it = queue_.begin(); it != queue_.end(); ++it) {
                    if (*it == job) {
                        queue_.erase(it);
                        break;
                    }
                }
            }
            delete job;
        }
    }

    // The caller holds the queue mutex (taken before the slot mutex). When
    // the destructor already took the thread out of the slot, it joins this
    // thread and the slot is left alone.
    void releaseSlot(size_t slot) {
        std::lock_guard<std::mutex> guard(slotMutex_);
        std::thread* own = slots_[slot];
        if (own && own->get_id() == std::this_thread::get_id()) {
            own->detach();
            delete own;
            slots_[slot] = nullptr;
        }
    }

    // False when the program shut down before the job could run.
    bool run(job_t& job) {
        std::shared_ptr<kvUtils::workerTask> task;
        if (!job.name.empty() && tasks_) {
            task = tasks_->createTask(dt::trString("Async exec: " + job.name, ""));
            if (!task || !task->waitRun())
                return false;
        }
        try {
            job.work();
        } catch (const std::exception& e) {
            KVLOG_AT(guiLog::tileMap, kvLog::error, this) << "Pool job failed: " << e.what();
        } catch (...) {
            KVLOG_AT(guiLog::tileMap, kvLog::error, this) << "Pool job failed";
        }
        return true;
    }

    mutable std::mutex slotMutex_;
    std::vector<std::thread*> slots_;
    mutable std::mutex queueMutex_;
    std::deque<job_t*> queue_;
    std::atomic<bool> stopping_{false};
    std::shared_ptr<kvUtils::workerTaskHost> tasks_;
};
