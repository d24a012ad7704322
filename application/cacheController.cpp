#include "application/cacheController.h"

#include "application/taskWorkerHost.h"
#include "logControl/processLogger.h"
#include "platform/platformInfo.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>

KV_LOG_GROUP("cacctl", "Cache controller", 6);

namespace cache {

// ---------------------------------------------------------------- element_t

element_t::element_t(int32_t kind, std::string name, uint64_t parameter, std::string url, callback_t callback)
    : kind_(kind), name_(std::move(name)), parameter_(parameter), url_(std::move(url)),
      callback_(std::move(callback)) {}

bool element_t::isFinished() const {
    const int32_t s = getState();
    return s == stateLoaded || s == stateFailed;
}

std::shared_ptr<const std::vector<uint8_t>> element_t::getBytes() const {
    if (kind_ != kindFile && kind_ != kindDownload)
        return {};
    return std::static_pointer_cast<const std::vector<uint8_t>>(getData());
}

std::shared_ptr<void> element_t::getData() const {
    if (getState() != stateLoaded)
        return {};
    std::shared_lock guard(dataLock_);
    return data_;
}

bool element_t::hasCallback() const {
    std::shared_lock guard(dataLock_);
    return static_cast<bool>(callback_);
}

void element_t::setData(std::shared_ptr<void> data) {
    std::unique_lock guard(dataLock_);
    data_ = std::move(data);
}

element_t::callback_t element_t::takeCallback() {
    callback_t old;
    std::unique_lock guard(dataLock_);
    old.swap(callback_);
    return old;
}

// --------------------------------------------------------------- controller

controller::controller(kvApp::taskControl& tasks, kvUtils::proxySettingsProvider_t proxy,
                       uint32_t waitLimitMs)
    : tasks_(tasks), proxy_(std::move(proxy)), waitLimitMs_(waitLimitMs) {
    namedValues_.max_load_factor(1.0f);
}

controller::~controller() {
    {
        std::lock_guard guard(loadersMutex_);
        stopping_.store(true);
    }
    failQueued();
    // A loader may still finish the element in hand; no new loader starts now.
    for (;;) {
        std::list<loaderSlot> loaders;
        {
            std::lock_guard guard(loadersMutex_);
            loaders.swap(loaders_);
        }
        if (loaders.empty())
            break;
        for (loaderSlot& slot : loaders)
            if (slot.thread.joinable())
                slot.thread.join();
    }
}

bool controller::stopping() const {
    return stopping_.load() || tasks_.isShuttingDown();
}

elementPtr controller::requestFile(const std::string& url, const std::string& name) {
    {
        std::shared_lock guard(lock_);
        for (const elementPtr& e : elements_)
            if (e->getKind() == element_t::kindDownload && e->getParameter() == 0 && e->getName() == name)
                return e;
    }
    if (url.empty())
        return {};
    auto element = std::make_shared<element_t>(element_t::kindDownload, name, 0, url);
    appendAndRun(element);
    return element;
}

elementPtr controller::requestElement(const std::string& name, int32_t kind, uint64_t parameter, bool async,
                                      element_t::callback_t callback) {
    elementPtr element = findOrQueue(name, kind, parameter, std::move(callback));
    if (!async)
        waitFinished({element});
    return element;
}

std::unordered_map<std::string, elementPtr> controller::requestFiles(const std::vector<std::string>& names,
                                                                     int32_t kind, uint64_t parameter,
                                                                     bool async,
                                                                     const element_t::callback_t& callback) {
    std::unordered_map<std::string, elementPtr> result;
    std::vector<elementPtr> elements;
    for (const std::string& name : names) {
        elementPtr element = findOrQueue(name, kind, parameter, callback);
        if (result.emplace(name, element).second)
            elements.push_back(std::move(element));
    }
    if (!async)
        waitFinished(elements);
    return result;
}

elementPtr controller::findOrQueue(const std::string& name, int32_t kind, uint64_t parameter,
                                   element_t::callback_t callback) {
    {
        std::shared_lock guard(lock_);
        for (const elementPtr& e : elements_)
            if (e->getKind() == kind && e->getParameter() == parameter && e->getName() == name)
                return e;
    }
    auto element = std::make_shared<element_t>(kind, name, parameter, std::string(), std::move(callback));
    appendAndRun(element);
    return element;
}

void controller::appendAndRun(const elementPtr& element) {
    element->setState(element_t::stateQueued);
    {
        std::unique_lock guard(lock_);
        elements_.push_back(element);
    }
    KVLOGO_V << "Queued element: kind=" << element->getKind() << " name=" << element->getName();
    if (stopping()) {
        // No loader takes it any more; a waiter must not wait for it.
        failQueued();
        return;
    }
    runLoader();
}

void controller::notifyWaiters() {
    // Taking the mutex orders the wake-up after a waiter's check of the states.
    { std::lock_guard guard(conditionMutex_); }
    condition_.notify_all();
}

void controller::waitChange(uint32_t ms) {
    std::unique_lock guard(conditionMutex_);
    condition_.wait_for(guard, std::chrono::milliseconds(ms));
}

std::shared_ptr<void> controller::getSharedValue(const std::string& key) const {
    std::shared_lock guard(namedLock_);
    auto it = namedValues_.find(key);
    return it == namedValues_.end() ? nullptr : it->second;
}

void controller::setSharedValue(const std::string& key, std::shared_ptr<void> value) {
    std::unique_lock guard(namedLock_);
    namedValues_[key] = std::move(value);
}

std::shared_ptr<const controller::sharedMap_t> controller::getSharedMap(const std::string& key) const {
    std::shared_lock guard(namedLock_);
    auto it = sharedMaps_.find(key);
    return it == sharedMaps_.end() ? nullptr : it->second;
}

void controller::putSharedMap(const std::string& key, std::shared_ptr<const sharedMap_t> map) {
    std::unique_lock guard(namedLock_);
    sharedMaps_[key] = std::move(map);
}

void controller::setArchiveSource(std::weak_ptr<archivedTelemetrySource> source) {
    std::lock_guard guard(archiveMutex_);
    archive_ = std::move(source);
}

void controller::setDerivedTableSource(std::weak_ptr<derivedTableSource> source) {
    std::lock_guard guard(archiveMutex_);
    derivedTables_ = std::move(source);
}

size_t controller::elementCount() const {
    std::shared_lock guard(lock_);
    return elements_.size();
}

void controller::waitFinished(const std::vector<elementPtr>& elements) {
    const uint64_t start = platform::tickCountMs();
    auto allFinished = [&] {
        return std::all_of(elements.begin(), elements.end(),
                           [](const elementPtr& e) { return e->isFinished(); });
    };
    for (;;) {
        if (allFinished())
            return;
        if (stopping()) {
            // Queued elements would wait for loaders that never come; an
            // element still loading is left to its loader.
            failQueued();
            return;
        }
        const uint64_t elapsed = platform::tickCountMs() - start;
        if (elapsed >= waitLimitMs_) {
            KVLOGO_W << "Gave up waiting for cache elements after " << elapsed << " ms";
            return;
        }
        waitChange(static_cast<uint32_t>(std::min<uint64_t>(30, waitLimitMs_ - elapsed)));
    }
}

void controller::failQueued() {
    std::vector<elementPtr> failed;
    {
        std::unique_lock guard(lock_);
        for (const elementPtr& e : elements_) {
            if (e->getState() == element_t::stateQueued) {
                e->setState(element_t::stateLoading);
                failed.push_back(e);
            }
        }
    }
    for (const elementPtr& e : failed) {
        KVLOGO_W << "Shutting down, queued element failed: " << e->getName();
        finish(*e, element_t::stateFailed);
    }
    notifyWaiters();
}

void controller::runLoader() {
    std::lock_guard guard(loadersMutex_);
    if (stopping_.load())
        return;
    for (auto it = loaders_.begin(); it != loaders_.end();) {
        if (it->done.load()) {
            it->thread.join();
            it = loaders_.erase(it);
        } else {
            ++it;
        }
    }
    int32_t running = runningLoaders_.load();
    do {
        if (running >= maxLoaders_)
            return;
    } while (!runningLoaders_.compare_exchange_weak(running, running + 1));
    loaderSlot& slot = loaders_.emplace_back();
    try {
        slot.thread = std::thread(&controller::loaderThread, this, &slot);
    } catch (const std::exception& e) {
        loaders_.pop_back();
        runningLoaders_.fetch_sub(1);
        KVLOGO_E << "Cannot start a cache loader: " << e.what();
    }
}

void controller::loaderThread(loaderSlot* slot) {
    KVLOGO_V << "Loader started, running = " << runningLoaders_.load();
    loaderProc();
    const int32_t remain = runningLoaders_.fetch_sub(1) - 1;
    KVLOGO_V << "Loader stopped, remain = " << remain;
    // A request queued after this loader found the queue empty, while every
    // loader slot was still taken, started no loader: take it up now.
    if (hasQueued() && !stopping())
        runLoader();
    slot->done.store(true);
}

void controller::loaderProc() {
    std::shared_ptr<kvApp::taskElement> task = tasks_.createTask(KV_TR("cache::controller", "Cache loader"));
    if (task && task->waitRun()) {
        while (!stopping()) {
            task->heartbeat(1, 500);
            elementPtr element = takeQueued();
            if (!element)
                break;
            KVLOGO_V << "Peeked element for loading: " << element->getName();
            load(*task, element);
        }
    }
    // Nobody else would take what is left once the shut-down began.
    if (stopping())
        failQueued();
}

elementPtr controller::takeQueued() {
    std::unique_lock guard(lock_);
    for (const elementPtr& e : elements_) {
        if (e->getState() == element_t::stateQueued) {
            e->setState(element_t::stateLoading);
            return e;
        }
    }
    return {};
}

bool controller::hasQueued() const {
    std::shared_lock guard(lock_);
    return std::any_of(elements_.begin(), elements_.end(),
                       [](const elementPtr& e) { return e->getState() == element_t::stateQueued; });
}

void controller::load(kvApp::taskElement& task, const elementPtr& element) {
    try {
        switch (element->getKind()) {
        case element_t::kindDownload:
            loadDownload(task, *element);
            break;
        case element_t::kindFile:
            loadFile(*element);
            break;
        case element_t::kindDerivedTable:
        case element_t::kindTelemetry:
        case element_t::kindTelemetryCallback:
            loadArchived(task, element);
            break;
        default:
            KVLOGO_E << "Unknown cache element kind " << element->getKind() << ": " << element->getName();
            finish(*element, element_t::stateFailed);
            break;
        }
    } catch (const std::exception& e) {
        KVLOGO_E << "Loading failed: " << element->getName() << ": " << e.what();
        finish(*element, element_t::stateFailed);
    } catch (...) {
        KVLOGO_E << "Loading failed: " << element->getName();
        finish(*element, element_t::stateFailed);
    }
}

void controller::loadDownload(kvApp::taskElement& task, element_t& element) {
    auto downloader = std::make_unique<kvUtils::libcurlDownloader>(
        proxy_, 1, std::make_shared<kvApp::taskWorkerHost>(tasks_));
    auto request = std::make_shared<kvUtils::libcurlDownload>(element.getUrl());
    downloader->addDownload(request);
    // The downloader lets go of the request once the transfer ended; at
    // shut-down it may keep it queued, so stop looking then.
    while (request.use_count() > 1 && !stopping())
        task.sleep(50, 500);

    if (request->state() == kvUtils::libcurlDownload::done) {
        auto bytes = std::make_shared<std::vector<uint8_t>>(request->data());
        const size_t size = bytes->size();
        element.setData(std::move(bytes));
        finish(element, element_t::stateLoaded);
        KVLOGO_V << "Peeked element URL success: " << element.getName() << " URL=" << element.getUrl()
                 << " DSize = " << size;
    } else {
        finish(element, element_t::stateFailed);
        KVLOGO_V << "Peeked element URL error: " << element.getName() << " URL=" << element.getUrl();
    }
    request.reset();
    // Waits for its worker, whose transfer has its own time-out.
    downloader.reset();
}

void controller::loadFile(element_t& element) {
    const std::string& name = element.getName();
    KVLOGO_V << "Binary caching, file opening: " << name;
    std::error_code ec;
    std::ifstream file;
    // A directory would open here, with a meaningless size.
    if (!std::filesystem::is_directory(name, ec))
        file.open(name, std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
        finish(element, element_t::stateFailed);
        KVLOGO_E << "File open filed: " << name;
        return;
    }
    const std::streamoff size = file.tellg();
    bool complete = false;
    std::shared_ptr<std::vector<uint8_t>> bytes;
    if (size >= 0 && file.seekg(0, std::ios::beg)) {
        bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size), 0);
        if (size == 0) {
            complete = true;
        } else {
            file.read(reinterpret_cast<char*>(bytes->data()), size);
            complete = file.gcount() == size;
        }
    }
    if (complete) {
        element.setData(std::move(bytes));
        finish(element, element_t::stateLoaded);
        KVLOGO_E << "File opened, readed: " << name;
    } else {
        finish(element, element_t::stateFailed);
        KVLOGO_E << "File read filed: " << name;
    }
}

