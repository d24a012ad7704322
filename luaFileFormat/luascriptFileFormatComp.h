#pragma once
// A file format defined by the operator: each instance keeps the format's
// name, extension, abilities and its Lua export and import scripts in its
// options and registers the format "lua_sfmt_cmp.<uid>" with the formats
// registry, again whenever a format setting changes, until it goes away.
#include "components/appComponentBase.h"
#include "luascript/scriptObjectDescription.h"

#include <memory>
#include <mutex>
#include <string>

namespace formats {
class formatsHostKeeper;
struct fmtBasicInfo_t;
} // namespace formats

namespace luasf {
class luaScriptedFormat;
}

namespace comps {

class componentsController;

class luascriptFileFormatComp : public appComponentBase {
public:
    static constexpr const char* trContext = "comps::luascriptFileFormatComp";
    static constexpr const char* formatIdPrefix = "lua_sfmt_cmp.";

    // formats: where the application's formats registry is found (may be null: nothing registers).
    luascriptFileFormatComp(kvApp::kvApplication& application, std::shared_ptr<const formats::formatsHostKeeper> formats);
    ~luascriptFileFormatComp() override;

    static const componentDescription& description();
    componentDescription getComponentDescription() const override { return description(); }
    bool buildConfigDescriptors() override;
    bool setUidLoadConfig(const std::string& uid) override;

    // Removes the registered format and, when again, registers it anew from the options.
    void formatReRegistration(bool again);
    std::shared_ptr<formats::fmtBasicInfo_t> fillFmt() const;
    std::string makeFormatId() const;
    // A format with the settings and scripts of this moment; none before the
    // component is configured.
    std::unique_ptr<luasf::luaScriptedFormat> makeFormat() const;

    // For the scripts' id texts: the options of the controller's loaded
    // component with a uid, searched under its lock at each call.
    static luascript::componentOptionsFinder_t optionsFinder(std::weak_ptr<const componentsController> components);
    // The controller has at least one scripted-format component.
    static bool hasFileFormatComponents(const componentsController& components);

    static std::string defaultExportScript();
    static std::string defaultImportScript();

private:
    const std::shared_ptr<const formats::formatsHostKeeper> formats_;
    std::mutex regMutex_;
    std::shared_ptr<formats::fmtBasicInfo_t> registeredInfo_;
};

} // namespace comps
