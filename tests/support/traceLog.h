#pragma once
// Every log record of a test's span, kept in memory: the given log groups
// are raised to tracing meanwhile, and a process logger without a file is
// started when none runs.
#include "logControl/logGroup.h"
#include "logControl/processLogger.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kvTest {

class traceLog {
public:
    explicit traceLog(const std::vector<std::string>& groupCodes) {
        ownLogger_ = !kvLog::processLoggerExists();
        if (ownLogger_)
            kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
        else {
            oldMaxSeverity_ = kvLog::processLoggerMaxSeverity();
            kvLog::setProcessLoggerMaxSeverity(kvLog::verbose);
        }
        kvLog::addSink(sink_);
        for (const std::string& code : groupCodes) {
            if (logGroup_t* group = logGroups().find(code)) {
                groups_.emplace_back(group, group->level());
                group->setLevel(kvLog::verbose);
            }
        }
    }
    ~traceLog() {
        for (auto& [group, level] : groups_)
            group->setLevel(level);
        kvLog::removeSink(sink_);
        if (ownLogger_)
            kvLog::shutdownProcessLogger();
        else
            kvLog::setProcessLoggerMaxSeverity(oldMaxSeverity_);
    }
    // Every registered group.
    static std::vector<std::string> allGroups() {
        std::vector<std::string> codes;
        for (const logGroup_t* group : logGroups().groups())
            codes.push_back(group->code());
        return codes;
    }

    traceLog(const traceLog&) = delete;
    traceLog& operator=(const traceLog&) = delete;

    // Whether a message so far holds the text.
    bool has(const std::string& part) const {
        for (const std::string& m : messages())
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> messages() const { return sink_->messages(); }
    // The messages written at one level (spdlog's: info, warn, ...) that hold the text.
    std::vector<std::string> messagesAt(spdlog::level::level_enum level, const std::string& part = {}) const {
        std::vector<std::string> found;
        for (const auto& [at, text] : sink_->entries())
            if (at == level && text.find(part) != std::string::npos)
                found.push_back(text);
        return found;
    }
    // The messages at the level or above (spdlog's levels: warn, err, ...).
    std::vector<std::string> messagesFrom(spdlog::level::level_enum level) const {
        return sink_->messagesFrom(level);
    }

private:
    class collector : public spdlog::sinks::sink {
    public:
        void log(const spdlog::details::log_msg& msg) override {
            std::lock_guard<std::mutex> guard(mutex_);
            messages_.emplace_back(msg.payload.data(), msg.payload.size());
            levels_.push_back(msg.level);
        }
        void flush() override {}
        void set_pattern(const std::string&) override {}
        void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
        std::vector<std::string> messages() const {
            std::lock_guard<std::mutex> guard(mutex_);
            return messages_;
        }
        std::vector<std::pair<spdlog::level::level_enum, std::string>> entries() const {
            std::lock_guard<std::mutex> guard(mutex_);
            std::vector<std::pair<spdlog::level::level_enum, std::string>> out;
            for (size_t i = 0; i < messages_.size(); ++i)
                out.emplace_back(levels_[i], messages_[i]);
            return out;
        }
        std::vector<std::string> messagesFrom(spdlog::level::level_enum level) const {
            std::lock_guard<std::mutex> guard(mutex_);
            std::vector<std::string> found;
            for (size_t i = 0; i < messages_.size(); ++i)
                if (levels_[i] >= level)
                    found.push_back(messages_[i]);
            return found;
        }

    private:
        mutable std::mutex mutex_;
        std::vector<std::string> messages_;
        std::vector<spdlog::level::level_enum> levels_;
    };

    std::shared_ptr<collector> sink_ = std::make_shared<collector>();
    std::vector<std::pair<logGroup_t*, int32_t>> groups_;
    bool ownLogger_ = false;
    int32_t oldMaxSeverity_ = 0;
};

} // namespace kvTest
