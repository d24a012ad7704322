#include "luaFileFormat/luascriptFileFormatComp.h"

#include "appCore/scriptBackstop.h"
#include "components/appComponentsController.h"
#include "logControl/processLogger.h"
#include "formats/formatsHost.h"
#include "luaFileFormat/luaScriptedFormat.h"
#include "luascript/exec/scriptSetAside.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/optionValueAttributes.h"

KV_LOG_GROUP("luaffmt", "Lua scripted file format component", 6);

namespace comps {

namespace {
constexpr const char* defaultName = "Lua scripted file format";
constexpr const char* defaultExtension = "txt";
} // namespace

luascriptFileFormatComp::luascriptFileFormatComp(kvApp::kvApplication& application,
                                                 std::shared_ptr<const formats::formatsHostKeeper> formats)
    : appComponentBase(application), formats_(std::move(formats)) {}

luascriptFileFormatComp::~luascriptFileFormatComp() {
    formatReRegistration(false);
}

const componentDescription& luascriptFileFormatComp::description() {
    static const componentDescription d{dt::trString(defaultName, trContext), componentDescription::creatable,
                                        "comp.lua.fmt"};
    return d;
}

std::string luascriptFileFormatComp::defaultExportScript() {
    return "-- Format export script\r\nreturn \"Script not implemented!\"";
}

std::string luascriptFileFormatComp::defaultImportScript() {
    return "-- Format import script\r\nreturn \"Script not implemented!\"";
}

bool luascriptFileFormatComp::buildConfigDescriptors() {
    auto set = makeDescriptorSet();
    KVLOGO_I << "buildConfigDescriptors for collection " << getOptions()->name() << " ...";
    set->setObjectIdText("class:lua-script\r\ncomponent-id:" + getUid() + "\r\ntype:file-fmt\r\nfile-fmt-id:" +
                         makeFormatId());
    // The script editor reads and writes the scripts through these; a
    // component gone meanwhile gives "" and stores nothing.
    std::weak_ptr<appComponentBase> self = weak_from_this();
    const auto scriptGetter = [self](const std::string& key) {
        return [self, key](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t* attributes) {
            const auto component = self.lock();
            const auto options = component ? component->getOptions() : nullptr;
            if (attributes)
                attributes->handled = options != nullptr;
            return options ? options->getString(key, std::string()) : std::string();
        };
    };
    const auto scriptSetter = [self](const std::string& key) {
        return [self, key](kvOptions::kvOptionDescriptor*, kvOptions::optionValueAttributes_t* attributes,
                           const std::string& text) {
            const auto component = self.lock();
            const auto options = component ? component->getOptions() : nullptr;
            if (options)
                options->setString(key, text, false);
            if (attributes)
                attributes->handled = options != nullptr;
        };
    };
    const auto script = [&](const char* key, const std::string& text, const char* caption) {
        set->newDescriptor()
            ->setPage("Script")
            .setKey(key)
            .setValueType(kvOptions::dvtString)
            .setGroup("")
            .setOwnerClass(trContext)
            .setOrder(10)
            .setCaption(caption)
            .setMultiLine(true)
            .setTextEditorKind("lua")
            .setButtonCaption("Edit...")
            .setActionKind("luaEditor")
            .setTextGetter(scriptGetter(key))
            .setTextSetter(scriptSetter(key))
            .setDefaultString(text);
    };
    script("script.export", defaultExportScript(), "Format export script");
    script("script.import", defaultImportScript(), "Format import script");
    // A script that stayed in one call past its limit ended the program and
    // was set aside: checked while its text is; unchecked, its mark goes and
    // the script runs again.
    // The marks' folder is the one the format's runs are handed.
    const auto markFolder = [keeper = std::weak_ptr<const formats::formatsHostKeeper>(formats_)]() -> std::string {
        const auto held = keeper.lock();
        const auto host = held ? held->host() : nullptr;
        const kvApp::scriptBackstop* backstop = host ? host->ioServices().backstop : nullptr;
        return backstop ? backstop->markFolder() : std::string();
    };
    const auto scriptText = [self](const std::string& key) {
        const auto component = self.lock();
        const auto options = component ? component->getOptions() : nullptr;
        return options ? options->getString(key, std::string()) : std::string();
    };
    const auto setAside = [&](const std::string& scriptKey, const char* caption) {
        set->newDescriptor()
            ->setPage("Script")
            .setKey(scriptKey + ".setaside")
            .setValueType(kvOptions::dvtBool)
            .setGroup("")
            .setOwnerClass(trContext)
            .setOrder(12)
            .setCaption(caption)
            .setDefaultBool(false)
            .setBoolGetter([markFolder, scriptText, scriptKey](kvOptions::kvOptionDescriptor*,
                                                               kvOptions::optionValueAttributes_t* attributes) {
                if (attributes)
                    attributes->handled = true;
                return luascript::isSetAside(markFolder(), scriptText(scriptKey));
            })
            .setBoolSetter([markFolder, scriptText, scriptKey](kvOptions::kvOptionDescriptor*,
                                                               kvOptions::optionValueAttributes_t* attributes,
                                                               bool on) {
                if (attributes)
                    attributes->handled = true;
                // Only the backstop sets a script aside.
                if (!on && luascript::removeSetAsideMark(markFolder(), scriptText(scriptKey)))
                    KVLOG_I << "Set-aside mark of " << scriptKey << " removed on its option page";
            });
    };
    setAside("script.export", "Export script set aside");
    setAside("script.import", "Import script set aside");
    const auto changed = [weak = self](kvOptions::kvOptionDescriptor&) {
        if (auto self = std::dynamic_pointer_cast<luascriptFileFormatComp>(weak.lock()))
            self->formatReRegistration(true);
        return 0;
    };
    const auto setting = [&](const char* key, int32_t type, int32_t order, const char* caption) -> kvOptions::kvOptionDescriptor& {
        return set->newDescriptor()
            ->setPage("Format")
            .setKey(key)
            .setValueType(type)
            .setGroup("")
            .setOwnerClass(trContext)
            .setOrder(order)
            .setCaption(caption)
            .setChangeHandler(changed);
    };
    setting("fmt.name", kvOptions::dvtString, 11, "Format name").setDefaultString(defaultName);
    setting("fmt.ext", kvOptions::dvtString, 20, "File extension").setDefaultString(defaultExtension);
    setting("fmt.writable", kvOptions::dvtBool, 30, "Exportable format").setDefaultBool(true);
    setting("fmt.readable", kvOptions::dvtBool, 31, "Importable format").setDefaultBool(false);
    setting("fmt.binary", kvOptions::dvtBool, 32, "Binary format").setDefaultBool(false);
    return true;
}

bool luascriptFileFormatComp::setUidLoadConfig(const std::string& uid) {
    const bool bound = appComponentBase::setUidLoadConfig(uid);
    formatReRegistration(true);
    return bound;
}

std::string luascriptFileFormatComp::makeFormatId() const {
    return formatIdPrefix + getUid();
}

std::shared_ptr<formats::fmtBasicInfo_t> luascriptFileFormatComp::fillFmt() const {
    auto info = std::make_shared<formats::fmtBasicInfo_t>();
    const auto options = getOptions();
    if (!options)
        return info;
    info->extension = options->getString("fmt.ext", defaultExtension);
    info->id = makeFormatId();
    info->name = options->getString("fmt.name", defaultName);
    info->description = info->name;
    info->canSave = options->getBool("fmt.writable", true);
    info->canLoad = options->getBool("fmt.readable", false);
    info->textFormat = options->getBool("fmt.binary", false) ? 0 : 1;
    info->exportViaArchiver = true;
    info->descriptionsSupported = false;
    // A copy taken out of the registry earlier makes nothing once the component is gone.
    std::weak_ptr<const appComponentBase> weak = weak_from_this();
    info->factory = [weak]() -> std::unique_ptr<formats::formatBase> {
        auto self = std::dynamic_pointer_cast<const luascriptFileFormatComp>(weak.lock());
        return self ? self->makeFormat() : nullptr;
    };
    return info;
}

std::unique_ptr<luasf::luaScriptedFormat> luascriptFileFormatComp::makeFormat() const {
    const auto options = getOptions();
    if (!options)
        return nullptr;
    const auto info = fillFmt();
    auto format = std::make_unique<luasf::luaScriptedFormat>(*info, info->name);
    format->setExportScript(options->getString("script.export", ""));
    format->setImportScript(options->getString("script.import", ""));
    return format;
}

void luascriptFileFormatComp::formatReRegistration(bool again) {
    std::lock_guard guard(regMutex_);
    const std::shared_ptr<formats::formatsHost> host = formats_ ? formats_->host() : nullptr;
    if (registeredInfo_) {
        if (host)
            host->registry().unregisterFormat(registeredInfo_.get());
        registeredInfo_.reset();
    }
    if (!again || !host || !getOptions())
        return;
    registeredInfo_ = fillFmt();
    if (!host->registry().registerFormat(registeredInfo_)) {
        KVLOGO_E << "Can not register format on factory";
        registeredInfo_.reset();
    }
}

luascript::componentOptionsFinder_t
luascriptFileFormatComp::optionsFinder(std::weak_ptr<const componentsController> components) {
    return [components = std::move(components)](const std::string& uid) -> std::shared_ptr<kvOptions::optionsInterface> {
        const std::shared_ptr<const componentsController> controller = components.lock();
        if (!controller)
            return nullptr;
        std::shared_ptr<appComponentBase> found;
        controller->forEachComponent([&](const loadedComponent_t& entry) {
            if (entry.uid != uid || !entry.component)
                return false;
            found = entry.component;
            return true;
        });
        // Read outside the controller's lock; the share keeps the component.
        return found ? found->getOptions() : nullptr;
    };
}

bool luascriptFileFormatComp::hasFileFormatComponents(const componentsController& components) {
    bool any = false;
    components.forEachComponent([&](const loadedComponent_t& entry) {
        any = std::dynamic_pointer_cast<luascriptFileFormatComp>(entry.component) != nullptr;
        return any;
    });
    return any;
}

} // namespace comps
