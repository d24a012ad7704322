/*
 * Loads extension libraries into the program and keeps one that ended a run from being loaded
 * again. Constructing the manager does the start-up work in a fixed order: collect candidate
 * files, turn what the last run left into crash marks, then check, probe, load and greet one
 * library at a time, and list what stayed loaded. Files in the extension folder carry the memory
 * from run to run. lock_ guards the library list and is released while a library's code starts;
 * codeLock_ guards the code ranges and prepared texts that claimEnd uses to lay a fault or an exit
 * at a library's door.
 */
#include "extensions/extManager.h"

#include "appCore/commandLineActions.h"
#include "appCore/kvApplication.h"
#include "debugging/recovery/launcher.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "components/componentFactory.h"
#include "logControl/processLogger.h"
#include "extensions/common/foreignCall.h"
#include "extensions/common/localizedName.h"
#include "extensions/extFileSafety.h"
#include "extensions/extStartWatch.h"
#include "extensions/externalTelemetryDecoder/externalTelemetryDecoder.h"
#include "extensions/loadedExtension.h"
#include "extensions/subsystems/decoders/decodersRoot.h"
#include "extensions/subsystems/decoders/ifaceTypesCollection.h"
#include "platform/dynamicLibrary.h"
#include "platform/faultSafeIo.h"
#include "platform/standardDescriptors.h"
#include "platform/terminationSignals.h"
#include "platform/threadInterrupt.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>
#include <thread>

KV_LOG_GROUP("extMgr", "Extensions manager", 4);

