#pragma once
// The archive tests' application: formats, archive and (when asked) sessions
// over an archive folder of the test's own, a log sink that keeps every
// message, and notification lookups.
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "archive/archiveHost.h"
#include "logControl/processLogger.h"
#include "formats/formatsTestSupport.h"
#include "support/waitUntil.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace archiveTest {

// Every message written while it is installed.
class messageSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    bool contains(const std::string& text) {
        std::lock_guard guard(mutex_);
        return std::any_of(messages_.begin(), messages_.end(),
                           [&](const std::string& m) { return m.find(text) != std::string::npos; });
    }
    size_t count(const std::string& text) {
        std::lock_guard guard(mutex_);
        return static_cast<size_t>(std::count_if(messages_.begin(), messages_.end(),
                                                 [&](const std::string& m) { return m.find(text) != std::string::npos; }));
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override { messages_.emplace_back(msg.payload.data(), msg.payload.size()); }
    void flush_() override {}

private:
    std::vector<std::string> messages_;
};

class archiveFolder : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
        kvLog::addSink(log);
        std::filesystem::create_directories(archiveDir);
    }
    void TearDown() override {
        appFolder::TearDown();
        kvLog::removeSink(log);
        kvLog::shutdownProcessLogger();
    }

    kvApp::kvApplication& makeArchiveApp(bool sessions) {
        parts_t parts;
        parts.sessions = sessions;
        parts.archive = archiveKeeper_->factory(formats_);
        parts.textOptions = {{"app.arch.path", archiveDir.string()}};
        return makeApp(parts);
    }
    archive::archiveHost& host() { return *archiveKeeper_->host(); }
    std::shared_ptr<archive::archiveHostKeeper> archiveKeeper_ = std::make_shared<archive::archiveHostKeeper>();
    archive::archiveController& controller() { return host().controller(); }

    // Writes a data file of the table with the "default" configuration.
    void writeDataFile(const std::filesystem::path& path, const std::shared_ptr<formatsTest::telemetryDataClass>& table) {
        const auto format = registry().makeFormat("zoro");
        formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(format->saveToFile(path.string(), ctx, nullptr)) << ctx.getError().text;
    }

    // The listed notifications whose title is the text.
    std::vector<std::shared_ptr<notifications::notificationElement>> notificationsTitled(const std::string& title) {
        std::vector<std::shared_ptr<notifications::notificationElement>> found;
        auto* centre = app_->getNotifications();
        for (size_t i = 0; i < centre->count(); ++i)
            if (auto element = centre->getElement(i).lock(); element && element->getTitle().text == title)
                found.push_back(element);
        return found;
    }

    std::shared_ptr<archiveTest::messageSink> log = std::make_shared<archiveTest::messageSink>();
    std::filesystem::path archiveDir = dir_ / "arch";
};

} // namespace archiveTest
