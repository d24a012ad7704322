#pragma once
// Finds the extension libraries of the station at start-up ("kv_ext_x64_*.so"
// down to three folder levels below "kvExtensions/", plus the one named by
// "--add-extension"), loads each file name once, keeps the accepted ones and
// releases every extension when it goes; their libraries stay mapped until
// the process ends, since a thread a library started may still run their
// code. Nothing is rescanned later. Each real
// file loads once, however many names or links lead to it. Before it calls
// into a library (its loading and handshake) the manager leaves a mark in
// the folder naming it; a start that finds the mark (the program ended during
// that call) turns it into the library's crash mark "<file name>.crashed";
// a fault in a library's code later on (any thread) leaves its crash mark
// too. A mark names the real file (device and inode): every name of a marked
// file is left out, with a warning and a notification, until the operator
// removes the mark. A library's start (its loading, handshake and, when
// refused, its unloading) is bounded (extStartWatch.h); its ELF constructors
// run first in the probe program (platform::probeLibraryFile), and a library
// whose probe fails is left out with its crash mark. Whatever a library's
// start changed of the program's termination handling, of fds 0-2 and of the
// signal that interrupts a script is put back and told.
// An exit nobody asked for, called from a library's code, is laid at its door
// as a fault is (installForeignCodeExitHook). The libraries a start loaded
// are listed in the folder; a start the launcher gives
// "--leave-out-extensions" (deaths that nothing named) marks each of them.
#include "appCore/extensionServices.h"
#include "appCore/runnableAppIface.h"
#include "debugging/criticalFaults.h"

#include <cstdint>

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace kv {
class commandLineActions;
}
namespace kvApp {
class kvApplication;
class taskControl;
} // namespace kvApp
namespace notifications {
class notifications;
}

namespace ext {

class extensionFile;
class loadedExtension;

struct extLibRecord_t {
    void* hlib = nullptr;
    bool probed = false;
    std::string path;
    std::string name; // the file name; unique in the list
    // The file that was opened for loading, when it was: device and inode.
    bool identified = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string realPath;
    // Set for accepted extensions, and for a refused one whose tasks still run.
    std::shared_ptr<loadedExtension> extension;
};

struct sharedNamedRef_t {
    std::string name;
    std::shared_ptr<loadedExtension> extension;
};

class extManager : public kvApp::extensionServices, private runnableAppIface, private foreignCodeFaults {
public:
    static constexpr const char* defaultFolder = "./kvExtensions/";
    static constexpr const char* filePrefix = "kv_ext_x64_";
    static constexpr const char* fileExtension = ".so";
    static constexpr int walkDepth = 3;
    static constexpr const char* addExtensionOption = "--add-extension";
    // In the folder: the library being loaded, while the program is in its code.
    static constexpr const char* loadingMarkName = "kv_ext_loading.mark";
    // In the folder, after the file name: the library is left out.
    static constexpr const char* crashMarkSuffix = ".crashed";
    // In the folder: a library's code crashed the program (or called exit);
    // its crash mark is written. The next start takes it away.
    static constexpr const char* crashNoteName = "kv_ext_crash.mark";
    // In the folder: the libraries the last start loaded.
    static constexpr const char* loadedListName = "kv_ext_loaded.list";
    // The bound of one library's start.
    static constexpr uint64_t defaultStartBoundMs = 10 * 1000;
    static constexpr const char* trContext = "ext::extManager";

    struct host_t {
        kvApp::kvApplication* application = nullptr; // lists the manager as runnable; may be null
        const kv::commandLineActions* commandLine = nullptr;
        kvApp::taskControl* tasks = nullptr; // where extension tasks run; null: they never run
        notifications::notifications* notifications = nullptr; // where a left-out library is told; may be null
        std::string folder = defaultFolder;
        uint64_t startBoundMs = defaultStartBoundMs;
    };

    // Does the whole start-up work: scan, command-line library, probing.
    explicit extManager(host_t host);
    ~extManager() override;