namespace ext {

namespace {

// Why a crash mark leaves its library out, its third line; a mark without
// one was left by a program that ended while loading the library.
constexpr const char* kMarkedForFault = "fault";
// These words are stored on disk: leftOut compares the third line of a mark with them, and
// takeOverLoadingMark compares the third line of the crash note with this one. A mark holding a
// word that is no longer known is reported as if it had no reason.
constexpr const char* kMarkedForExit = "exit";
// Written by leaveOutLastLoaded alone, where the library is only a suspect: it was loaded, but
// nothing showed that its code was the cause.
constexpr const char* kMarkedForDeaths = "deaths";

// A crash mark's text: the real path, then device and inode, then why.
std::string crashMarkText(const std::string& realPath, uint64_t device, uint64_t inode,
                          const char* reason = nullptr) {
    // For "/x/a.so", device 2049, inode 131 and "fault" this gives "/x/a.so\n2049 131\nfault\n".
    // Without a reason the text ends after the second line, which markReason returns as an empty
    // string.
    return realPath + "\n" + kvUtils::integerText(device) + " " + kvUtils::integerText(inode) + "\n" +
           (reason ? std::string(reason) + "\n" : std::string());
}

void writeCrashMark(const std::string& mark, const std::string& realPath, uint64_t device, uint64_t inode,
                    const char* reason = nullptr) {
    // The temporary stream is closed at the end of the statement, so the text is handed to the
    // system before the caller goes on. Truncating replaces an earlier mark whole, its reason
    // included.
    std::ofstream(mark, std::ios::trunc) << crashMarkText(realPath, device, inode, reason);
}

// The third line of a mark.
std::string markReason(const std::string& mark) {
    std::ifstream in(mark);
    std::string line;
    // The loop stops at the first line that cannot be read, which leaves the stream failed. A mark
    // with one or two lines therefore gives an empty reason, not its path or identity.
    for (int i = 0; i < 3 && std::getline(in, line); ++i) {
    }
    return in ? line : std::string();
}

bool readIdentity(const std::string& line, uint64_t& device, uint64_t& inode) {
    std::istringstream in(line);
    // The classic locale keeps a global locale with digit grouping from changing how the two
    // numbers are read.
    in.imbue(std::locale::classic());
    // True only when both numbers were read: "2049 131" gives device 2049 and inode 131, while an
    // empty line or a lone number gives false. The outputs mean nothing after false.
    return static_cast<bool>(in >> device >> inode);
}

} // namespace

// The base class takes host.application before host is moved into host_. The two path members are
// built from host_, so host_ has to stay declared ahead of them in the class.
extManager::extManager(host_t host)
    : runnableAppIface(host.application), host_(std::move(host)), programCode_(platform::libraryCodeRanges(nullptr)),
      loadingMarkFile_(loadingMarkPath()), crashNoteFile_(kvUtils::withTrailingBackslash(host_.folder) + crashNoteName) {
    // The crash handler may call claimFault or claimExit from here on. The members those use are
    // set by now, and no library code has run yet.
    addForeignCodeFaults(this);
    rescanExtFiles();
    // Has to come before probeLibraries: leftOut needs the crash marks made here, and loadLibrary
    // overwrites the loading mark.
    takeOverLoadingMark();
    if (host_.commandLine && host_.commandLine->getArgValue({kvRecovery::kLeaveOutExtensionsArg}))
        leaveOutLastLoaded();
    // The named library is added after the folder scan, so a file of the same name found in the
    // folder wins and this path is skipped.
    std::string path;
    bool found = false;
    if (host_.commandLine && host_.commandLine->getArgValue({addExtensionOption}, &path, &found))
        foundExtLibFile(path);
    // From the first call into a library's code on.
    installForeignCodeExitHook();
    probeLibraries();
    // Comes last because leaveOutLastLoaded reads the previous list, which this replaces. A start
    // that ends while loading a library leaves the previous list in place.
    listLoaded();
}

extManager::~extManager() {
    // Deregistered first, so that no fault or exit is brought to a manager that is being taken
    // apart.
    removeForeignCodeFaults(this);
    // The names are copied because unloadLibrary takes lock_ itself, and a std::mutex must not be
    // locked twice by one thread.
    std::vector<std::string> names;
    {
        std::lock_guard guard(lock_);
        for (const auto& record : libraries_)
            names.push_back(record.name);
    }
    for (const std::string& name : names)
        unloadLibrary(name);
}

void extManager::rescanExtFiles() {
    // The folder is created when it is not there. If that fails nothing is scanned, but the
    // constructor goes on and a library named on the command line is still probed.
    const std::string folder = kvUtils::withTrailingBackslash(host_.folder);
    // Whoever can write the folder runs code inside the station.
    if (!kvUtils::createDirectories(folder, true))
        return;
    KVLOGO_V << "Finding ext's in path " << folder;
    walkFolder(folder, 0);
}

void extManager::walkFolder(const std::string& folder, int depth) {
    // The prefix is compared at the start of the file name only: "kv_ext_x64_a.so" is taken,
    // "my_kv_ext_x64_a.so" is not.
    const std::string prefix = filePrefix;
    try {
        kvUtils::walkDirectory(
            folder,
            [&](const std::string& path) {
                if (kvUtils::fileNameOfPath(path).compare(0, prefix.size(), prefix) == 0)
                    foundExtLibFile(path);
                return true;
            },
            0, fileExtension);
    } catch (const std::filesystem::filesystem_error& e) {
        KVLOGO_W << "Extension folder skipped: " << e.what();
        return;
    }
    // The starting folder has depth 0, so with walkDepth 3 the files in a/b/c are still found,
    // while a/b/c/d is not entered.
    if (depth >= walkDepth)
        return;
    // Folders one level down, symbolic links to folders not followed, as the file walk does.
    std::error_code ec;
    // The error_code forms do not throw: a folder that cannot be opened or read further just ends
    // the loop, and what was found before stays in the list.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        // is_directory follows links and is true for a link to a folder, hence the second test.
        // Without it a link back to a parent would have the same files visited again.
        if (it->is_directory(kind) && !it->is_symlink(kind))
            walkFolder(kvUtils::withTrailingBackslash(it->path().string()), depth + 1);
    }
}

void extManager::foundExtLibFile(const std::string& path) {
    KVLOGO_V << "Extension library file found: " << path;
    // Covers both the search for the name and the insertion, so two callers cannot add the same
    // name. Names are the key by which the other methods find a record again.
    std::lock_guard guard(lock_);
    const std::string name = kvUtils::fileNameOfPath(path);
    for (const auto& record : libraries_)
        if (record.name == name) {
            KVLOGO_V << "Already have library " << name << " skipped.";
            return;
        }
    KVLOGO_I << "New extension library file found: " << path;
    extLibRecord_t record;
    record.path = path;
    record.name = name;
    libraries_.push_back(std::move(record));
}

