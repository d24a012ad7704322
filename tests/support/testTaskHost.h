#pragma once
// Stands in for the program's task control where a utility knows only the
// small worker-task interface (the HTTP downloader, the map's loader pool):
// counts what the workers ask of it, and lets a test say whether the program
// runs or shuts down.
#include "utilities/libcurlDownloader.h"
#include "utilities/trString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kvTest {

class testTaskHost : public kvUtils::workerTaskHost {
public:
    class task : public kvUtils::workerTask {
    public:
        explicit task(testTaskHost& host) : host_(host) {}
        ~task() override { --host_.liveTasks; }
        bool waitRun() override { return host_.runs.load(); }
        void heartbeat(int32_t state, uint32_t deadlineMs) override {
            if (state == 1 && deadlineMs == 3000)
                ++host_.workingBeats;
        }

    private:
        testTaskHost& host_;
    };

    std::shared_ptr<kvUtils::workerTask> createTask(const dt::trString& name) override {
        {
            std::lock_guard<std::mutex> g(mutex);
            names.push_back(name);
        }
        ++created;
        if (shuttingDown.load())
            return nullptr;
        ++liveTasks;
        return std::make_shared<task>(*this);
    }
    bool isShuttingDown() const override { return shuttingDown.load(); }

    std::atomic<bool> shuttingDown{false};
    std::atomic<bool> runs{true};
    std::atomic<int> created{0};
    std::atomic<int> liveTasks{0};
    std::atomic<int> workingBeats{0};
    std::mutex mutex;
    std::vector<dt::trString> names;
};

} // namespace kvTest
