/*
 * Keeps the registered applications with their recoverable objects and the latest bytes of each
 * keyed block, and moves those blocks to and from disk. Hand-overs pass through handOver into the
 * registry; a save copies the records and lets writeRecoveryFile do the writing, while a fault
 * writes each block as a file of its own. At start-up the load sorts out damaged sources, takes
 * the newest one left and feeds its blocks to their objects. The order matters: register the
 * application, then its objects, let them hand over their blocks, and only then restore, because
 * the restore asks a file only for keys the registry already holds. registryLock guards the
 * records, and each block's own mutex guards its bytes.
 */
#include "debugging/recovery/appRecoveryCtl.h"

#include "application/notificationElement.h"
#include "application/notifications.h"
#include "logControl/processLogger.h"
#include "debugging/recovery/launcher.h"
#include "debugging/recovery/recoverable.h"
#include "debugging/recovery/recoveryBlock.h"
#include "debugging/recovery/recoveryFile.h"
#include "debugging/recovery/recoveryZipReader.h"
#include "debugging/recovery/recoveryZipWriter.h"
#include "debugging/recovery/separateRecoveryFiles.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numericUtils.h"
#include "utilities/pathUtils.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

KV_LOG_GROUP("apprecc", "Application recovery controller", 6);

namespace fs = std::filesystem;

namespace kvRecovery::detail {
// Stands outside the unnamed namespace below so that it has external linkage and other source
// files can log under the same group.
const logGroup_t& logGroup() {
    return KV_THIS_LOG_GROUP;
}
} // namespace kvRecovery::detail

namespace {

constexpr const char* kStorePathOption = "app.recovery.store.path";
constexpr const char* kSeparateFolder = "reco";

// The caller holds registryLock, shared or exclusive, because the vector may grow under another
// thread. The result is a shared_ptr copy, empty when the object has no block of that key.
std::shared_ptr<appRecoveryCtl::dataStored_t> findBlock(const appRecoveryCtl::objectRecord_t& object,
                                                        int32_t key) {
    for (const auto& block : object.blocks)
        if (block->key == key) // keys never change once the block exists
            return block;
    return {};
}

// Relative to the working directory and with a trailing slash: the id "plan" gives "./plan/reco/".
// separateFoldersOf cuts the slash off again where a suffix has to follow.
std::string separateFolderOf(const appRecoveryCtl::appRecord_t& app) {
    return "./" + app.binding.id + "/" + kSeparateFolder + "/";
}

// The number is the time in whole seconds, and it is what bringBackKeptFiles expects as its time.
// Two calls within one second give the same suffix.
std::string keptSuffix() {
    return ".kept." + std::to_string(static_cast<long long>(std::time(nullptr)));
}

} // namespace

// The switch has no default, so a compiler can warn when a new status lacks a text; a value
// outside the enumeration gives an empty string rather than null.
const char* appRecoveryStatusText(appRecoveryStatus_t status) {
    switch (status) {
    case appRecoveryStatus_t::started:
        return "Application started";
    case appRecoveryStatus_t::recoveryFailed:
        return "Application recovery failed!";
    case appRecoveryStatus_t::recovered:
        return "Application recovered after crash. Some data can be lost.";
    case appRecoveryStatus_t::partiallyRecovered:
        return "Application partial recovered. Some data has lost.";
    case appRecoveryStatus_t::recoveredAfterShutdown:
        // Shown by the application among its start texts.
        return KV_TRANSLATE_NOOP(
            "kvApp::kvApplication",
            "The flight was restored after a shutdown. The last seconds before it can be lost.");
    }
    return "";
}

appRecoveryCtl::appRecoveryCtl() : deflater(std::make_unique<kvRecovery::pieceDeflater>()) {}
// Defined here and not in the header, where pieceDeflater is only forward-declared: the unique_ptr
// needs the complete type to delete it.
appRecoveryCtl::~appRecoveryCtl() = default;

appRecoveryCtl& appRecoveryCtl::instance() {
    // Never destroyed: objects and fault handlers may reach it during exit.
    static appRecoveryCtl* const ctl = new appRecoveryCtl();
    return *ctl;
}

// ---- Registry -----------------------------------------------------------------

