#include "hardware/simulating/simulators/simulatorBase.h"

#include "application/taskControl.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwComponents/hwComponentBase.h"
#include "hardware/simulating/componentInterface.h"
#include "platform/platformInfo.h"
#include "utilities/numberText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace simulator {

namespace {

constexpr uint32_t longestPauseMs = 200;
constexpr uint32_t idlePauseMs = 100;

} // namespace

simulatorBase::simulatorBase(std::weak_ptr<hardware::zmBaseStationHardware> hardware,
                             kvApp::taskControl* tasks)
    : hardware_(std::move(hardware)), tasks_(tasks) {}

simulatorBase::~simulatorBase() {
    joinThread();
}

std::shared_ptr<simulatorBase> simulatorBase::share(std::unique_ptr<simulatorBase> created) {
    return std::shared_ptr<simulatorBase>(created.release(), &simulatorBase::release);
}

void simulatorBase::release(simulatorBase* simulator) {
    if (simulator->thread_.get_id() != std::this_thread::get_id()) {
        delete simulator;
        return;
    }
    // Still inside a call on this object: the loop ends at its next check.
    simulator->orphaned_ = true;
    simulator->requestStop();
    simulator->thread_.detach();
}

void simulatorBase::startThread(const char* taskName, const char* ownerClass) {
    thread_ = std::thread([this, taskName, ownerClass] {
        workerProc(taskName, ownerClass);
        if (orphaned_)
            delete this;
    });
}

void simulatorBase::requestStop() {
    {
        std::lock_guard lock(wakeMutex_);
        stop_.store(true);
    }
    wake_.notify_all();
}

void simulatorBase::joinThread() {
    requestStop();
    if (thread_.joinable())
        thread_.join();
}

void simulatorBase::workerProc(const char* taskName, const char* ownerClass) {
    if (!tasks_)
        return;
    auto task = tasks_->createTask(dt::trString(taskName, ownerClass));
    if (!task || !task->waitRun([this] { return stop_.load(); }))
        return;
    loadFile();
    while (!stop_.load() && !tasks_->isShuttingDown()) {
        uint32_t pause = idlePauseMs;
        if (getState() == simulatorPlaying) {
            task->heartbeat(kvApp::taskElement::working, 100);
            pause = std::min(playDueRecords(), longestPauseMs);
            if (pause == 0)
                continue;
        }
        std::unique_lock lock(wakeMutex_);
        task->heartbeat(kvApp::taskElement::idle, pause + 100);
        wake_.wait_for(lock, std::chrono::milliseconds(pause), [this] { return stop_.load(); });
        task->heartbeat(kvApp::taskElement::working, 100);
    }
}

void simulatorBase::setState(int state) {
    std::unique_lock lock(stateLock_);
    state_ = state;
}

int simulatorBase::getState() const {
    std::shared_lock lock(stateLock_);
    return state_;
}

uint32_t simulatorBase::getDuration() const {
    return duration_.load();
}

uint32_t simulatorBase::getCurrentTime() const {
    return currentTime_.load();
}

void simulatorBase::time(uint32_t) {}

double simulatorBase::getSpeed() const {
    return speed_.load();
}

void simulatorBase::setSpeed(double factor) {
    if (std::isfinite(factor) && factor > 0.0)
        speed_.store(factor);
}

float simulatorBase::getMaxSpeed() const {
    return maxSpeed;
}

float simulatorBase::getMinSpeed() const {
    return minSpeed;
}

void simulatorBase::stop() {
    if (auto set = hardware_.lock())
        set->setSimulator(nullptr);
}

void simulatorBase::getLoadStatus(uint32_t& progressBits, uint32_t& errorCode) const {
    progressBits = progressBits_.load();
    errorCode = errorCode_.load();
}

void simulatorBase::fail(uint32_t error, uint64_t byte) {
    errorByte_.store(byte);
    errorCode_.store(error);
    setState(simulatorFailed);
}

dt::trString simulatorBase::errorTemplate(uint32_t code) {
    const char* text = nullptr;
    switch (code) {
    case simulatorErrorNone:
        return {};
    case simulatorErrorOpen:
        text = "the file cannot be opened";
        break;
    case simulatorErrorShort:
        text = "the file is shorter than 1024 bytes";
        break;
    case simulatorErrorChain:
        text = "the record chain ends before the end of the file at byte %1";
        break;
    case simulatorErrorAbandoned:
        text = "loading was abandoned because the replay was closed";
        break;
    case simulatorErrorInflate:
        text = "the body of the record at byte %1 does not inflate";
        break;
    case simulatorErrorInflateInit:
        text = "the inflate stream for the record at byte %1 could not be initialised";
        break;
    case simulatorErrorRead:
        text = "the record at byte %1 could not be read";
        break;
    default:
        text = "an unknown fault";
        break;
    }
    return dt::trString(text, "simulator::simulatorBase");
}

