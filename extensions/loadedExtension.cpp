#include "extensions/loadedExtension.h"
#include "extensions/common/foreignCall.h"
#include "extensions/common/hostCall.h"

#include "logControl/logLineText.h"
#include "logControl/processLogger.h"
#include "extensions/extManager.h"
#include "extensions/extObjects/taskObject.h"
#include "extensions/subsystems/decoders/decodersRoot.h"
#include "platform/dynamicLibrary.h"
#include "utilities/jsonAccess.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <sstream>

KV_LOG_GROUP("extnsn", "Extension entity", 6);

namespace ext {

namespace {

logGroup_t initObjGroup("exIntObj", "Extensions: init obj", 4);

constexpr int64_t versionMissing = 65535;
constexpr int64_t buildMissing = -1;
constexpr uint8_t maxSeverity = 6;

int hostLogWrite(zmsdk::sdkHandle_t global, uint8_t severity, const char* file, int line, const char* function,
                 const char* text) {
    return hostCall<int>(zmsdk::sdkNotNow, [&]() -> int {
        auto* self = zmsdk::sdkExtensionObject::fromHandle<appGlobals>(global);
        if (!self)
            return zmsdk::sdkWrongObject;
        if (severity > maxSeverity)
            return zmsdk::sdkNotFound;
        // Written whatever the group and logger levels: the extension chose to say it.
        // Each of its texts stays within the one line of the record.
        const std::string functionText = kvLog::oneLineText(function ? function : "");
        const std::string fileText = kvLog::oneLineText(file ? file : "");
        // Declared first, so that it outlives the record: the library's line
        // takes at most its share of the log.
        const kvLog::outsideLines outside;
        kvLog::recordBuilder record(severity, functionText.c_str(), line < 0 ? 0u : uint32_t(line),
                                    fileText.c_str(), nullptr);
        record.stream() << "Extension [" << kvLog::oneLineText(self->getExtension()->logName())
                        << "]: " << kvLog::oneLineText(text ? text : "");
        return zmsdk::sdkOk;
    });
}

zmsdk::sdkHandle_t hostTaskCreate(zmsdk::sdkHandle_t global, const char* name, zmsdk::sdkHandle_t task,
                                  taskObject::work_t work, void* argument) {
    return hostCall<zmsdk::sdkHandle_t>(zmsdk::sdkHandle_t{}, [&]() -> zmsdk::sdkHandle_t {
        auto* self = zmsdk::sdkExtensionObject::fromHandle<appGlobals>(global);
        if (!self)
            return nullptr;
        loadedExtension* extension = self->getExtension();
        auto* made = new taskObject(extension->getManager()->getTasks(), name ? name : "", work, extension,
                                    task, argument);
        return made->handle();
    });
}

int hostTaskDelete(zmsdk::sdkHandle_t global, zmsdk::sdkHandle_t task) {
    return hostCall<int>(zmsdk::sdkNotNow, [&]() -> int {
        if (!zmsdk::sdkExtensionObject::fromHandle<appGlobals>(global))
            return zmsdk::sdkWrongObject;
        if (!task)
            return zmsdk::sdkNotFound;
        auto* object = zmsdk::sdkExtensionObject::fromHandle<taskObject>(task);
        if (!object)
            return zmsdk::sdkNotFound;
        delete object;
        return zmsdk::sdkOk;
    });
}

} // namespace

void* hostGetMethod(zmsdk::sdkHandle_t object, const char* name) {
    return hostCall<void*>(nullptr, [&]() -> void* {
        auto* list = zmsdk::sdkExtensionObject::fromHandle<zmsdk::methodsList>(object);
        if (!list || !name)
            return nullptr;
        return reinterpret_cast<void*>(list->findMethod(name));
    });
}

zmsdk::sdkHandle_t hostGetObj(zmsdk::sdkHandle_t object, const char* name) {
    return hostCall<zmsdk::sdkHandle_t>(zmsdk::sdkHandle_t{}, [&]() -> zmsdk::sdkHandle_t {
        auto* list = zmsdk::sdkExtensionObject::fromHandle<zmsdk::objectsList>(object);
        if (!list || !name)
            return nullptr;
        return list->findObject(name);
    });
}

initObj::initObj(const char* text) {
    // The extension's refusal line gives the reason; the trace keeps it too.
    const auto fail = [this](const char* reason) {
        error = reason;
        KVLOG_AT(initObjGroup, ::kvLog::verbose, this) << reason;
    };
    if (!text) {
        fail("Extension init obj: invalid JSON Obj");
        return;
    }
    const nlohmann::json info = nlohmann::json::parse(text, nullptr, false);
    if (!info.is_object()) {
        fail("Extension init obj: invalid JSON Obj");
        return;
    }
    if (!name.read(kvUtils::jsonFindKey(info, "name"))) {
        fail("Info failure: invalid 'name' field");
        return;
    }
    guid = kvUtils::jsonValueText(info, "guid");
    if (guid.size() <= 2) {
        fail("Info failure: invalid 'guid' field");
        return;
    }
    const nlohmann::json* version = kvUtils::jsonFindKey(info, "version");
    if (!version || !version->is_object()) {
        fail("Info failure: invalid 'version' field");
        return;
    }
    const auto as32 = [](int64_t v) { return int64_t(int32_t(v)); };
    const int64_t major = as32(kvUtils::jsonGetInt(*version, "maj", versionMissing));
    const int64_t minor = as32(kvUtils::jsonGetInt(*version, "min", versionMissing));
    const int64_t build = as32(kvUtils::jsonGetInt(*version, "bld", buildMissing));
    if (major == versionMissing || minor == versionMissing || build == buildMissing) {
        fail("Info failure: invalid 'version' data");
        return;
    }
    versionMajor = uint32_t(major);
    versionMinor = uint32_t(minor);
    versionBuild = uint32_t(build);
    valid = true;
}

appGlobals::appGlobals(loadedExtension* extension) : extension_(extension) {
    addMethod("logWrite", &hostLogWrite);
    addMethod("taskDelete", &hostTaskDelete);
    addMethod("taskCreate", &hostTaskCreate);
}

loadedExtension::loadedExtension(extManager* owner, void* module, std::string fileName)
    : owner_(owner), module_(module), fileName_(std::move(fileName)) {
    std::string refusal = handshake();
    {
        // A throw during the handshake is the reason, whatever step it failed.
        const std::lock_guard guard(infoLock_);
        if (!failure_.empty())
            refusal = failure_;
        handshakeDone_ = true;
    }
    if (!refusal.empty()) {
        KVLOGO_W << "Extension library refused: " << fileName_ << ": " << refusal;
        return;
    }
    valid_ = true;
    KVLOGO_I << "Extension successfully loaded: " << info_.name.firstText() << ", " << fileName_;
}

void loadedExtension::threwFrom(const std::string& what) noexcept {
    try {
        const std::string text = what + " threw " + currentExceptionText();
        const bool first = !stopped_.exchange(true);
        {
            // During the handshake the refusal tells it.
            const std::lock_guard guard(infoLock_);
            if (!handshakeDone_) {
                if (failure_.empty())
                    failure_ = text;
                return;
            }
        }
        if (first)
            KVLOGO_W << "Extension stopped: " << fileName_ << ": " << text;
        else
            KVLOGO_V << "Extension " << fileName_ << " again: " << text;
    } catch (...) {
        stopped_.store(true);
    }
}

std::string loadedExtension::logName() const {
    const std::lock_guard guard(infoLock_);
    return info_.guid.empty() ? fileName_ : info_.guid;
}

loadedExtension::~loadedExtension() {
    decoders_.reset();
    global_.reset();
}

std::string loadedExtension::handshake() {
    void* const symbol = platform::librarySymbol(module_, extInitName);
    if (!symbol)
        return "no extInit export";
    // Data under the name would be "called" into a crash.
    if (!platform::librarySymbolIsFunction(symbol))
        return "extInit is not a function";
    init_ = reinterpret_cast<extInit_t>(symbol);
    global_ = std::make_unique<appGlobals>(this);
    addMethod("getObj", &hostGetObj);
    addObject("global", global_->handle());

    const extInitIn_t in{sizeof(extInitIn_t), 0, rootHandle(), &hostGetMethod};
    extInitOut_t out;
    std::memset(&out, 0, sizeof(out));
    out.size = sizeof(extInitOut_t);
    bool accepted = false;
    if (!callIn(extInitName, [&] { accepted = init_(&in, &out); }))
        return "extInit failed";
    if (!accepted)
        return "extInit answered false";
    if (!out.entry)
        return "no entry point";
    entry_ = out.entry;
    void* getter = nullptr;
    if (!callIn("its entry function for getObj", [&] { getter = entry_(rootHandle(), "getObj"); }))
        return "its entry function failed";
    objectGetter_ = reinterpret_cast<objectGetter_t>(getter);
    if (!objectGetter_)
        return "no getObj method";
    if ((out.abilities & abilitiesKnown) == 0)
        return "unknown ability value " + std::to_string(out.abilities);
    // The info first: what follows names the extension.
    initObj info(out.info);
    if (!info.isValid())
        return info.error;
    {
        const std::lock_guard guard(infoLock_);
        info_ = std::move(info);
    }
    if (out.abilities & abilityDecoders) {
        auto root = std::make_unique<decodersRoot>(this);
        if (!root->init() || isStopped())
            return "its decoder interface did not initialize";
        decoders_ = std::move(root);
        KVLOGO_V << "Decoder interface init OK: " << fileName_;
    }
    return {};
}

std::string loadedExtension::getName() const {
    return info_.name.text(owner_ ? owner_->getLanguage() : languageRu);
}

} // namespace ext