void extManager::probeLibraries() {
    // Loading runs the library's constructors and the handshake its code:
    // neither under the lock, which a call back into the manager takes.
    std::vector<std::pair<std::string, std::string>> pending; // name, path
    {
        std::lock_guard guard(lock_);
        // The flag is set under the lock before loading starts, so a second call, even from a
        // library's own code, does not pick the same record. It is never cleared: a refused or
        // unloaded library is not tried again by this manager.
        for (auto& record : libraries_) {
            if (record.probed)
                continue;
            record.probed = true;
            pending.emplace_back(record.name, record.path);
        }
    }
    for (const auto& [name, path] : pending) {
        loaded_t loaded = loadLibrary(name, path);
        std::lock_guard guard(lock_);
        // The record is looked up again by name because the list was unlocked meanwhile:
        // foundExtLibFile may have added to it, and a reference kept from before could point into
        // freed storage.
        for (auto& record : libraries_)
            if (record.name == name) {
                record.hlib = loaded.library;
                record.extension = std::move(loaded.extension);
                break;
            }
    }
}

extManager::loaded_t extManager::loadLibrary(const std::string& name, const std::string& path) {
    KVLOGO_V << "Probe ext library file: " << name;
    // Opened once: the file checked is the file loaded.
    const extensionFile file(path);
    // A file that cannot be opened has no identity, so zeros are passed and only a mark under its
    // own name can match. Such a mark is reported in place of the open error.
    if (file.descriptor() < 0) {
        if (leftOut(name, path, 0, 0))
            return {};
        KVLOGO_W << "Probe ext library failed: " << name << " errCode = 0 message: "
                 << (path.empty() ? std::string("empty library path") : file.openError());
        return {};
    }
    // Asked before the file's own refusal is looked at, so a marked library is told as left out,
    // with the mark to remove, whatever else may be wrong with it.
    if (leftOut(name, path, file.device(), file.inode()))
        return {};
    if (!file.refusal().empty()) {
        KVLOGO_W << "Extension library refused: " << path << ": " << file.refusal();
        return {};
    }
    {
        std::lock_guard guard(lock_);
        // Two names can lead to one file, through a hard link for example. The first to get here
        // claims the device and inode, and the second is refused. The claim stays even if the
        // first is refused later in its start.
        for (auto& record : libraries_) {
            if (record.identified && record.device == file.device() && record.inode == file.inode()) {
                KVLOGO_W << "Extension library refused: " << path << ": the same file as " << record.name
                         << ", taken already";
                return {};
            }
        }
        for (auto& record : libraries_)
            if (record.name == name) {
                record.identified = true;
                record.device = file.device();
                record.inode = file.inode();
                record.realPath = file.realPath();
            }
    }
    // Loading runs the library's constructors and its handshake its code: a
    // program that ends in there finds the mark at its next start.
    {
        // The stream's scope closes the file before startLibrary runs. Text still in the stream's
        // buffer would be lost if the library's code ended the program, and the next start could
        // not tell which library it was.
        std::ofstream mark(loadingMarkPath(), std::ios::trunc);
        mark << name << "\n"
             << file.realPath() << "\n"
             << kvUtils::integerText(uint64_t(file.device())) << " " << kvUtils::integerText(uint64_t(file.inode()))
             << "\n";
    }
    std::error_code ignored;
    const auto done = [&] { std::filesystem::remove(loadingMarkPath(), ignored); };
    loaded_t loaded;
    {
        // The inner block ends the watch before the mark is removed, so the bound covers
        // startLibrary and nothing after it.
        const extStartWatch watch(file.realPath(), loadingMarkPath(), host_.startBoundMs);
        loaded = startLibrary(name, file);
    }
    // Reached whether the library was accepted or refused: the mark stands only for a start that
    // did not return.
    done();
    return loaded;
}

