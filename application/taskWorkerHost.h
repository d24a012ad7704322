#pragma once
// Lets utilities that know only the small worker-task interface (the HTTP
// downloader) register their worker threads with the task control.
#include "application/taskControl.h"
#include "utilities/libcurlDownloader.h"

#include <memory>

namespace kvApp {

class taskWorkerHost : public kvUtils::workerTaskHost {
public:
    // The task control must outlive this host.
    explicit taskWorkerHost(taskControl& tasks) : tasks_(tasks) {}

    // Holds the only strong pointer to the new task: releasing the result ends it.
    std::shared_ptr<kvUtils::workerTask> createTask(const dt::trString& name) override;
    bool isShuttingDown() const override { return tasks_.isShuttingDown(); }

private:
    taskControl& tasks_;
};

} // namespace kvApp
