/*
 * Writes component messages to a hardware log without making the producers wait for the disk.
 * Producers register their component, build a record and queue it; one worker thread opens the
 * file, takes the whole queue at a time and appends it. Data records name their component by an
 * index into a table that belongs to the open file, and a generation number ties each queued
 * record to the table it was numbered from. Emptying the table raises the generation, which makes
 * the worker skip older records. The queue, the table, the wake flags and the file name each have
 * a mutex of their own.
 */
#include "hardware/simulating/streamWriter.h"

#include "application/taskControl.h"
#include "logControl/dsiRegistry.h"
#include "logControl/processLogger.h"
#include "hardware/simulating/componentInterface.h"
#include "options/kvOptionsHolder.h"
#include "platform/ownFiles.h"
#include "platform/platformInfo.h"
#include "utilities/pathUtils.h"
#include "utilities/translationMarks.h"

#include <chrono>
#include <filesystem>
#include <system_error>

KV_LOG_GROUP("hwLogWr", "Hardware log writer", 4);

namespace simulator {

namespace {

constexpr const char* taskName = KV_TRANSLATE_NOOP("simulator::streamWriter", "Hardware log writer");
constexpr size_t fileBufferBytes = 256 * 1024;
constexpr const char* ownerClass = "simulator::streamWriter";

// Diagnostic values of the worker.
enum diagSlot : uint8_t {
    diagFileOpen = 0,
    diagFileCounter = 1,
    diagFailedRaw = 2,
    diagFailedStored = 3,
    diagDroppedRecords = 4,
    diagDroppedBytes = 5,
};

// validEnd is the offset just after the last complete record, and 0 when not even the first header
// fits the chain.
struct chainScan_t {
    uint64_t validEnd = 0;
    uint32_t componentRecords = 0;
};

// How far an existing log is a complete chain of records, and how many
// component records that part holds.
chainScan_t scanChain(const std::string& path, uint64_t fileSize) {
    chainScan_t scan;
    std::ifstream in(path, std::ios::binary);
    hwLogRecordHeader header;
    while (in && scan.validEnd < fileSize) {
        in.seekg(static_cast<std::streamoff>(scan.validEnd));
        if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
            !hwLogRecord::isChainHeader(header, scan.validEnd, fileSize))
            break;
        if (header.type == hwLogComponentRecord)
            ++scan.componentRecords;
        scan.validEnd += hwLogHeaderSize + uint64_t(header.storedLength);
    }
    return scan;
}

} // namespace

// The thread starts in the body, once the members set above are ready for it.
streamWriter::streamWriter(kvApp::taskControl* tasks, std::shared_ptr<kvOptions::optionsInterface> options,
                           std::string runId)
    : runId_(std::move(runId)), tasks_(tasks), options_(std::move(options)) {
    thread_ = std::thread([this] { workerProc(); });
}

// Records still queued at the stop are discarded, so a caller that needs them on disk waits for
// isDrained first. After the join no other thread uses the file, and it can be closed and removed
// here.
streamWriter::~streamWriter() {
    stop_.store(true);
    wakeWorker();
    if (thread_.joinable())
        thread_.join();

    bool remove = false;
    if (!keep_.load() && options_)
        remove = options_->getBool("logging.autoremove", false);
    const std::string name = getFileName();
    std::error_code ec;
    if (file_) {
        // A log without data holds only our run id: it goes whatever the decision.
        const bool empty = file_->is_open() && !holdsData_;
        // Closed before the removal, since Windows does not by default delete a file that is still
        // open.
        file_.reset();
        if (!name.empty() && (empty || remove))
            std::filesystem::remove(name, ec);
    }
    clearQueue();
}

void streamWriter::setFileName(const std::string& path) {
    {
        std::lock_guard lock(fileNameMutex_);
        if (path == fileName_)
            return;
        fileName_ = path;
    }
    // Set after the name is stored: the worker clears the flag before it reads the name, so a
    // change in between raises the flag again and is not lost.
    fileNameChanged_.store(true);
    wakeWorker();
}

std::string streamWriter::getFileName() const {
    std::lock_guard lock(fileNameMutex_);
    return fileName_;
}

void streamWriter::setEnabled(bool on) {
    if (enabled_.exchange(on) != on)
        wakeWorker();
}

// A decision to keep holds for good; passing false changes nothing.
void streamWriter::keepLog(bool keep) {
    if (keep)
        keep_.store(true);
}

// The caller holds the last counter it saw, so several observers can each notice the same new
// file.
bool streamWriter::fileChanged(int& last) const {
    const int counter = fileCounter_.load();
    if (counter == last)
        return false;
    last = counter;
    return true;
}

