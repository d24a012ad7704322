#pragma once
// The data cache: loads, on request and in the background, data needed from
// outside the running sounding (archived telemetry and tables derived from it,
// whole files, documents from the internet). One shared element per distinct
// (kind, name, parameter) lives as long as the cache, so a second asker gets
// the element the first one made, loaded or still loading. Up to four loader
// threads ("Cache loader" tasks) work through the queued elements.
#include "application/taskControl.h"
#include "utilities/libcurlDownloader.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace meteoSession {
class telemetryDataClass;
}

namespace cache {

class controller;

// Where archived telemetry comes from: the archive, which links above the cache.
class archivedTelemetrySource {
public:
    virtual ~archivedTelemetrySource() = default;

    // The full telemetry of an archived data file when the archive holds it
    // loaded already; empty otherwise.
    virtual std::shared_ptr<meteoSession::telemetryDataClass> loadedTelemetry(const std::string& name) = 0;
    // Asks for the file's full data and waits until its load ended: 2 the file
    // is not archived or did not load, 3 only its attributes are there, 4
    // loaded (out then holds the telemetry).
    virtual int32_t loadFull(const std::string& name, std::shared_ptr<meteoSession::telemetryDataClass>& out) = 0;
};

// Where derived station tables come from: the formats, which link above the cache.
class derivedTableSource {
public:
    virtual ~derivedTableSource() = default;

    // The station table of that type derived from archived telemetry, built
    // with the cache's options; empty when none can be built. The cache keeps
    // it as the element's data for the formats to read back.
    virtual std::shared_ptr<void> buildDerivedTable(const std::shared_ptr<meteoSession::telemetryDataClass>& telemetry,
                                                    uint64_t tableType) = 0;
};

// One shared request of the cache; always held through shared pointers.
class element_t {
public:
    // Kind 3 only: receives the loaded telemetry and decides success. Runs on
    // a loader thread with no cache lock held; released once the element ends.
    using callback_t =
        std::function<bool(std::shared_ptr<element_t>&, std::shared_ptr<meteoSession::telemetryDataClass>&)>;

    enum kind_t : int32_t {
        kindDerivedTable = 0,      // name: archived data file; data: the derived station table
        kindTelemetry = 1,         // name: archived data file; data: its full telemetry
        kindFile = 2,              // name: file path; data: the whole file as bytes
        kindTelemetryCallback = 3, // name: archived data file; telemetry handed to the callback
        kindDownload = 4,          // name: the caller's key; data: the body downloaded from url
    };
    enum state_t : int32_t {
        stateNew = 0,
        stateQueued = 1,
        stateLoading = 2,
        stateLoaded = 4,
        stateFailed = 5
    };

    element_t(int32_t kind, std::string name, uint64_t parameter, std::string url = {},
              callback_t callback = {});
    element_t(const element_t&) = delete;
    element_t& operator=(const element_t&) = delete;

    int32_t getKind() const { return kind_; }
    int32_t getState() const { return state_.load(); }
    // Sequentially consistent: a reader that sees loaded also sees the data.
    void setState(int32_t state) { state_.store(state); }
    bool isFinished() const;
    const std::string& getName() const { return name_; }
    const std::string& getUrl() const { return url_; }
    uint64_t getParameter() const { return parameter_; }

    // The bytes of a loaded file or download; empty unless loaded.
    std::shared_ptr<const std::vector<uint8_t>> getBytes() const;
    // The loaded data of any kind, untyped; empty unless loaded.
    std::shared_ptr<void> getData() const;
    bool hasCallback() const;
    // The product a kind-3 callback derives from the telemetry, kept as the element's data.
    void setData(std::shared_ptr<void> data);

private:
    friend class controller;

    // Swaps the callback out, so what it captured is freed by the caller
    // outside the element's lock.
    callback_t takeCallback();

    const int32_t kind_;
    std::atomic<int32_t> state_{stateNew};
    const std::string name_;
    const uint64_t parameter_;
    const std::string url_;

    mutable std::shared_mutex dataLock_; // guards data_ and callback_
    std::shared_ptr<void> data_;
    callback_t callback_;
};

using elementPtr = std::shared_ptr<element_t>;

class controller {
public:
    static constexpr int32_t defaultMaxLoaders = 4;
    // Longest a synchronous request waits for its elements.
    static constexpr uint32_t defaultWaitLimitMs = 300000;