    void rescanExtFiles();
    void foundExtLibFile(const std::string& path);
    void probeLibraries();
    // Releases the library's extension; its code stays mapped.
    void unloadLibrary(const std::string& name);
    void componentsFactoryIsOnline(comps::componentFactory& factory) override;
    sharedNamedRef_t findByGuid(const std::string& guid);
    // Russian: extensions' texts are shown in this language.
    int getLanguage() const;
    kvApp::taskControl* getTasks() const { return host_.tasks; }

    // A copy of the list, for inspection.
    std::vector<extLibRecord_t> records() const;
    // The crash mark of a library file name.
    std::string crashMarkPath(const std::string& name) const;
    // Whether a program ended while it was in a library's code at its start
    // (the loading mark is left in the folder): the next start leaves that
    // library out.
    static bool loadingMarkLeft(const std::string& folder = defaultFolder);
    // Whether a program ended in a library's code (loading mark or crash
    // note left): the next start leaves that library out.
    static bool libraryEndedTheRun(const std::string& folder = defaultFolder);
    // The libraries the last start loaded (their real paths) with the crash
    // marks that would leave them out, for the launcher.
    static std::vector<std::pair<std::string, std::string>> loadedByTheLastRun(
        const std::string& folder = defaultFolder);

private:
    struct loaded_t {
        void* library = nullptr;
        std::shared_ptr<loadedExtension> extension;
    };
    // Checks, opens and hands the library its handshake; null library: refused.
    loaded_t loadLibrary(const std::string& name, const std::string& path);
    // Its probe, loading and handshake, under the start's bound.
    loaded_t startLibrary(const std::string& name, const extensionFile& file);
    void forgetCode(const std::string& name);
    // The folder's library files, then its subfolders while depth is below
    // walkDepth; a folder that cannot be listed is skipped with what lies below it.
    void walkFolder(const std::string& folder, int depth);
    // A loading mark left by a program that ended in a library's code
    // becomes that library's crash mark.
    void takeOverLoadingMark();
    // Marks every library the last start loaded (the launcher's net), telling
    // which in one line and one notification.
    void leaveOutLastLoaded();
    // Lists the libraries loaded now, for the next start and the launcher.
    void listLoaded();
    // True (told) when the library's file has a crash mark, under any of its names.
    bool leftOut(const std::string& name, const std::string& path, uint64_t device, uint64_t inode);
    std::string loadingMarkPath() const;
    // A crash mark: the real path, then device and inode.
    struct crashMark_t {
        std::string path;
        bool identified = false;
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    std::vector<crashMark_t> readCrashMarks() const;
    bool claimFault(std::span<const uint64_t> codeAddresses) override;
    bool claimExit(std::span<const uint64_t> codeAddresses) override;
    // The loaded library whose code comes first among the addresses, before
    // any of the program's own; its marks written and its line said.
    bool claimEnd(std::span<const uint64_t> codeAddresses, bool exit);

    // The code of a loaded library, for the crash handler, with what it
    // writes made beforehand: it may not allocate.
    struct codeRange_t {
        uint64_t first = 0;
        uint64_t end = 0;
        std::string name;
        std::string markPath;
        std::string markText;
        std::string noteText;
        std::string faultLine; // for the error stream
        std::string exitMarkText;
        std::string exitNoteText;
        std::string exitLine;
    };

    const host_t host_;
    mutable std::mutex lock_;
    std::vector<extLibRecord_t> libraries_;
    std::mutex codeLock_; // only this: the crash handler takes it
    std::vector<codeRange_t> code_;
    std::vector<std::pair<uint64_t, uint64_t>> programCode_;
    const std::string loadingMarkFile_; // loadingMarkPath(), made once for the crash handler
    const std::string crashNoteFile_;
    // Marked by this start's net: told in its one notification, not each.
    std::vector<std::string> leftOutByNet_;
};

// The factory the program entry hands the application (startOptions_t).
std::shared_ptr<kvApp::extensionServices> makeExtensionManager(kvApp::kvApplication& app);

} // namespace ext