void appRecoveryCtl::_registerApplication(recoveryOwner* application, const appBinding_t& binding) {
    // Does not look for an earlier record of the same application. Register each one once, since
    // handOver fills only the first record that matches.
    std::unique_lock lock(registryLock);
    applications.push_back(appRecord_t{application, binding, {}});
}

void appRecoveryCtl::_setNotifier(recoveryOwner* application, notifications::notifications* notifier) {
    std::unique_lock lock(registryLock);
    for (auto& app : applications)
        if (app.application == application)
            app.binding.notifier = notifier;
}

// Drops the application's objects and blocks along with its record. A save that has already copied
// the record keeps the blocks alive through their shared_ptrs until it is done.
void appRecoveryCtl::_unregisterApplication(recoveryOwner* application) {
    std::unique_lock lock(registryLock);
    std::erase_if(applications, [&](const appRecord_t& r) { return r.application == application; });
}

// Has no effect unless the application is registered first. The name is read once, here, and
// becomes part of the file and entry names, so an object must give the same name in the next run
// to find its data again. getName runs under the exclusive lock and must not call back into the
// controller.
void appRecoveryCtl::_registerObject(recoveryOwner* application, recoverable* object) {
    std::unique_lock lock(registryLock);
    for (auto& app : applications)
        if (app.application == application)
            app.objects.push_back(objectRecord_t{object, object->getName(), {}});
}

// Waits for a running _collectHandOvers to finish, so that it does not call an object that has
// left. For the same reason an object must not unregister itself from within handOverRecoveryData:
// the gate is not recursive and the thread would block on itself.
void appRecoveryCtl::_unregisterObject(recoveryOwner* application, recoverable* object) {
    const std::lock_guard gate(handOverGate);
    std::unique_lock lock(registryLock);
    for (auto& app : applications)
        if (app.application == application)
            std::erase_if(app.objects, [&](const objectRecord_t& o) { return o.object == object; });
}

// The flag is atomic, yet the exclusive lock has a use: it waits for hand-overs that are already
// changing a block under the registry lock, so none of those is half done when this returns.
void appRecoveryCtl::_setStoringEnabled(bool enabled) {
    std::unique_lock lock(registryLock);
    storingEnabled.store(enabled);
}

bool appRecoveryCtl::_storeData(recoveryOwner* application, recoverable* object, int32_t key,
                                const void* data, int32_t length, int32_t version) {
    return handOver(application, object, key,
                    [&](dataStored_t& block) { kvRecovery::storeBlock(block, data, length, version); });
}

bool appRecoveryCtl::_swapData(recoveryOwner* application, recoverable* object, int32_t key,
                               std::vector<uint8_t>& data, int32_t version) {
    return handOver(application, object, key,
                    [&](dataStored_t& block) { kvRecovery::swapBlock(block, data, version); });
}

// Example: an image that grew from 100 to 120 bytes comes with changed holding the one span (100,
// 20). If the block still holds baseVersion, 20 bytes are copied, otherwise all 120.
bool appRecoveryCtl::_patchData(recoveryOwner* application, recoverable* object, int32_t key,
                                const uint8_t* image, size_t size, const spanList_t& changed,
                                int32_t baseVersion, int32_t version) {
    return handOver(application, object, key, [&](dataStored_t& block) {
        kvRecovery::patchBlock(block, image, size, changed, baseVersion, version);
    });
}