    // The task control registers the loader threads and tells of the shut-down;
    // the proxy provider goes to the HTTP downloader. The task control must
    // outlive the cache.
    controller(kvApp::taskControl& tasks, kvUtils::proxySettingsProvider_t proxy,
               uint32_t waitLimitMs = defaultWaitLimitMs);
    // Fails what is still queued, wakes the waiters and joins the loaders. A
    // loader waits for the application to run, so destroy the cache only once
    // it runs or the task control's shut-down has begun.
    ~controller();
    controller(const controller&) = delete;
    controller& operator=(const controller&) = delete;

    // The download element under name (parameter 0) in whatever state; when
    // there is none and url is not empty, queues one for url. Never waits.
    elementPtr requestFile(const std::string& url, const std::string& name);
    // With async false waits until the element is loaded or failed, at most
    // the wait limit and never past the start of the shut-down.
    elementPtr requestElement(const std::string& name, int32_t kind, uint64_t parameter, bool async,
                              element_t::callback_t callback = {});
    // One entry per distinct name; each new element gets its own copy of the callback.
    std::unordered_map<std::string, elementPtr> requestFiles(const std::vector<std::string>& names,
                                                             int32_t kind, uint64_t parameter, bool async,
                                                             const element_t::callback_t& callback = {});
    // The first element of equal (kind, name, parameter), whose callback stays
    // as it is; otherwise a new queued element with the callback.
    elementPtr findOrQueue(const std::string& name, int32_t kind, uint64_t parameter,
                           element_t::callback_t callback);

    void notifyWaiters();
    void waitChange(uint32_t ms);

    std::shared_ptr<void> getSharedValue(const std::string& key) const;
    void setSharedValue(const std::string& key, std::shared_ptr<void> value);

    // Text-to-text maps kept in memory under a key (the archiver's file names of a flight).
    using sharedMap_t = std::map<std::string, std::string>;
    std::shared_ptr<const sharedMap_t> getSharedMap(const std::string& key) const;
    // Replaces the map under the key.
    void putSharedMap(const std::string& key, std::shared_ptr<const sharedMap_t> map);

    // The archive the telemetry kinds load from; until one is set they fail.
    void setArchiveSource(std::weak_ptr<archivedTelemetrySource> source);
    // What builds the derived tables (kind 0); until one is set they fail.
    void setDerivedTableSource(std::weak_ptr<derivedTableSource> source);

    int32_t runningLoaders() const { return runningLoaders_.load(); }
    size_t elementCount() const;

private:
    struct loaderSlot {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    bool stopping() const;
    void appendAndRun(const elementPtr& element);
    void runLoader();
    void loaderThread(loaderSlot* slot);
    void loaderProc();
    elementPtr takeQueued();
    bool hasQueued() const;
    void failQueued();
    void waitFinished(const std::vector<elementPtr>& elements);

    void load(kvApp::taskElement& task, const elementPtr& element);
    void loadDownload(kvApp::taskElement& task, element_t& element);
    void loadFile(element_t& element);
    void loadArchived(kvApp::taskElement& task, const elementPtr& element);
    // The loaded telemetry of a kind-1 element of that name, if any.
    std::shared_ptr<meteoSession::telemetryDataClass> loadedTelemetryElement(const std::string& name) const;
    // Releases the callback, sets the final state and wakes the waiters.
    void finish(element_t& element, int32_t state);

    kvApp::taskControl& tasks_;
    const kvUtils::proxySettingsProvider_t proxy_;
    const uint32_t waitLimitMs_;
    const int32_t maxLoaders_ = defaultMaxLoaders;
    std::atomic<int32_t> runningLoaders_{0};
    std::atomic<bool> stopping_{false};

    mutable std::shared_mutex lock_;   // guards elements_
    std::vector<elementPtr> elements_; // in request order; never shrinks

    std::mutex conditionMutex_;
    std::condition_variable condition_;

    mutable std::shared_mutex namedLock_; // guards namedValues_ and sharedMaps_
    std::unordered_map<std::string, std::shared_ptr<void>> namedValues_;
    std::unordered_map<std::string, std::shared_ptr<const sharedMap_t>> sharedMaps_;

    mutable std::mutex archiveMutex_; // guards archive_ and derivedTables_
    std::weak_ptr<archivedTelemetrySource> archive_;
    std::weak_ptr<derivedTableSource> derivedTables_;

    std::mutex loadersMutex_; // guards loaders_ and the stop decision of runLoader
    std::list<loaderSlot> loaders_;
};

} // namespace cache
