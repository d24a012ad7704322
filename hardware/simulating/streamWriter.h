#pragma once
// The hardware log writer of one hardware set. Producers on any thread queue
// records; the writer's own thread compresses and writes them into the set's
// current log file, after the run id record and, for each component, its
// component record before its first data record.
//
// A file is kept across reopenings (logging switched off and on, a failed
// write): the writer appends to the records already there and numbers the
// components it registers anew after the ones the file holds, so a reader's
// table of components still matches every data record.
#include "hardware/simulating/hwLogRecord.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvApp {
class taskControl;
}
namespace kvOptions {
class optionsInterface;
}

namespace simulator {

class componentInterface;

class streamWriter {
public:
    // While no file can be opened the queue keeps at most this much; further
    // data records are dropped and counted.
    static constexpr uint64_t queueLimitBytes = 64ull << 20;
    // The least time between two writing passes while records keep coming.
    static constexpr uint32_t passPauseMs = 100;

    struct piece_t {
        const void* data = nullptr;
        size_t length = 0;
    };

    // tasks: where the worker registers (must outlive the writer); options:
    // the hardware set's, read for "logging.autoremove" at the end (may be empty).
    streamWriter(kvApp::taskControl* tasks, std::shared_ptr<kvOptions::optionsInterface> options,
                 std::string runId);
    // Stops the worker, then keeps or removes the current file: removed when
    // "logging.autoremove" is on and no sonde was launched, and also, whatever
    // the decision, when it holds no data record (only the writer's run id).
    ~streamWriter();
    streamWriter(const streamWriter&) = delete;
    streamWriter& operator=(const streamWriter&) = delete;

    void setFileName(const std::string& path);
    std::string getFileName() const;
    void setCompress(bool on) { compress_.store(on); }
    bool getCompress() const { return compress_.load(); }
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_.load(); }
    // True protects the current and every later file from automatic removal.
    void keepLog(bool keep);
    bool isKept() const { return keep_.load(); }
    // True (and last updated) when a file was opened since the caller's copy.
    bool fileChanged(int& last) const;

    // The component's index in the current file, queueing its component
    // record when it is new there; 0xFFFFFF for null. Ignores the enable switch.
    uint32_t registerComponent(const componentInterface* component);
    // Nothing while disabled.
    void writeData(const componentInterface* component, uint32_t kind, const void* bytes, size_t length);
    // One data record from the pieces in order; nothing for an empty list or while disabled.
    void writeRecord(const componentInterface* component, uint32_t kind, const std::vector<piece_t>& pieces);
    // Stamps the record with the tick count and queues it at the back or the front.
    void pushRecord(std::unique_ptr<hwLogRecord> record, bool back);

    // Diagnostics.
    size_t queuedRecords() const;
    uint64_t droppedRecords() const { return droppedRecords_.load(); }
    bool hasOpenFile() const { return fileOpen_.load(); }
    // Nothing queued, and what was taken from the queue is written and flushed.
    bool isDrained() const;

private:
    struct componentEntry_t {
        std::string id;
        std::string type;
        dt::trString description; // always empty here
    };
    struct queued_t {
        std::unique_ptr<hwLogRecord> record;
        // The component table a data record's index belongs to; the worker drops
        // records whose table has been emptied since.
        uint64_t generation = 0;
        bool data = false; // a data record of a component: may be dropped when the queue is full
    };

    uint32_t registerAt(const componentInterface* component, uint64_t& generation);
    void pushAt(std::unique_ptr<hwLogRecord> record, bool back, uint64_t generation, bool data);
    void dropped(uint64_t bytes);
    // A record queued is not urgent: it waits out the pause between passes.
    void wakeWorker(bool urgent = true);
    void workerProc();
    bool openFile();
    void writeQueued();
    // Moves everything queued into batch (empty before); false when nothing was.
    bool takeQueued(std::deque<queued_t>& batch);
    void clearQueue();
    void closeFile();
    uint64_t currentGeneration() const;

    std::atomic<bool> keep_{false};
    mutable std::shared_mutex componentsLock_; // guards the three below
    std::vector<componentEntry_t> components_;
    uint32_t componentBase_ = 0; // components the open file already held
    uint64_t generation_ = 0;
    mutable std::mutex queueMutex_; // guards the three below
    std::deque<queued_t> queue_;
    uint64_t queuedBytes_ = 0;
    bool writing_ = false; // records taken, not yet flushed
    mutable std::mutex fileNameMutex_;
    std::string fileName_;
    const std::string runId_;
    kvApp::taskControl* const tasks_;
    const std::shared_ptr<kvOptions::optionsInterface> options_;
    std::atomic<bool> stop_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool wakePending_ = false; // guarded by wakeMutex_, as the two below
    bool urgentWake_ = false;
    bool pausing_ = false; // the worker waits between two passes
    // The worker's alone while it runs, the destructor's after; the buffer outlives the stream.
    std::vector<char> fileBuffer_;
    std::unique_ptr<std::ofstream> file_;
    std::string lastFailedOpen_;
    // The open file holds a data record (written now or found there at the opening).
    bool holdsData_ = false;
    uint64_t filePosition_ = 0; // where the next record goes
    std::atomic<bool> compress_{false};
    std::atomic<bool> enabled_{false};
    std::atomic<bool> fileNameChanged_{false};
    std::atomic<int> fileCounter_{2};
    std::atomic<uint64_t> droppedRecords_{0};
    std::atomic<uint64_t> droppedBytes_{0};
    std::atomic<bool> dropReported_{false};
    std::atomic<bool> fileOpen_{false};

    std::thread thread_;
};

} // namespace simulator