extManager::loaded_t extManager::startLibrary(const std::string& name, const extensionFile& file) {
    // A throw or a fault in its constructors would happen under the loader's
    // lock, where nothing in this process could handle it.
    // Half the start's bound at most: a probe held up is passed over in time.
    const int probeMs = static_cast<int>(std::min<uint64_t>(host_.startBoundMs / 2, 5000));
    const platform::libraryProbe_t probe = platform::probeLibraryFile(file.descriptor(), probeMs);
    // A probe that could not run says nothing about the library, so it is refused for this start
    // only and no crash mark is written. A probe that ran and failed does leave one.
    if (!probe.ran) {
        KVLOGO_W << "Extension library refused: " << file.realPath() << ": its start-up code could not be tried: "
                 << probe.why;
        return {};
    }
    if (probe.failed) {
        const std::string mark = crashMarkPath(name);
        writeCrashMark(mark, file.realPath(), uint64_t(file.device()), uint64_t(file.inode()));
        KVLOGO_W << "Extension library refused: " << file.realPath() << ": " << probe.why << "; it is left out until "
                 << mark << " is removed";
        return {};
    }
    // Its code may change how the program ends on the system's request,
    // close or point elsewhere the standard descriptors, or take the signal
    // that stops a script; all of it is put back after each of its calls.
    const platform::terminationHandling termination = platform::terminationHandling::current();
    const platform::standardDescriptors streams = platform::standardDescriptors::current();
    // Put right once beforehand, so that a change made earlier is not blamed on this library by
    // the first putBack.
    if (const std::string changed = platform::threadInterrupt::restoreAction(); !changed.empty())
        KVLOGO_W << "The script interruption signal (" << platform::threadInterrupt::signalName()
                 << ") had been changed (" << changed << "); put back";
    // Called after loading, after the handshake and after unloading; the argument only names the
    // step in the warning. An empty answer from a restore means that nothing had changed.
    const auto putBack = [&](const char* during) {
        if (const std::string changed = termination.putBack(); !changed.empty())
            KVLOGO_W << "Extension library " << file.realPath() << " changed the program's termination handling "
                     << during << " (" << changed << "); put back";
        if (const std::string changed = streams.putBack(); !changed.empty())
            KVLOGO_W << "Extension library " << file.realPath() << " changed the program's standard streams "
                     << during << " (" << changed << "); put back";
        if (const std::string changed = platform::threadInterrupt::restoreAction(); !changed.empty())
            KVLOGO_W << "Extension library " << file.realPath() << " changed the script interruption signal ("
                     << platform::threadInterrupt::signalName() << ") " << during << " (" << changed
                     << "); put back";
    };
    std::string error;
    void* library = nullptr;
    // A throw leaves library null, so it ends in the same refusal as a library that could not be
    // opened, with the text of the exception as the message.
    try {
        library = platform::openLibraryFile(file.descriptor(), error);
    } catch (...) {
        error = "its start-up code threw " + currentExceptionText();
    }
    // Done before the result is looked at, since constructors may have run even when opening
    // failed.
    putBack("while it loaded");
    if (!library) {
        KVLOGO_W << "Probe ext library failed: " << name << " errCode = 0 message: " << error;
        return {};
    }
    {
        // Entered before the handshake, so a fault or exit inside it can already be claimed. The
        // texts are built here because claimEnd may run while the faulting thread holds the
        // allocator's lock.
        std::lock_guard guard(codeLock_);
        const std::string until = "; the next start leaves it out until " + crashMarkPath(name) + " is removed\n";
        for (const auto& [first, end] : platform::libraryCodeRanges(library))
            code_.push_back({first, end, name, crashMarkPath(name),
                             crashMarkText(file.realPath(), uint64_t(file.device()), uint64_t(file.inode()),
                                           kMarkedForFault),
                             name + "\n" + file.realPath() + "\n",
                             "The fault lies in extension library " + file.realPath() + " (" + name + ")" + until,
                             crashMarkText(file.realPath(), uint64_t(file.device()), uint64_t(file.inode()),
                                           kMarkedForExit),
                             name + "\n" + file.realPath() + "\n" + kMarkedForExit + "\n",
                             "Extension library " + file.realPath() + " (" + name +
                                 ") called exit, and nobody had asked the program to end; the program ends" + until});
    }
    KVLOGO_V << "Creating ext instance for " << name << " hlib=" << library;
    // The handshake runs in this constructor, with neither lock held.
    auto extension = std::make_shared<loadedExtension>(this, library, name);
    putBack("in its handshake");
    // An extension that is not valid is still stored when its tasks run, so users of the list have
    // to ask isValid and not just test the pointer.
    if (extension->isValid())
        return {library, std::move(extension)};
    // Its handshake started tasks that still run its code: it stays loaded,
    // though not accepted, until the manager goes.
    if (extension->hasLiveTasks()) {
        KVLOGO_W << "Refused extension library kept loaded while its tasks run: " << name;
        return {library, std::move(extension)};
    }
    // The extension was built on the library handle and goes first; closing the library first
    // could unmap code its release still needs.
    extension.reset();
    platform::closeLibrary(library);
    putBack("while it was unloaded");
    // Dropped only after the close, so a fault while the library is unloading is still laid at its
    // door. Kept longer, the range could blame this library for other code mapped at the same
    // addresses.
    forgetCode(name);
    return {};
}

