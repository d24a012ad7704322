#pragma once
// The tracing records of some log groups while the object lives: the groups
// are raised to the most detailed level and brought back afterwards.
#include "debugging/logControl/processLogger.h"
#include "debugging/logControl/ramLogger.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvTest {

class traceLog {
public:
    explicit traceLog(const std::vector<std::string>& groups) {
        kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
        kvLog::addSink(ram_);
        ram_->setEnabled(true);
        for (const auto& code : groups)
            if (logGroup_t* group = logGroups().find(code)) {
                raised_.emplace_back(group, group->level());
                group->setLevel(kvLog::verbose);
            }
    }
    ~traceLog() {
        for (auto& [group, level] : raised_)
            group->setLevel(level);
        kvLog::removeSink(ram_);
        kvLog::shutdownProcessLogger();
    }
    traceLog(const traceLog&) = delete;
    traceLog& operator=(const traceLog&) = delete;

    // Whether a message so far holds the text.
    bool has(const std::string& part) {
        for (const auto& m : messages())
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
    const std::vector<std::string>& messages() {
        std::vector<kvLog::logRecord_t> fresh;
        ram_->getNewRecords(fresh, counter_);
        for (const auto& r : fresh)
            messages_.push_back(r.message);
        return messages_;
    }

private:
    std::shared_ptr<ramLogger> ram_ = std::make_shared<ramLogger>();
    std::vector<std::pair<logGroup_t*, int32_t>> raised_;
    uint64_t counter_ = 0;
    std::vector<std::string> messages_;
};

} // namespace kvTest