std::shared_ptr<meteoSession::telemetryDataClass>
controller::loadedTelemetryElement(const std::string& name) const {
    std::shared_lock guard(lock_);
    for (const elementPtr& e : elements_)
        if (e->getKind() == element_t::kindTelemetry && e->getName() == name &&
            e->getState() == element_t::stateLoaded)
            return std::static_pointer_cast<meteoSession::telemetryDataClass>(e->getData());
    return {};
}

void controller::loadArchived(kvApp::taskElement& task, const elementPtr& entry) {
    element_t& element = *entry;
    const std::string& name = element.getName();
    const int32_t kind = element.getKind();
    std::shared_ptr<meteoSession::telemetryDataClass> telemetry;
    if (kind == element_t::kindDerivedTable || kind == element_t::kindTelemetryCallback) {
        telemetry = loadedTelemetryElement(name);
        if (telemetry)
            KVLOGO_V << "Set telemetry from exist cache element: " << name;
    }
    std::shared_ptr<archivedTelemetrySource> archive;
    std::shared_ptr<derivedTableSource> derivedTables;
    {
        std::lock_guard guard(archiveMutex_);
        archive = archive_.lock();
        derivedTables = derivedTables_.lock();
    }
    for (int attempt = 0; !telemetry && archive && attempt < 3; ++attempt) {
        telemetry = archive->loadedTelemetry(name);
        if (telemetry)
            break;
        task.heartbeat(1, 5000);
        KVLOGO_V << "Request to archive load full zoro: " << name;
        const int32_t result = archive->loadFull(name, telemetry);
        KVLOGO_V << "syncWaitLoadResult for file " << name << " = " << result;
        if (result < 3 || result == 4)
            break;
        telemetry.reset();
    }
    if (!telemetry) {
        KVLOGO_W << "No archived telemetry, element failed: kind=" << kind << " name=" << name;
        finish(element, element_t::stateFailed);
        return;
    }
    switch (kind) {
    case element_t::kindTelemetry:
        element.setData(telemetry);
        finish(element, element_t::stateLoaded);
        break;
    case element_t::kindTelemetryCallback: {
        element_t::callback_t callback = element.takeCallback();
        bool accepted = false;
        if (callback) {
            elementPtr self = entry;
            accepted = callback(self, telemetry);
        }
        callback = nullptr;
        finish(element, accepted ? element_t::stateLoaded : element_t::stateFailed);
        break;
    }
    default: {
        std::shared_ptr<void> table;
        if (derivedTables)
            table = derivedTables->buildDerivedTable(telemetry, element.getParameter());
        if (!table) {
            KVLOGO_W << "No derived station table, element failed: name=" << name;
            finish(element, element_t::stateFailed);
            break;
        }
        element.setData(std::move(table));
        finish(element, element_t::stateLoaded);
        break;
    }
    }
}

void controller::finish(element_t& element, int32_t state) {
    element_t::callback_t callback = element.takeCallback();
    callback = nullptr; // frees what it captured before anyone sees the end
    element.setState(state);
    notifyWaiters();
}

} // namespace cache