// A library may have several code ranges, all entered under its name, so they go together.
void extManager::forgetCode(const std::string& name) {
    std::lock_guard guard(codeLock_);
    std::erase_if(code_, [&](const codeRange_t& range) { return range.name == name; });
}

std::string extManager::loadingMarkPath() const {
    return kvUtils::withTrailingBackslash(host_.folder) + loadingMarkName;
}

bool extManager::loadingMarkLeft(const std::string& folder) {
    std::error_code ec;
    // With the error_code form a folder or file that cannot be examined counts as no mark and does
    // not throw.
    return std::filesystem::is_regular_file(kvUtils::withTrailingBackslash(folder) + loadingMarkName, ec);
}

bool extManager::libraryEndedTheRun(const std::string& folder) {
    std::error_code ec;
    return loadingMarkLeft(folder) ||
           std::filesystem::is_regular_file(kvUtils::withTrailingBackslash(folder) + crashNoteName, ec);
}

std::string extManager::crashMarkPath(const std::string& name) const {
    return kvUtils::withTrailingBackslash(host_.folder) + name + crashMarkSuffix;
}

void extManager::takeOverLoadingMark() {
    std::error_code ignored;
    // A fault its code caused, in whatever thread (its crash mark written already).
    const std::string note = kvUtils::withTrailingBackslash(host_.folder) + crashNoteName;
    // The note is read before the loading mark because it decides whether that mark counts. If the
    // note names a.so and the mark names b.so, b.so was merely starting when a.so failed: b.so
    // gets no crash mark and only a.so is reported.
    std::string faulted;
    std::string faultedPath;
    std::string how; // empty: a fault; kMarkedForExit: its code called exit
    if (std::ifstream in(note); in) {
        std::getline(in, faulted);
        std::getline(in, faultedPath);
        std::getline(in, how);
        in.close();
        std::filesystem::remove(note, ignored);
    }
    std::string name;
    if (std::ifstream in(loadingMarkPath()); in) {
        std::string realPath;
        std::string identity;
        std::getline(in, name);
        std::getline(in, realPath);
        std::getline(in, identity);
        in.close();
        // A fault in one library's code ends the program while another's
        // start may be under way: the crash note names the one to blame.
        if (!name.empty() && name.find('/') == std::string::npos && (faulted.empty() || faulted == name)) {
            // An identity that cannot be read leaves a mark with the path alone. It still leaves
            // the library out under this name, but other names of the same file are not matched.
            uint64_t device = 0;
            uint64_t inode = 0;
            if (readIdentity(identity, device, inode))
                writeCrashMark(crashMarkPath(name), realPath, device, inode);
            else
                std::ofstream(crashMarkPath(name), std::ios::trunc) << realPath << "\n";
            KVLOGO_E << "The program ended while loading extension library " << realPath
                     << "; it is left out until " << crashMarkPath(name) << " is removed";
        }
        // Removed even when it was not used, so one ended run is judged once and not again at
        // later starts.
        std::filesystem::remove(loadingMarkPath(), ignored);
    }
    // The same library both name is told once.
    if (!faulted.empty() && faulted != name) {
        if (how == kMarkedForExit)
            KVLOGO_E << "The program's last run was ended by extension library " << faultedPath
                     << ", which called exit; it is left out until " << crashMarkPath(faulted) << " is removed";
        else
            KVLOGO_E << "The program's last run ended by a fault in extension library " << faultedPath
                     << "; it is left out until " << crashMarkPath(faulted) << " is removed";
    }
}