std::string simulatorBase::errorText(uint32_t code, uint64_t byte) {
    std::string text = errorTemplate(code).text;
    if (const size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, byte == noErrorByte ? std::string("?") : kvUtils::integerText(byte));
    return text;
}

std::string simulatorBase::getErrorText() const {
    return errorText(errorCode_.load(), errorByte_.load());
}

uint32_t simulatorBase::floatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint32_t simulatorBase::openRecording(kvUtils::blockFileReader& reader, const std::string& path) {
    reader.close();
    reader.open(path, std::ios::binary);
    if (!reader.isOpen())
        return simulatorErrorOpen;
    return reader.fileSize() < minFileSize ? simulatorErrorShort : simulatorErrorNone;
}

void simulatorBase::startLoad() {
    duration_.store(0);
    currentTime_.store(0);
    playedTick_.store(0);
    speed_.store(1.0);
    setProgress(0.0f);
    errorCode_.store(simulatorErrorNone);
    errorByte_.store(noErrorByte);
    setComponentTable({});
    setState(simulatorLoading);
}

void simulatorBase::finishLoad(std::vector<componentEntry_t> table,
                               std::unique_lock<std::shared_mutex>& lock) {
    setComponentTable(std::move(table));
    setProgress(1.0f);
    lock.unlock();
    // The state leaves "loading" once the linking is decided: a replay whose
    // partners are all there never shows "not linked" on its way to playing.
    const bool linked = linkComponents();
    if (getState() == simulatorLoading)
        setState(linked ? simulatorPlaying : simulatorNotLinked);
}

void simulatorBase::setComponentTable(std::vector<componentEntry_t> table) {
    std::unique_lock lock(tableLock_);
    table_ = std::move(table);
}

bool simulatorBase::getComponents(std::vector<componentEntry_t>& out) const {
    if (getState() == simulatorLoading)
        return false;
    std::shared_lock lock(tableLock_);
    out = table_;
    return true;
}

bool simulatorBase::linkComponents() {
    std::unique_lock targetLock(targetLock_);
    std::shared_lock tableLock(tableLock_);
    targets_.assign(table_.size(), {});
    std::vector<std::shared_ptr<componentInterface>> hooks;
    if (auto set = hardware_.lock())
        for (auto& component : set->liveComponents())
            if (auto* hook = dynamic_cast<componentInterface*>(component.get()))
                hooks.emplace_back(component, hook);
    std::vector<bool> taken(hooks.size(), false);
    bool allLinked = true;
    for (size_t i = 0; i < table_.size(); ++i) {
        const componentEntry_t& entry = table_[i];
        const auto pick = [&](bool byId) {
            for (size_t h = 0; h < hooks.size(); ++h)
                if (!taken[h] && hooks[h]->getComponentType() == entry.type &&
                    (!byId || hooks[h]->getComponentId() == entry.id)) {
                    taken[h] = true;
                    targets_[i] = hooks[h];
                    return true;
                }
            return false;
        };
        if (!pick(true) && !pick(false))
            allLinked = false;
    }
    tableLock.unlock();
    targetLock.unlock();
    if (allLinked && getState() == simulatorNotLinked)
        setState(simulatorPlaying);
    return allLinked;
}

void simulatorBase::markPlayed(uint32_t timeMs) {
    currentTime_.store(timeMs);
    playedTick_.store(platform::tickCountMs());
}

double simulatorBase::playbackSeconds() const {
    const uint64_t tick = playedTick_.load();
    const double played = double(currentTime_.load()) / 1000.0;
    if (tick == 0)
        return played;
    const uint64_t now = platform::tickCountMs();
    return played + speed_.load() * double(now > tick ? now - tick : 0) / 1000.0;
}

std::shared_ptr<componentInterface> simulatorBase::target(size_t entry) const {
    std::shared_lock lock(targetLock_);
    return entry < targets_.size() ? targets_[entry].lock() : nullptr;
}

void simulatorBase::dispatch(size_t entry, uint32_t kind, const void* data, size_t size) {
    if (auto t = target(entry))
        t->simulateMessage(kind, data, size);
}

void simulatorBase::dispatchSnapshot(size_t entry, uint32_t kind, const void* data, size_t size) {
    if (auto t = target(entry))
        t->simulateSnapshot(kind, data, size);
}

} // namespace simulator