// Works in two passes. The usual case, a block that exists, needs only the shared registry lock,
// so threads can fill different blocks at the same time; only the first hand-over of a key takes
// the lock exclusively to add the block. True means that apply ran on the block, not that its
// bytes changed.
bool appRecoveryCtl::handOver(recoveryOwner* application, recoverable* object, int32_t key,
                              const std::function<void(dataStored_t&)>& apply) {
    if (!storingEnabled.load())
        return false;

    // The pointer it returns points into the registry's vectors and is valid only while the lock
    // under which it was found is held.
    auto findObject = [&]() -> objectRecord_t* {
        for (auto& app : applications) {
            if (app.application != application)
                continue;
            for (auto& obj : app.objects)
                if (obj.object == object)
                    return &obj;
            return nullptr; // only the first record of the application counts
        }
        return nullptr;
    };

    {
        std::shared_lock lock(registryLock);
        if (objectRecord_t* obj = findObject()) {
            if (auto block = findBlock(*obj, key)) {
                std::lock_guard blockLock(block->mutex);
                apply(*block);
                return true;
            }
        }
    }

    // A shared_mutex cannot be upgraded, so the shared lock was given up before this one is taken.
    // In between the object may have been unregistered, which is why the search starts again
    // instead of using the earlier result.
    std::unique_lock lock(registryLock);
    objectRecord_t* obj = findObject();
    if (obj == nullptr)
        return false;
    auto block = findBlock(*obj, key); // another thread may have added it meanwhile
    if (!block) {
        block = std::make_shared<dataStored_t>();
        block->key = key;
        // The block enters the registry before it has any bytes, but the exclusive lock is held
        // until apply is done, so no other thread finds it empty through the registry.
        obj->blocks.push_back(block);
    }
    std::lock_guard blockLock(block->mutex);
    apply(*block);
    return true;
}

// ---- Names ----------------------------------------------------------------------

std::string appRecoveryCtl::_makeRecoveryDataName(const std::string& base, const appRecord_t& app,
                                                  const objectRecord_t& object, int32_t key, bool separate) {
    const std::string tail = object.name + "." + std::to_string(key) + ".bin";
    if (base.empty())
        return separateFolderOf(app) + tail;
    // The build number is part of the name, so a recovery file written by another build has no
    // entry that matches. With build 1200, object "route" and key 3, the base "cf-" gives
    // "cf-x64.win.1200.route.3.bin", while an empty base gives "./<id>/reco/route.3.bin", without
    // a build.
    const std::string build = "x64.win." + std::to_string(kvUtils::softwareVersionBuild()) + ".";
    if (separate)
        return kvUtils::withTrailingBackslash(base) + "reco./" + app.binding.id + "/" + build + tail;
    return base + build + tail;
}

std::vector<std::string> appRecoveryCtl::_recoveryFilePaths(recoveryOwner* application) {
    // The binding is copied so that the options are asked after the registry lock is released.
    appBinding_t binding;
    {
        std::shared_lock lock(registryLock);
        auto it = std::find_if(applications.begin(), applications.end(),
                               [&](const appRecord_t& r) { return r.application == application; });
        if (it == applications.end())
            return {};
        binding = it->binding;
    }
    std::string folder = binding.folder;
    if (binding.options != nullptr)
        folder = binding.options->getString(kStorePathOption, binding.folder);
    folder = kvUtils::withTrailingBackslash(folder);
    return {folder + kRecoveryFileBase + "1", folder + kRecoveryFileBase + "2"};
}

// ---- Recovery file --------------------------------------------------------------

void appRecoveryCtl::reportSaveFailure(const std::string& fileName, const std::string& reason,
                                       recoveryOwner* application) {
    // Once per streak of failures: the saver retries every few seconds.
    if (saveFailureReported.exchange(true))
        return;
    KVLOGO_E << "failed to write torecovery data to file " << fileName << " (" << reason << ")";
    // Looked up under the lock but used after it, so the notification centre is not called while
    // the registry is locked.
    notifications::notifications* notifier = nullptr;
    {
        std::shared_lock lock(registryLock);
        for (const auto& app : applications)
            if (app.application == application && app.binding.notifier != nullptr) {
                notifier = app.binding.notifier;
                break;
            }
    }
    if (notifier == nullptr)
        return;
    notifier->create()
        ->setContext("appRecoveryCtl")
        .setKind({2, 0})
        .setTitle(KV_TRANSLATE_NOOP("appRecoveryCtl", "Crash recovery"))
        .setText(KV_TRANSLATE_NOOP("appRecoveryCtl", "Recovery data cannot be written to %1"))
        .setTextArg(fileName)
        .setVisible(true);
}

void appRecoveryCtl::_collectHandOvers(recoveryOwner* application) {
    const std::lock_guard gate(handOverGate);
    // The pointers are collected first because handOverRecoveryData ends up in handOver, which
    // takes registryLock itself; calling the objects with the lock held would block the thread on
    // itself. Meanwhile handOverGate keeps the objects from unregistering.
    std::vector<recoverable*> objects;
    {
        std::shared_lock lock(registryLock);
        for (const auto& app : applications)
            if (app.application == application)
                for (const auto& obj : app.objects)
                    objects.push_back(obj.object);
    }
    // The objects hand their blocks over through the registry lock themselves.
    for (recoverable* object : objects)
        object->handOverRecoveryData();
}