void extManager::leaveOutLastLoaded() {
    const std::string list = kvUtils::withTrailingBackslash(host_.folder) + loadedListName;
    std::ifstream in(list);
    std::string named;
    std::string marks;
    // A record is three lines: name, real path, identity. One cut short ends the loop and is
    // ignored.
    for (std::string name, realPath, identity; std::getline(in, name) && std::getline(in, realPath) &&
                                                 std::getline(in, identity);) {
        // The name becomes part of the mark's path, and a slash in it would put the mark outside
        // the folder.
        if (name.empty() || name.find('/') != std::string::npos)
            continue;
        const std::string mark = crashMarkPath(name);
        std::error_code ec;
        // A mark that is already there stays as it is, because its reason may be more exact than
        // the one written here.
        if (!std::filesystem::exists(mark, ec)) {
            uint64_t device = 0;
            uint64_t inode = 0;
            // Without an identity the second line is left empty, so that the reason still stands
            // on the third line, where markReason looks for it.
            if (readIdentity(identity, device, inode))
                writeCrashMark(mark, realPath, device, inode, kMarkedForDeaths);
            else
                std::ofstream(mark, std::ios::trunc) << realPath << "\n\n" << kMarkedForDeaths << "\n";
        }
        // Recorded even when the mark existed before, so leftOut does not add a notification of
        // its own for a library named in the one below.
        leftOutByNet_.push_back(name);
        named += (named.empty() ? "" : ", ") + realPath + " (remove " + mark + " to load it again)";
        marks += (marks.empty() ? "" : ", ") + mark;
    }
    if (leftOutByNet_.empty())
        return;
    KVLOGO_E << "The program died again and again soon after its start and nothing named the cause: every "
                "extension library it loaded is left out: "
             << named;
    if (!host_.notifications)
        return;
    if (notifications::notificationElement* element = host_.notifications->create())
        element->setKind({2, 0})
            .setContext(trContext)
            .setTitle(KV_TRANSLATE_NOOP("ext::extManager", "Extension libraries left out"))
            .setText(KV_TRANSLATE_NOOP("ext::extManager",
                                       "The program died again and again soon after its start, and nothing named "
                                       "the cause. Every extension library it had loaded is left out until its "
                                       "mark is removed: %1"))
            .setTextArg(marks)
            .setPriority(1000)
            .setVisible(true)
            .setSticky(true)
            .setTimeout(0.0);
}

void extManager::listLoaded() {
    std::string text;
    {
        std::lock_guard guard(lock_);
        // hlib, not acceptance, decides: a refused library kept loaded for its running tasks is
        // listed too, since its code can still end the program.
        for (const auto& record : libraries_)
            if (record.hlib && record.identified)
                text += record.name + "\n" + record.realPath + "\n" + kvUtils::integerText(record.device) + " " +
                        kvUtils::integerText(record.inode) + "\n";
    }
    const std::string list = kvUtils::withTrailingBackslash(host_.folder) + loadedListName;
    std::error_code ignored;
    // With nothing loaded the old list has to go, or a later start with the leave-out option would
    // mark libraries that were not loaded in the run that died.
    if (text.empty())
        std::filesystem::remove(list, ignored);
    else
        std::ofstream(list, std::ios::trunc) << text;
}

std::vector<std::pair<std::string, std::string>> extManager::loadedByTheLastRun(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> loaded;
    // No list, or one that cannot be opened, gives an empty result. The first of each pair is the
    // real path, the second the mark that would leave the library out.
    std::ifstream in(kvUtils::withTrailingBackslash(folder) + loadedListName);
    for (std::string name, realPath, identity; std::getline(in, name) && std::getline(in, realPath) &&
                                                 std::getline(in, identity);)
        if (!name.empty() && name.find('/') == std::string::npos)
            loaded.emplace_back(realPath, kvUtils::withTrailingBackslash(folder) + name + crashMarkSuffix);
    return loaded;
}

std::vector<extManager::crashMark_t> extManager::readCrashMarks() const {
    std::vector<crashMark_t> marks;
    const std::string suffix = crashMarkSuffix;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(host_.folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // A file named just ".crashed" has no library name in front of the suffix and is passed
        // over.
        if (file.size() <= suffix.size() || !file.ends_with(suffix))
            continue;
        crashMark_t mark;
        mark.path = kvUtils::withTrailingBackslash(host_.folder) + file;
        std::ifstream in(it->path());
        std::string realPath;
        std::string identity;
        std::getline(in, realPath);
        std::getline(in, identity);
        // A mark without a readable identity is returned all the same, but leftOut does not match
        // it by file.
        mark.identified = readIdentity(identity, mark.device, mark.inode);
        marks.push_back(std::move(mark));
    }
    return marks;
}

