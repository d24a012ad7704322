#pragma once
// Finds the extension libraries of the station at start-up ("kv_ext_x64_*.so"
// down to three folder levels below "kvExtensions/", plus the one named by
// "--add-extension"), loads each file name once, keeps the accepted ones and
// frees every library when it goes. Nothing is rescanned later. Each real
// file loads once, however many names or links lead to it. Before it calls
// into a library (its loading and handshake) the manager leaves a mark in
// the folder naming it; a start that finds the mark (the program ended during
// that call) turns it into the library's crash mark "<file name>.crashed",
// and a library with a crash mark is left out, with a warning and a
// notification, until the operator removes the mark.
#include "appCore/extensionServices.h"
#include "appCore/runnableAppIface.h"

#include <memory>
#include <mutex>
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
    // Set for accepted extensions, and for a refused one whose tasks still run.
    std::shared_ptr<loadedExtension> extension;
};

struct sharedNamedRef_t {
    std::string name;
    std::shared_ptr<loadedExtension> extension;
};

class extManager : public kvApp::extensionServices, private runnableAppIface {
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
    static constexpr const char* trContext = "ext::extManager";

    struct host_t {
        kvApp::kvApplication* application = nullptr; // lists the manager as runnable; may be null
        const kv::commandLineActions* commandLine = nullptr;
        kvApp::taskControl* tasks = nullptr; // where extension tasks run; null: they never run
        notifications::notifications* notifications = nullptr; // where a left-out library is told; may be null
        std::string folder = defaultFolder;
    };

    // Does the whole start-up work: scan, command-line library, probing.
    explicit extManager(host_t host);
    ~extManager() override;

    void rescanExtFiles();
    void foundExtLibFile(const std::string& path);
    void probeLibraries();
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

private:
    struct loaded_t {
        void* library = nullptr;
        std::shared_ptr<loadedExtension> extension;
    };
    // Checks, opens and hands the library its handshake; null library: refused.
    loaded_t loadLibrary(const std::string& name, const std::string& path);
    // The folder's library files, then its subfolders while depth is below
    // walkDepth; a folder that cannot be listed is skipped with what lies below it.
    void walkFolder(const std::string& folder, int depth);
    // A loading mark left by a program that ended in a library's code
    // becomes that library's crash mark.
    void takeOverLoadingMark();
    // True (told) when the library has a crash mark.
    bool leftOut(const std::string& name, const std::string& path);
    std::string loadingMarkPath() const;

    const host_t host_;
    mutable std::mutex lock_;
    std::vector<extLibRecord_t> libraries_;
};

// The factory the program entry hands the application (startOptions_t).
std::shared_ptr<kvApp::extensionServices> makeExtensionManager(kvApp::kvApplication& app);

} // namespace ext