bool appRecoveryCtl::_saveRecoveryInfoToFile(const std::string& fileName, int level,
                                             recoveryOwner* application) {
    const std::lock_guard saving(fileSaveMutex);
    // Copying the records copies the shared_ptrs, not the bytes, so the registry is locked only
    // briefly and hand-overs go on during the slow file write. The blocks stay shared, so bytes
    // handed over after the copy can still reach this file.
    std::vector<appRecord_t> snapshot;
    {
        std::unique_lock lock(registryLock);
        for (const auto& app : applications)
            if (app.application == application)
                snapshot.push_back(app);
    }
    const std::string failure =
        kvRecovery::writeRecoveryFile(fileName, snapshot, level, shutdownNote.load(), *deflater);
    if (!failure.empty()) {
        reportSaveFailure(fileName, failure, application);
        return false;
    }
    // Ends the streak, so that the next failure is logged and notified again. The flag is shared
    // by all applications.
    saveFailureReported.store(false);
    return true;
}

// Returns a copy made under the mutex, because a restore may replace the string while the caller
// still uses its own.
std::string appRecoveryCtl::_restoredRecoveryFile() {
    std::lock_guard lock(restoredFileMutex);
    return restoredFile;
}

bool appRecoveryCtl::isBrokenRecoveryFile(const std::string& path) {
    return !recoveryFileFault(path).empty();
}

std::string appRecoveryCtl::recoveryFileFault(const std::string& path) {
    return kvRecovery::recoveryFileFault(path);
}

void appRecoveryCtl::setRestoreKept(const std::string& time) {
    std::lock_guard lock(instance().restoredFileMutex);
    instance().keptTime = time;
}

std::string appRecoveryCtl::restoreKept() {
    std::lock_guard lock(instance().restoredFileMutex);
    return instance().keptTime;
}

// Without the trailing slash a suffix gives a sibling folder: "./plan/reco" becomes
// "./plan/reco.kept.1700", where "./plan/reco/.kept.1700" would lie inside the folder being
// renamed.
std::vector<std::string> appRecoveryCtl::separateFoldersOf(recoveryOwner* application) {
    std::vector<std::string> folders;
    std::shared_lock lock(registryLock);
    for (const auto& app : applications)
        if (app.application == application) {
            folders.push_back(separateFolderOf(app));
            folders.back().pop_back(); // the trailing "/"
        }
    return folders;
}

std::vector<std::string> appRecoveryCtl::setAsideRecoveryFiles(const std::vector<std::string>& fileNames,
                                                               recoveryOwner* application, bool afterFaults) {
    // Taken once for all files and folders, so that they share one number and a single
    // --restore-kept brings the whole set back.
    const std::string suffix = keptSuffix();
    std::vector<std::string> kept;
    std::error_code ec;
    for (const auto& name : fileNames) {
        if (!kvUtils::isFile(name))
            continue;
        // This overload reports through ec instead of throwing and clears it on success, so each
        // check below concerns its own rename. A file that cannot be renamed stays where it is, is
        // logged and is left out of the result.
        fs::rename(name, name + suffix, ec);
        KVLOGO_W << "recovery file " << name << " set aside as " << name << suffix
                 << (ec ? " FAILED: " + ec.message() : std::string());
        if (!ec)
            kept.push_back(name + suffix);
    }
    for (const auto& folder : separateFoldersOf(application)) {
        if (!kvUtils::isDirectory(folder))
            continue;
        fs::rename(folder, folder + suffix, ec);
        KVLOGO_W << "recovery folder " << folder << " set aside" << (ec ? " FAILED: " + ec.message() : "");
        if (!ec)
            kept.push_back(folder + suffix);
    }
    notifications::notifications* notifier = nullptr;
    {
        std::shared_lock lock(registryLock);
        for (const auto& app : applications)
            if (app.application == application && app.binding.notifier != nullptr)
                notifier = app.binding.notifier;
    }
    // The notification tells the operator which files were kept, so without a renamed file there
    // is nothing to post.
    if (kept.empty() || notifier == nullptr)
        return kept;
    std::string names;
    for (const auto& name : kept)
        names += (names.empty() ? "" : " and ") + name;
    // The flight is not lost: the operator can bring it back.
    const char* text =
        afterFaults
            ? KV_TRANSLATE_NOOP("appRecoveryCtl",
                                "The last flight was not restored: after its restore the program failed "
                                "three times in a row. Its recovery files are kept as %1. Starting the "
                                "program with --restore-kept and the number after \".kept.\" restores it.")
            : KV_TRANSLATE_NOOP("appRecoveryCtl",
                                "The last flight was not restored: its recovery files are kept as %1. "
                                "Starting the program with --restore-kept and the number after \".kept.\" "
                                "restores it.");
    if (notifications::notificationElement* element = notifier->create())
        element->setContext("appRecoveryCtl")
            .setKind({2, 0})
            .setTitle(KV_TRANSLATE_NOOP("appRecoveryCtl", "Crash recovery"))
            .setText(text)
            .setTextArg(names)
            .setPriority(1000)
            .setVisible(true)
            .setSticky(true)
            .setTimeout(0.0);
    return kept;
}