bool extManager::leftOut(const std::string& name, const std::string& path, uint64_t device, uint64_t inode) {
    if (name.empty())
        return false;
    // Its own name's mark, or a mark of the same file under another name.
    std::string mark = crashMarkPath(name);
    std::error_code ec;
    // The library's own mark counts by its mere presence, whatever it holds. The other marks are
    // read only when there is none: if a.so is marked with device 2049 and inode 131, b.so linked
    // to the same file is left out through the mark of a.so.
    if (!std::filesystem::exists(mark, ec)) {
        mark.clear();
        if (device != 0 || inode != 0)
            for (const crashMark_t& m : readCrashMarks())
                if (m.identified && m.device == device && m.inode == inode) {
                    mark = m.path;
                    break;
                }
        if (mark.empty())
            return false;
    }
    const std::string reason = markReason(mark);
    // These defaults serve a mark with no third line, and also one whose third line is not a known
    // reason.
    const char* why = "the program ended while loading it";
    const char* text = KV_TRANSLATE_NOOP("ext::extManager",
                                         "The program ended while it was loading an extension library. That "
                                         "library is left out until its mark %1 is removed.");
    if (reason == kMarkedForFault) {
        why = "a fault in its code ended the program";
        text = KV_TRANSLATE_NOOP("ext::extManager",
                                 "A fault in an extension library's code ended the program. That library is left "
                                 "out until its mark %1 is removed.");
    } else if (reason == kMarkedForExit) {
        why = "its code called exit and ended the program";
        text = KV_TRANSLATE_NOOP("ext::extManager",
                                 "An extension library's code called exit and ended the program. That library is "
                                 "left out until its mark %1 is removed.");
    } else if (reason == kMarkedForDeaths) {
        why = "it was loaded when the program died again and again soon after its start with nothing to name the "
              "cause";
        text = KV_TRANSLATE_NOOP("ext::extManager",
                                 "The program died again and again soon after its start while an extension library "
                                 "was loaded, and nothing named the cause. That library is left out until its mark "
                                 "%1 is removed.");
    }
    KVLOGO_W << "Extension library left out: " << path << ": " << why << "; remove " << mark << " to load it again";
    // Those the net left out at this start are in its own notification.
    if (!host_.notifications ||
        std::find(leftOutByNet_.begin(), leftOutByNet_.end(), name) != leftOutByNet_.end())
        return true;
    if (notifications::notificationElement* element = host_.notifications->create())
        element->setKind({2, 0})
            .setContext(trContext)
            .setTitle(KV_TRANSLATE_NOOP("ext::extManager", "Extension library left out"))
            .setText(text)
            .setTextArg(mark)
            .setPriority(1000)
            .setVisible(true)
            .setSticky(true)
            .setTimeout(0.0);
    return true;
}

// A fault and an exit are attributed alike; they differ only in which of the prepared texts
// claimEnd writes.
bool extManager::claimFault(std::span<const uint64_t> codeAddresses) {
    return claimEnd(codeAddresses, false);
}

bool extManager::claimExit(std::span<const uint64_t> codeAddresses) {
    return claimEnd(codeAddresses, true);
}

