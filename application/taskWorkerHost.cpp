#include "application/taskWorkerHost.h"

namespace kvApp {

namespace {

class workerTaskAdapter : public kvUtils::workerTask {
public:
    explicit workerTaskAdapter(std::shared_ptr<taskElement> task) : task_(std::move(task)) {}
    bool waitRun() override { return task_->waitRun(); }
    void heartbeat(int32_t state, uint32_t deadlineMs) override { task_->heartbeat(state, deadlineMs); }

private:
    std::shared_ptr<taskElement> task_;
};

} // namespace

std::shared_ptr<kvUtils::workerTask> taskWorkerHost::createTask(const dt::trString& name) {
    auto task = tasks_.createTask(name);
    if (!task)
        return nullptr;
    return std::make_shared<workerTaskAdapter>(std::move(task));
}

} // namespace kvApp