// Moves each file in two steps around the current ones. With the time 1700,
// "appRecovery.rf1.kept.1700" first becomes "appRecovery.rf1.restoring"; then the current
// "appRecovery.rf1" is set aside under a new number, and at last the ".restoring" file takes its
// name.
void appRecoveryCtl::bringBackKeptFiles(const std::vector<std::string>& fileNames, recoveryOwner* application,
                                        const std::string& time) {
    const std::string suffix = ".kept." + time;
    std::vector<std::string> names = fileNames;
    for (const auto& folder : separateFoldersOf(application))
        names.push_back(folder);
    std::error_code ec;
    // Out of the way first: the files set aside below may get the same time.
    std::vector<std::string> found;
    for (const auto& name : names)
        if (fs::exists(name + suffix, ec)) {
            fs::rename(name + suffix, name + ".restoring", ec);
            if (!ec)
                found.push_back(name);
        }
    // Returns before anything current is set aside, so a mistyped number costs nothing: the load
    // goes on with the files that are there.
    if (found.empty()) {
        KVLOGO_W << "No recovery files kept as *" << suffix << " to restore";
        return;
    }
    // What the runs since then saved makes way, kept in its turn.
    setAsideRecoveryFiles(fileNames, application);
    for (const auto& name : found) {
        fs::rename(name + ".restoring", name, ec);
        KVLOGO_W << "recovery file " << name << " brought back from " << name << suffix
                 << (ec ? " FAILED: " + ec.message() : std::string());
    }
}

