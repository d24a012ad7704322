#include "appCore/recoverySaver.h"

#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "debugging/recovery/recoverable.h"
#include "options/kvOptionsHolder.h"
#include "platform/platformInfo.h"
#include "utilities/pathUtils.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

KV_LOG_GROUP("zmappRs", "Application recovery saver", 4);

namespace kvApp {

namespace {

void putInt32LE(uint8_t* at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

recoverySaver::recoverySaver(host_t host) : host_(std::move(host)) {}

recoverySaver::~recoverySaver() {
    if (thread_.joinable())
        thread_.join();
    if (!started_.load() || appRecoveryCtl::isCrashed())
        return;
    // The archive's runs ended with the other tasks; one that did not complete is run again by
    // the next start from these files.
    if (host_.flightUnarchived && host_.flightUnarchived()) {
        KVLOGO_W << "A finished flight's archive did not complete: recovery files kept";
        return;
    }
    deleteRecoveryFiles();
}

void recoverySaver::start() {
    if (started_.exchange(true))
        return;
    thread_ = std::thread([this] { proc(); });
}

std::string recoverySaver::makeRecoveryFilePath(int32_t index) const {
    std::string folder = host_.appDir;
    if (host_.options)
        folder = host_.options->getString("app.recovery.store.path", host_.appDir);
    return kvUtils::withTrailingBackslash(folder) + appRecoveryCtl::kRecoveryFileBase +
           std::to_string(index + 1);
}

std::vector<uint8_t> recoverySaver::makeOptionsBlock(kvOptions::kvOptionsHolder& holder) {
    std::ostringstream out(std::ios::binary);
    const char zero[4] = {};
    out.write(zero, sizeof zero);
    uint64_t bytes = 0;
    uint32_t records = 0;
    if (!holder.writeToStream(out, bytes, records))
        return {};
    const std::string text = out.str();
    std::vector<uint8_t> block(text.begin(), text.end());
    putInt32LE(block.data(), static_cast<int32_t>(records));
    return block;
}

bool recoverySaver::readOptionsBlock(kvOptions::kvOptionsHolder& holder, std::istream& in, int64_t size) {
    if (size < 4)
        return false;
    uint8_t raw[4] = {};
    if (!in.read(reinterpret_cast<char*>(raw), sizeof raw))
        return false;
    const auto count = static_cast<int32_t>(uint32_t(raw[0]) | uint32_t(raw[1]) << 8 |
                                            uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24);
    if (count < 0)
        return false;
    return holder.readFromStream(in, static_cast<uint64_t>(size - 4), static_cast<uint32_t>(count));
}

bool recoverySaver::saveOptionsRecoveryData() {
    if (!host_.options)
        return false;
    const int32_t counter = host_.options->changeCounter();
    if (counter == storedCounter_.load())
        return false;
    // Serialised here, under the holder's read lock only; the recovery object
    // just copies the finished bytes.
    const std::vector<uint8_t> block = makeOptionsBlock(*host_.options);
    if (block.empty()) {
        KVLOGO_W << "Options recovery block could not be built";
        return false;
    }
    storedCounter_.store(counter);
    if (host_.recoveryObject)
        host_.recoveryObject->saveRecoveryData(optionsBlockKey, block.data(),
                                               static_cast<int32_t>(block.size()), counter);
    return true;
}

bool recoverySaver::loadOptionsRecoveryData(std::istream& in, int64_t size) {
    if (!host_.options)
        return false;
    return readOptionsBlock(*host_.options, in, size);
}

void recoverySaver::proc() {
    if (!host_.tasks || !host_.options)
        return;
    taskControl& tasks = *host_.tasks;
    auto task = tasks.createTask(dt::trString(taskName, ownerClass));
    if (!task)
        return;
    if (!task->waitRun())
        return;
    // The start-up restore is done once the application runs. The file it
    // came from may be the only one that restores: write the other first.
    if (const std::string restored = appRecoveryCtl::restoredRecoveryFile();
        !restored.empty() && restored == makeRecoveryFilePath(nextFile_.load()))
        nextFile_.store((nextFile_.load() + 1) % 2);
    uint64_t cycle = 0;
    for (;;) {
        bool stopping = false;
        for (uint32_t slice = 0; slice < slicesPerCycle && !stopping; ++slice) {
            task->sleep(sliceMs, 3 * sliceMs);
            stopping = tasks.isShuttingDown();
        }
        if (stopping)
            break;
        saveOptionsRecoveryData();
        const bool use = host_.options->getBool("app.recovery.use", true);
        ++cycle;
        cycles_.fetch_add(1);
        if (!use)
            continue;
        // The option offers 1 and more; anything smaller writes every cycle.
        const int64_t interval =
            std::max<int64_t>(1, host_.options->getLLong("app.recovery.store.interval", 5));
        if (cycle % static_cast<uint64_t>(interval) != 0)
            continue;
        // The zip write may take a while before the task counts as hung.
        task->sleep(1, 3000);
        saveNext();
    }
}

bool recoverySaver::saveNow() {
    if (!host_.options)
        return false;
    saveOptionsRecoveryData();
    return saveNext();
}

bool recoverySaver::saveNext() {
    const std::lock_guard lock(saveMutex_);
    const double cpuBefore = platform::threadCpuSeconds();
    const auto level = static_cast<int>(host_.options->getLLong("app.recovery.compression", 1));
    const int32_t index = nextFile_.load();
    // The sessions' tables copy their flights now, once per file.
    if (host_.application)
        appRecoveryCtl::collectHandOvers(host_.application);
    const bool written = host_.application && appRecoveryCtl::saveRecoveryFile(makeRecoveryFilePath(index),
                                                                               level, host_.application);
    if (written)
        filesWritten_.fetch_add(1);
    nextFile_.store((index + 1) % 2);
    savingCpuMicroseconds_.fetch_add(
        static_cast<uint64_t>(std::max(0.0, platform::threadCpuSeconds() - cpuBefore) * 1e6));
    return written;
}

void recoverySaver::deleteRecoveryFiles() {
    for (int32_t index = 0; index < 2; ++index) {
        try {
            const std::string path = makeRecoveryFilePath(index);
            std::error_code error;
            std::filesystem::remove(path, error);
            if (error)
                KVLOGO_E << "Delete recovery file exception: " << path << ": " << error.message();
        } catch (const std::exception& e) {
            KVLOGO_E << "Delete recovery file exception: " << e.what();
        }
    }
}

} // namespace kvApp