uint32_t streamWriter::registerComponent(const componentInterface* component) {
    uint64_t generation = 0;
    return registerAt(component, generation);
}

// Returns the component's index together with the generation it belongs to, both read under one
// lock so that they describe the same table. Components are matched by type and id, not by
// address. An index is the base plus the place in the table: with 3 component records already in
// the file, the second new component gets 4.
uint32_t streamWriter::registerAt(const componentInterface* component, uint64_t& generation) {
    if (!component) {
        generation = currentGeneration();
        return runIdComponentIndex;
    }
    const std::string& type = component->getComponentType();
    const std::string& id = component->getComponentId();
    const auto find = [&]() -> int64_t {
        for (size_t i = 0; i < components_.size(); ++i)
            if (components_[i].type == type && components_[i].id == id)
                return static_cast<int64_t>(i);
        return -1;
    };
    {
        std::shared_lock lock(componentsLock_);
        generation = generation_;
        if (const int64_t found = find(); found >= 0)
            return componentBase_ + static_cast<uint32_t>(found);
    }
    uint32_t index = 0;
    {
        std::unique_lock lock(componentsLock_);
        generation = generation_;
        // Searched again, because another thread may have added the component between the two
        // locks.
        if (const int64_t found = find(); found >= 0)
            return componentBase_ + static_cast<uint32_t>(found);
        components_.push_back({id, type, {}});
        index = componentBase_ + static_cast<uint32_t>(components_.size() - 1);
    }
    pushAt(std::make_unique<hwLogRecord>(this, type, id, component->getSimulatorInterfaceName(),
                                         static_cast<int32_t>(index)),
           true, generation, false);
    return index;
}

void streamWriter::writeData(const componentInterface* component, uint32_t kind, const void* bytes,
                             size_t length) {
    // Tested before registering, so a component is not declared by a write while logging is off.
    if (!enabled_.load())
        return;
    uint64_t generation = 0;
    const uint32_t index = registerAt(component, generation);
    pushAt(std::make_unique<hwLogRecord>(this, index, kind, bytes, length), true, generation, true);
}

void streamWriter::writeRecord(const componentInterface* component, uint32_t kind,
                               const std::vector<piece_t>& pieces) {
    if (!enabled_.load() || pieces.empty())
        return;
    uint64_t generation = 0;
    const uint32_t index = registerAt(component, generation);
    // The first piece creates the record and the others are appended, so the pieces reach the log
    // as one body under one header.
    auto record =
        std::make_unique<hwLogRecord>(this, index, kind, pieces.front().data, pieces.front().length);
    for (size_t i = 1; i < pieces.size(); ++i)
        if (pieces[i].data)
            record->append(pieces[i].data, pieces[i].length);
    pushAt(std::move(record), true, generation, true);
}

// The record gets the present generation, so a component index inside it must come from the
// present table.
void streamWriter::pushRecord(std::unique_ptr<hwLogRecord> record, bool back) {
    if (!record)
        return;
    const bool data = record->getType() == hwLogDataRecord;
    pushAt(std::move(record), back, currentGeneration(), data);
}

void streamWriter::pushAt(std::unique_ptr<hwLogRecord> record, bool back, uint64_t generation, bool data) {
    // Taken now, because the record may have moved into the queue by the time the figure is needed
    // again.
    const uint64_t bytes = record->memorySize();
    bool queued = false;
    if (record->size() <= hwLogMaxRawLength) {
        std::lock_guard lock(queueMutex_);
        // Component and run id records are never dropped: the data records
        // after them are numbered by their order.
        if (!data || queuedBytes_ + bytes <= queueLimitBytes) {
            // Stamped under the queue's lock, so records added at the back stand in order of time.
            record->setTime(platform::tickCountMs());
            queuedBytes_ += bytes;
            queued_t entry{std::move(record), generation, data};
            if (back)
                queue_.push_back(std::move(entry));
            else
                queue_.push_front(std::move(entry));
            queued = true;
        }
    }
    // The queue's lock is released by now, so the woken worker does not run straight into it.
    if (queued)
        wakeWorker(false);
    else
        dropped(bytes);
}

void streamWriter::dropped(uint64_t bytes) {
    droppedRecords_.fetch_add(1);
    droppedBytes_.fetch_add(bytes);
    // Only the first drop is logged; the flag is cleared once a pass has flushed the file, so a
    // long overflow does not flood the log.
    if (!dropReported_.exchange(true))
        KVLOGO_W << "Hardware log queue full or record too long, records dropped (file " << getFileName()
                 << ")";
}