// Decides in this order: set everything aside when recovery is skipped, bring kept files back if
// asked, then in recovery mode try the separate files of a fault, and last the periodic files from
// newest to oldest. The status started means that there was nothing to restore, recoveryFailed
// that something was there but was not used or did not restore.
appRecoveryStatus_t appRecoveryCtl::_loadRecoveryInfoFromFiles(const std::vector<std::string>& fileNames,
                                                               recoveryOwner* application) {
    if (skipRecovery.load()) {
        // The launcher gave up restoring: a restore failed the start, or the
        // restored flight failed the program again and again.
        setAsideRecoveryFiles(fileNames, application, skipAfterFaults.load());
        return appRecoveryStatus_t::recoveryFailed;
    }
    if (const std::string time = restoreKept(); !time.empty())
        bringBackKeptFiles(fileNames, application, time);

    struct candidate_t {
        std::string name;
        fs::file_time_type time;
    };
    std::vector<candidate_t> files;
    for (const auto& name : fileNames) {
        std::error_code ec;
        if (!fs::is_regular_file(name, ec))
            continue;
        const auto time = fs::last_write_time(name, ec);
        if (!ec)
            files.push_back({name, time});
    }
    // Noted before the damaged files are removed from the list, because afterwards an empty list
    // could mean either case: no file at all is a normal start, only damaged ones are a failed
    // recovery.
    const bool anyFile = !files.empty();
    std::erase_if(files, [this](const candidate_t& c) {
        const std::string fault = recoveryFileFault(c.name);
        if (!fault.empty())
            KVLOGO_W << "Recovery file " << c.name << " passed over: " << fault;
        return !fault.empty();
    });
    // Newest first; files with equal times keep the order of the caller's list. If rf1 was written
    // at 10:00:00 and rf2 at 10:00:05, rf2 is tried first and rf1 is the fallback.
    std::stable_sort(files.begin(), files.end(),
                     [](const candidate_t& a, const candidate_t& b) { return a.time > b.time; });

    // Remembers that a newer fault set existed but was damaged. If there is no periodic file
    // either, the result is then recoveryFailed and not started, which would hide the loss.
    bool separatePassedOver = false;
    if (recoveryMode.load()) {
        // Separate files come from a critical fault, after the last periodic
        // save; the newer set wins. They are removed either way.
        std::vector<std::string> folders;
        {
            std::shared_lock lock(registryLock);
            for (const auto& app : applications)
                if (app.application == application)
                    folders.push_back(separateFolderOf(app));
        }
        const auto newest = kvRecovery::newestSeparateFile(folders);
        appRecoveryStatus_t status = appRecoveryStatus_t::started;
        if (newest && (files.empty() || *newest > files.front().time)) {
            // Checked before the restore, not during it, because restoreFromSeparate writes
            // straight into the objects. A damaged set leaves them untouched for the periodic
            // file.
            if (separateSetsWhole(folders)) {
                bool result = true;
                status = restoreFromSeparate({}, application, result);
            } else {
                separatePassedOver = true;
            }
        }
        // Also removes a set that was older or damaged, so that a later recovery start does not
        // find it again.
        kvRecovery::removeSeparateFiles(folders);
        // Anything restored from the separate files ends the load here, even in part, and the
        // periodic files are not read. restoredFile is not set on this path.
        if (status != appRecoveryStatus_t::started)
            return status;
    }

    if (!anyFile)
        return separatePassedOver ? appRecoveryStatus_t::recoveryFailed : appRecoveryStatus_t::started;
    if (files.empty())
        return appRecoveryStatus_t::recoveryFailed;

    for (const auto& file : files) {
        // One attempt per file. The throws below and exceptions from the objects' own restore code
        // end in the same handlers, which log and let the loop go on to the next older file.
        try {
            std::vector<uint8_t> bytes;
            if (!kvRecovery::readWholeFile(file.name, bytes))
                throw std::runtime_error("not open");
            kvRecovery::zipReader reader(bytes);
            if (!reader.isOpen())
                throw std::runtime_error(reader.error());

            bool restoredAny = false;
            bool restoredAll = true;
            bool essentialFailed = false;
            {
                // Held for the whole pass over this file, so a hand-over from an object's worker
                // waits and cannot overwrite a block between its restore and the swap below.
                std::unique_lock lock(registryLock);
                for (const auto& app : applications) {
                    if (app.application != application)
                        continue;
                    // Walks the registry's blocks, not the entries of the file. An entry whose
                    // object or key is not registered yet is passed over without a message.
                    for (const auto& obj : app.objects)
                        for (const auto& block : obj.blocks) {
                            const std::string entry =
                                _makeRecoveryDataName("cf-", app, obj, block->key, false);
                            std::vector<uint8_t> data;
                            bool ok = reader.extract(entry, data);
                            if (!ok) {
                                KVLOGO_E << "Failed extract reference data from file: " << file.name
                                         << " ref " << entry;
                            } else {
                                std::istringstream in(std::string(data.begin(), data.end()));
                                ok = obj.object->restoreRecoveryData(block->key, in, data.size());
                                if (ok) {
                                    restoredAny = true;
                                    // The next file carries what was restored until the object
                                    // hands its own: some hand a restored state only later, from
                                    // their worker, and a save before that must not write the
                                    // state they had before the restore.
                                    std::lock_guard blockLock(block->mutex);
                                    block->data.swap(data);
                                    kvRecovery::markReadBack(*block);
                                } else
                                    KVLOGO_E << "State recovery failed for file: " << file.name << " block "
                                             << obj.name << "." << block->key << ": its data is lost";
                            }
                            // One lost block does not stop the pass: the others are still
                            // restored, and the two flags decide afterwards what the file was
                            // worth. Once set, essentialFailed stays set, whatever the later
                            // blocks do.
                            if (!ok) {
                                restoredAll = false;
                                essentialFailed =
                                    essentialFailed || obj.object->isEssentialRecoveryBlock(block->key);
                            }
                        }
                }
            }
            // Comes before the test of restoredAny, so a file that restored nine blocks but lost
            // an essential tenth is still given up. If no older file follows, the result is
            // recoveryFailed, although the objects hold what those nine blocks gave them.
            if (essentialFailed) {
                // Whatever this file restored is overwritten by the older file's blocks.
                KVLOGO_E << "Recovery file " << file.name
                         << " lost the records of a flight; trying an older file";
                continue;
            }
            // False when no block of this file could be used, as with a file whose entry names
            // carry another build number; the loop then tries the next one.
            if (restoredAny) {
                {
                    std::lock_guard lock(restoredFileMutex);
                    restoredFile = file.name;
                }
                if (!restoredAll) {
                    KVLOGO_W << "Restored in part from " << file.name << ": the blocks named above are lost";
                    return appRecoveryStatus_t::partiallyRecovered;
                }
                // Only whether the note can be extracted counts; its content is not looked at. A
                // file restored in part has already returned above, so partiallyRecovered takes
                // precedence over the shutdown status.
                if (reader.extract(kShutdownNoteEntry, bytes)) {
                    KVLOGO_I << "Flight restored after a shutdown from " << file.name;
                    return appRecoveryStatus_t::recoveredAfterShutdown;
                }
                KVLOGO_I << "Restored after a crash from " << file.name;
                return appRecoveryStatus_t::recovered;
            }
        } catch (const std::exception& e) {
            KVLOGO_E << "recovering from " << file.name << " FAILED! " << e.what();
        } catch (...) {
            KVLOGO_E << "recovering from " << file.name << " FAILED!";
        }
    }
    // Reached when each file threw, lost an essential block or restored nothing.
    return appRecoveryStatus_t::recoveryFailed;
}