// On the crash monitor, the faulting thread parked holding whatever it held,
// or on a thread in exit beside running ones: system calls on texts made at
// load only.
bool extManager::claimEnd(std::span<const uint64_t> codeAddresses, bool exit) {
    // Locking is deferred because waiting without limit could hang the ending program: the thread
    // that holds the lock may be stopped for good.
    std::unique_lock guard(codeLock_, std::defer_lock);
    // The faulting thread may be this manager's, between two lines that hold it.
    for (int tries = 0; !guard.try_lock(); ++tries) {
        // 100 pauses of 5 ms make about half a second, after which the end goes unclaimed.
        if (tries >= 100)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The end address is not part of the range, so two ranges that touch never both hold one
    // address.
    const auto inside = [](uint64_t address, uint64_t first, uint64_t end) { return address >= first && address < end; };
    // The first address that lies in known code decides. For system library, extension, program,
    // the first matches nothing and the extension is blamed; for program, extension, the result is
    // false. Addresses in neither kind of code are passed over.
    for (const uint64_t address : codeAddresses) {
        // The program's own code faulted, whoever called it.
        for (const auto& [first, end] : programCode_)
            if (inside(address, first, end))
                return false;
        for (const codeRange_t& range : code_) {
            if (!inside(address, range.first, range.end))
                continue;
            // The crash mark goes first because it is what leaves the library out. If the process
            // is stopped before the note is written, the next start still skips the library.
            platform::writeWholeFile(range.markPath.c_str(), exit ? range.exitMarkText : range.markText);
            // Only the first line, the library's name, is needed, so it does not matter if a long
            // path after it is cut off.
            char loading[512];
            const std::string_view loadingText(loading,
                                               platform::readFileStart(loadingMarkFile_.c_str(), loading, sizeof(loading)));
            // A loading mark of another library, whose start was under way,
            // would blame it. One of this library is no proof either: a thread
            // of the library may fault while the loading thread, not parked,
            // goes on and removes the mark. The note tells the next start.
            if (loadingText.substr(0, loadingText.find('\n')) != range.name)
                platform::removeFile(loadingMarkFile_.c_str());
            platform::writeWholeFile(crashNoteFile_.c_str(), exit ? range.exitNoteText : range.noteText);
            platform::writeErrorText(exit ? range.exitLine : range.faultLine);
            return true;
        }
    }
    return false;
}

void extManager::unloadLibrary(const std::string& name) {
    std::lock_guard guard(lock_);
    for (auto& record : libraries_) {
        if (record.name != name)
            continue;
        // Already unloaded or never loaded: a second call for the same name does nothing.
        if (!record.hlib)
            return;
        KVLOGO_I << "Unloading extension library: " << name;
        // This gives up the manager's reference only. An extension handed out by findByGuid or to
        // a component factory lives on until its last holder lets go.
        record.extension.reset();
        // Its code stays mapped until the process ends: a thread the library
        // started itself may still run it, and nothing tells when it ends.
        record.hlib = nullptr;
        return;
    }
}

void extManager::componentsFactoryIsOnline(comps::componentFactory& factory) {
    // Held through the whole loop, addEntry included, so nothing called from there may use a
    // manager method that takes lock_.
    std::lock_guard guard(lock_);
    for (const auto& record : libraries_) {
        if (!record.extension || !record.extension->isValid() || record.extension->isStopped() ||
            !record.extension->getDecoders())
            continue;
        decodersRoot* root = record.extension->getDecoders();
        // An extension with decoders but no collection offers no types and is skipped without a
        // message.
        ifaceTypesCollection* collection = root->getCollection();
        if (!collection)
            continue;
        for (const auto& type : collection->getRecords())
            factory.addEntry(comps::externalTelemetryDecoder::factoryEntry(record.extension, type.uid,
                                                                           factory.decoders()));
    }
}

sharedNamedRef_t extManager::findByGuid(const std::string& guid) {
    // The first valid match in list order wins, and no match gives an empty name with a null
    // extension. The returned pointer keeps the extension alive even if it is unloaded afterwards.
    std::lock_guard guard(lock_);
    for (const auto& record : libraries_)
        if (record.extension && record.extension->isValid() && record.extension->getGuid() == guid)
            return {record.name, record.extension};
    return {};
}

int extManager::getLanguage() const {
    return languageRu;
}

std::vector<extLibRecord_t> extManager::records() const {
    // The copies share the extension pointers, so a list kept by the caller also keeps those
    // extensions from being released.
    std::lock_guard guard(lock_);
    return libraries_;
}

std::shared_ptr<kvApp::extensionServices> makeExtensionManager(kvApp::kvApplication& app) {
    // The folder and the start bound keep their defaults, "./kvExtensions/" under the working
    // directory and 10 seconds for one library.
    extManager::host_t host;
    host.application = &app;
    host.commandLine = app.getCommandLine();
    host.tasks = app.getTaskControl();
    host.notifications = app.getNotifications();
    // The constructor does the whole start-up, so by the time this returns the libraries have been
    // loaded or refused. The application's command line, tasks and notifications must therefore be
    // ready before the call.
    return std::make_shared<extManager>(std::move(host));
}

} // namespace ext