// During the pause between passes a wake that is not urgent only sets the pending flag. The flag
// outlives the pause, so the wait at the head of the worker's loop returns at once and the record
// is not forgotten.
void streamWriter::wakeWorker(bool urgent) {
    bool notify = true;
    {
        std::lock_guard lock(wakeMutex_);
        wakePending_ = true;
        urgentWake_ = urgentWake_ || urgent;
        notify = urgent || !pausing_;
    }
    if (notify)
        wake_.notify_all();
}

size_t streamWriter::queuedRecords() const {
    std::lock_guard lock(queueMutex_);
    return queue_.size();
}

// An empty queue alone is not enough, as the worker may still be writing the batch it took. The
// writing flag is raised under the same lock as the swap, so there is no moment at which taken
// records go unseen.
bool streamWriter::isDrained() const {
    std::lock_guard lock(queueMutex_);
    return queue_.empty() && !writing_;
}

uint64_t streamWriter::currentGeneration() const {
    std::shared_lock lock(componentsLock_);
    return generation_;
}

bool streamWriter::takeQueued(std::deque<queued_t>& batch) {
    std::lock_guard lock(queueMutex_);
    if (queue_.empty())
        return false;
    // The batch must be empty on entry, or its old records would land back in the queue.
    batch.swap(queue_);
    // Producers get the full limit back as soon as the batch is taken, not when it is written.
    queuedBytes_ = 0;
    writing_ = true;
    return true;
}

void streamWriter::clearQueue() {
    std::lock_guard lock(queueMutex_);
    queue_.clear();
    queuedBytes_ = 0;
}

void streamWriter::closeFile() {
    file_.reset();
    fileOpen_.store(false);
    std::unique_lock lock(componentsLock_);
    components_.clear();
    componentBase_ = 0;
    // Records numbered from the emptied table no longer match and are skipped; components are
    // declared again at their next write.
    ++generation_;
}

// Opens the named log for appending, or answers false and leaves no file open. The worker tries
// again on a later pass, so a failure is logged only once in a row for the same name. On success
// the position, the component base and the data flag match what the file already holds.
bool streamWriter::openFile() {
    const std::string name = getFileName();
    if (name.empty())
        return false;
    const auto fail = [&](const char* why) {
        if (lastFailedOpen_ != name)
            KVLOGO_E << "Hardware log " << name << " not opened: " << why;
        lastFailedOpen_ = name;
        file_.reset();
        return false;
    };
    // Missing folders are made: the default name lies in a folder of its own.
    if (!kvUtils::createDirectories(name))
        return fail("its folder cannot be created");
    // What the file already holds stays: a reopened log continues its chain.
    chainScan_t scan;
    const int64_t size = kvUtils::fileSize(name);
    if (size > 0) {
        scan = scanChain(name, static_cast<uint64_t>(size));
        // Without one valid record the file is taken for something else and is left untouched.
        if (scan.validEnd == 0)
            return fail("the file exists and is not a hardware log");
        // A log of 1000 bytes whose last complete record ends at 940 is cut to 940, so the next
        // record joins the chain.
        if (scan.validEnd < static_cast<uint64_t>(size)) {
            std::error_code ec;
            std::filesystem::resize_file(name, scan.validEnd, ec);
            if (ec)
                return fail("its cut-off last record cannot be removed");
        }
    }
    // A large buffer: records go out in few writes, flushed after each pass.
    file_ = std::make_unique<std::ofstream>();
    fileBuffer_.resize(fileBufferBytes);
    // The buffer is set before the file is opened, as libstdc++ ignores it afterwards, and it must
    // live as long as the stream uses it.
    file_->rdbuf()->pubsetbuf(fileBuffer_.data(), static_cast<std::streamsize>(fileBuffer_.size()));
    file_->open(name, std::ios::binary | std::ios::out | std::ios::app);
    platform::keepFromChildren(*file_->rdbuf());
    if (!file_->is_open() || !*file_)
        return fail("it cannot be opened for writing");
    // In append mode the position is the end only once it is asked for there;
    // from here on the writer counts it.
    file_->seekp(0, std::ios::end);
    const auto end = file_->tellp();
    if (end < 0)
        return fail("its length cannot be read");
    filePosition_ = static_cast<uint64_t>(end);
    fileOpen_.store(true);
    lastFailedOpen_.clear();
    // Earlier records count as data, so a reopened log is not removed as empty.
    holdsData_ = scan.validEnd > 0;
    std::unique_lock lock(componentsLock_);
    if (scan.componentRecords > 0 && !components_.empty()) {
        // Registered while no file was open, numbered as for an empty file:
        // those records are dropped, and their components declared again.
        components_.clear();
        ++generation_;
    }
    // New indexes continue after the component records in the file: with 4 of them, the next
    // component gets 4.
    componentBase_ = scan.componentRecords;
    return true;
}