// ---- Separate files -------------------------------------------------------------

bool appRecoveryCtl::_saveRecoveryInfoToSeparateFiles(const std::string& base) {
    // A fault path: a thread that died holding the registry must not hang the
    // exit for good.
    std::unique_lock lock(registryLock, std::defer_lock);
    // shared_mutex has no timed lock, so the wait is a poll: a try every 5 ms for 2 s, at most
    // about 400 tries. The steady clock keeps a change of the system time from stretching or
    // cutting the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::cerr << "Recovery registry is locked; separate files not written\n";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return kvRecovery::writeSeparateFiles(base, applications);
}

// With only set, one application is restored, with null all of them. When no separate file is
// found it returns started and leaves the stored start status as it was.
appRecoveryStatus_t appRecoveryCtl::restoreFromSeparate(const std::string& base, recoveryOwner* only,
                                                        bool& result) {
    std::unique_lock lock(registryLock);
    if (!kvRecovery::restoreSeparateFiles(base, applications, only, result))
        return appRecoveryStatus_t::started;
    const auto status = result ? appRecoveryStatus_t::recovered : appRecoveryStatus_t::partiallyRecovered;
    startStatus.store(status);
    return status;
}

// Goes on after the first damaged folder so that each one is named in the log. One damaged set is
// enough to reject them all, since the folders are restored together.
bool appRecoveryCtl::separateSetsWhole(const std::vector<std::string>& folders) {
    bool whole = true;
    for (const auto& folder : folders)
        if (const std::string fault = kvRecovery::separateSetFault(folder); !fault.empty()) {
            KVLOGO_W << "Recovery files of the fault in " << folder << " passed over for the periodic file: "
                     << fault;
            whole = false;
        }
    return whole;
}

// True also when there was nothing to do: with an empty base outside recovery mode, or when no
// file is found. Only a file that was found and could not be restored makes it false.
bool appRecoveryCtl::_loadRecoveryInfoFromSeparateFiles(const std::string& base) {
    if (base.empty() && !recoveryMode.load())
        return true;
    bool result = true;
    restoreFromSeparate(base, nullptr, result);
    return result;
}
