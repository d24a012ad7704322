#pragma once
// One extension library after the handshake: the program's root object for
// it (the "getObj" method and the "global" child), what the library handed
// back (its method and object getters, its info) and the objects the program
// made for it. The library is told nothing when it is refused or released.
// Every call into the library's code goes through callIn (or an sdkMethod,
// which does the same): what it throws is caught there, the library is
// refused (during the handshake) or stopped (later) with a warning naming
// the file and what it threw, and nothing of a stopped library is called again.
#include "extensions/common/extBoundary.h"
#include "extensions/common/localizedName.h"
#include "extensions/common/sdkObjects.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ext {

class extManager;
class decodersRoot;
class loadedExtension;

// The info text of a library, parsed.
class initObj {
public:
    initObj() = default;
    // Null is refused unread.
    explicit initObj(const char* text);
    bool isValid() const { return valid; }

    localizedName_t name;
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
    uint32_t versionBuild = 0;
    std::string guid;
    bool valid = false;
    std::string error; // why the text was refused
};

// The child "global" of the root: log and task methods for the library.
class appGlobals : public zmsdk::methodsList, public zmsdk::objectsList {
public:
    explicit appGlobals(loadedExtension* extension);
    loadedExtension* getExtension() const { return extension_; }

private:
    loadedExtension* const extension_;
};

class loadedExtension : public zmsdk::methodsList, public zmsdk::objectsList {
public:
    // Performs the handshake; isValid tells whether the library was accepted.
    // A refusal is logged as one warning naming the file and the reason.
    loadedExtension(extManager* owner, void* module, std::string fileName);
    ~loadedExtension() override;

    bool isValid() const { return valid_; }
    // Its code threw: it is called no more, and its tasks are told to end.
    bool isStopped() const { return stopped_.load(); }
    // Runs a call into the library's code, what names it in the warning;
    // false when the library is stopped (no call made) or the call threw.
    template <typename F> bool callIn(const std::string& what, F&& call) noexcept {
        if (isStopped())
            return false;
        try {
            call();
            return true;
        } catch (...) {
            threwFrom(what);
            return false;
        }
    }
    // Inside a catch: the library's code threw from what; it is stopped and told.
    void threwFrom(const std::string& what) noexcept;
    decodersRoot* getDecoders() const { return decoders_.get(); }
    // The name in the manager's language.
    std::string getName() const;
    std::string getGuid() const { return info_.guid; }
    std::string getFileName() const { return fileName_; }
    // How the extension's own log lines name it: its guid once its info is
    // read, its file name before (during its extInit).
    std::string logName() const;
    extManager* getManager() const { return owner_; }
    methodGetter_t methodGetter() const { return entry_; }
    objectGetter_t objectGetter() const { return objectGetter_; }
    zmsdk::sdkHandle_t rootHandle() { return methodsList::handle(); }
    // Task objects made through this extension's global object that still
    // live: a refused library is not freed under them.
    void taskStarted() { ++liveTasks_; }
    void taskEnded() { --liveTasks_; }
    bool hasLiveTasks() const { return liveTasks_.load() > 0; }

private:
    // Empty when accepted; else the reason of the refusal.
    std::string handshake();

    extManager* const owner_;
    void* const module_;
    const std::string fileName_;
    mutable std::mutex infoLock_; // the info is set while extension threads may log
    extInit_t init_ = nullptr;
    methodGetter_t entry_ = nullptr;
    objectGetter_t objectGetter_ = nullptr;
    bool valid_ = false;
    std::atomic<bool> stopped_{false};
    bool handshakeDone_ = false; // under infoLock_
    std::string failure_;        // what the library threw during its handshake; under infoLock_
    std::unique_ptr<decodersRoot> decoders_;
    std::unique_ptr<appGlobals> global_;
    initObj info_;
    std::atomic<int> liveTasks_{0};
};

// The program's getters as the library calls them.
void* hostGetMethod(zmsdk::sdkHandle_t object, const char* name);
zmsdk::sdkHandle_t hostGetObj(zmsdk::sdkHandle_t object, const char* name);

} // namespace ext