void streamWriter::workerProc() {
    if (!tasks_)
        return;
    auto task = tasks_->createTask(dt::trString(taskName, ownerClass));
    if (!task)
        return;
    // A query is only answered; a real stop request also wakes the worker, so that it looks at the
    // shutdown state soon.
    task->setStopCallback([this](bool query, bool, dt::trString*) {
        if (!query)
            wakeWorker();
        return true;
    });
    if (!task->waitRun([this] { return stop_.load(); }))
        return;
    dsiObject_t* diag = dsiCreateObject(taskName);
    while (!stop_.load() && !tasks_->isShuttingDown()) {
        {
            std::unique_lock lock(wakeMutex_);
            task->heartbeat(kvApp::taskElement::idle, 1100);
            // The time limit also brings the worker round to retry a file that did not open.
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return wakePending_ || stop_.load(); });
            wakePending_ = false;
            task->heartbeat(kvApp::taskElement::working, 100);
        }
        dsiSetObjectValue(diag, diagDroppedRecords, droppedRecords_.load());
        dsiSetObjectValue(diag, diagDroppedBytes, droppedBytes_.load());
        if (stop_.load())
            break;
        // A new name or logging switched off ends the file; a new name opens at once.
        if ((fileNameChanged_.exchange(false) || !enabled_.load()) && file_) {
            // A record queued between these two calls still carries the old generation, so it is
            // skipped and does not reach the next file.
            clearQueue();
            closeFile();
            dsiSetObjectValue(diag, diagFileOpen, 0);
        }
        if (!enabled_.load())
            continue;
        if (!file_) {
            if (!openFile())
                continue;
            dsiSetObjectValue(diag, diagFileCounter, static_cast<uint64_t>(fileCounter_.fetch_add(1) + 1));
            // In front of what waited for the file, so every log begins with it.
            pushAt(std::make_unique<hwLogRecord>(hwLogRecord::runIdRecord(this, runId_)), false,
                   currentGeneration(), false);
        }
        dsiSetObjectValue(diag, diagFileOpen, 1);
        task->heartbeat(kvApp::taskElement::working, 500);
        // Everything queued is taken at once: producers meet the queue's mutex once a pass.
        std::deque<queued_t> batch;
        bool failed = false;
        // Goes on until the queue is found empty, so records that arrive during the writing are
        // still part of this pass.
        while (!failed && takeQueued(batch)) {
            const uint64_t generation = currentGeneration(); // only this thread changes it
            for (queued_t& entry : batch) {
                task->heartbeat(kvApp::taskElement::working, 500);
                if (entry.generation != generation)
                    continue; // its component index belongs to a table emptied since
                // The position moves only after a successful write. A failure that leaves the
                // stream good costs this one record, and the next is written at the same position.
                if (entry.record->writeTo(*file_, filePosition_)) {
                    filePosition_ += hwLogHeaderSize + uint64_t(entry.record->header().storedLength);
                    // Component and run id records do not count as data, so a log with nothing
                    // else is still removed at the end.
                    holdsData_ = holdsData_ || entry.data;
                    continue;
                }
                dsiSetObjectValue(diag, diagFailedRaw, entry.record->header().rawLength);
                dsiSetObjectValue(diag, diagFailedStored, entry.record->header().storedLength);
                if (!*file_) {
                    KVLOGO_E << "Hardware log " << getFileName() << " write failed, reopening";
                    // Raises the generation: the rest of the batch is dropped here, and what is
                    // still queued is skipped later. Reopening scans the file again and cuts off a
                    // record left half written.
                    closeFile();
                    dsiSetObjectValue(diag, diagFileOpen, 0);
                    failed = true;
                    break;
                }
            }
            batch.clear();
        }
        if (file_) {
            file_->flush();
            dropReported_.store(false);
        }
        {
            // Lowered only after the flush, so isDrained does not answer true while written
            // records still sit in the stream's buffer.
            std::lock_guard lock(queueMutex_);
            writing_ = false;
        }
        // Records carry the time they were queued, so they may wait: passes at
        // most about ten a second spare the writer a wake-up per record (each
        // value and telemetry block of a locator is one). A stop, a new file
        // or logging switched off ends the pause at once.
        std::unique_lock lock(wakeMutex_);
        pausing_ = true;
        task->heartbeat(kvApp::taskElement::idle, passPauseMs + 100);
        // An urgent wake that came during the pass has already set its flag, so the pause then
        // ends before it begins.
        wake_.wait_for(lock, std::chrono::milliseconds(passPauseMs),
                       [this] { return urgentWake_ || stop_.load(); });
        pausing_ = false;
        urgentWake_ = false;
    }
    dsiReleaseObject(diag);
}

} // namespace simulator
