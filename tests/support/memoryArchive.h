#pragma once
// An archive of flights held in memory for the format tests and benchmarks:
// what the formats select from the archive and what the data cache loads
// from it. Its loads wait while it is held, so a test can catch the cache
// still loading.
#include "application/cacheController.h"
#include "appCore/formatServices.h"
#include "dataContainers/telemetryDataClass.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvTest {

// An archive of flights in memory; its loads wait while it is held.
class memoryArchive : public kvApp::archiveServices,
                      public cache::archivedTelemetrySource,
                      public std::enable_shared_from_this<memoryArchive> {
public:
    void add(const std::string& name, double flyBeginTime,
             std::shared_ptr<meteoSession::telemetryDataClass> table) {
        flights.push_back({name, flyBeginTime});
        files[name] = std::move(table);
    }
    void hold(bool on) {
        {
            std::lock_guard guard(mutex_);
            held_ = on;
        }
        released_.notify_all();
    }

    void setArchivePath(const std::string&) override {}
    // Writes nothing; keeps the session it was asked to archive.
    bool archivate(const std::weak_ptr<meteoSession::MeteoSessionController>& session, int32_t,
                   const meteoSession::tableLock*) override {
        archived.push_back(session);
        return false;
    }
    std::shared_ptr<cache::archivedTelemetrySource> telemetrySource() override { return shared_from_this(); }
    std::vector<kvApp::archivedFlight_t>
    selectFlights(const std::function<bool(const kvApp::archivedFlight_t&)>& predicate) const override {
        std::vector<kvApp::archivedFlight_t> out;
        for (const auto& f : flights)
            if (predicate(f))
                out.push_back(f);
        return out;
    }
    std::shared_ptr<meteoSession::telemetryDataClass> loadedTelemetry(const std::string&) override {
        return {};
    }
    int32_t loadFull(const std::string& name,
                     std::shared_ptr<meteoSession::telemetryDataClass>& out) override {
        ++loads;
        std::unique_lock guard(mutex_);
        released_.wait_for(guard, std::chrono::seconds(30), [&] { return !held_; });
        const auto found = files.find(name);
        if (found == files.end())
            return 2;
        out = found->second;
        return 4;
    }

    std::vector<kvApp::archivedFlight_t> flights;
    std::map<std::string, std::shared_ptr<meteoSession::telemetryDataClass>> files;
    std::atomic<int> loads{0};
    std::vector<std::weak_ptr<meteoSession::MeteoSessionController>> archived;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

} // namespace kvTest
