#include "luascript/scriptObjectDescription.h"

#include "appCore/scriptLibraryServices.h"
#include "options/kvOptionsHolder.h"

namespace luascript {

namespace {
std::pair<std::string, std::string> splitParam(const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    size_t valueStart = colon + 1;
    if (valueStart < line.size() && line[valueStart] == ' ')
        ++valueStart;
    return {line.substr(0, colon), line.substr(valueStart)};
}
} // namespace

std::string scriptObjectDescription_t::getParam(const std::string& key) const {
    for (const auto& [name, value] : params)
        if (name == key)
            return value;
    return {};
}

void scriptObjectDescription_t::parseIds() {
    params.clear();
    std::string line;
    for (char c : idText) {
        if (c == '\r' || c == '\n') {
            if (!line.empty())
                params.push_back(splitParam(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        params.push_back(splitParam(line));
}

std::string scriptObjectDescription_t::makeScriptLibId(const std::string& uid, const char* moduleName) {
    std::string text = "class:lua-script\r\ntype:scriptlib\r\nscr-uid:" + uid;
    if (moduleName)
        text += std::string("\r\nmod-id:") + moduleName;
    return text;
}

bool scriptObjectDescription_t::expandObjectsByIds(const std::string& text,
                                                   kvApp::scriptLibraryServices* library,
                                                   const componentOptionsFinder_t& components) {
    idText = text;
    if (params.empty())
        parseIds();
    if (getParam("class") != "lua-script")
        return false;
    const std::string type = getParam("type");
    if (type == "file-fmt") {
        const std::string uid = getParam("component-id");
        const std::string key = getParam("sub-object");
        if (!components || !components(uid))
            return false;
        if (key == "script.import" || key == "script.export")
            titleKind = dt::trString(key == "script.import" ? "Import script" : "Export script",
                                     "luascript::scriptObjectDescription");
        getTitle = [components, uid, key]() -> std::string {
            const auto options = components(uid);
            if (!options)
                return {};
            const std::string name = options->getStringOr("fmt.name", std::string());
            if (key != "script.import" && key != "script.export")
                return name;
            const std::string title = key == "script.import" ? "Import script" : "Export script";
            return name.empty() ? title : title + " [" + name + "]";
        };
        getText = [components, uid, key](std::string& out) {
            const auto options = components(uid);
            return options && options->getString(key, out);
        };
        setText = [components, uid, key](const std::string& value) {
            const auto options = components(uid);
            if (!options)
                return false;
            options->setString(key, value, false);
            return true;
        };
        return true;
    }
    if (type == "scriptlib") {
        const std::string uid = getParam("scr-uid");
        if (uid.empty() || !library || library->findByUid(uid).uid != uid)
            return false;
        getTitle = [library, uid]() -> std::string {
            const auto entry = library->findByUid(uid);
            return entry.uid.empty() ? std::string() : entry.moduleName + " [" + entry.readableName + "]";
        };
        getText = [library, uid](std::string& out) {
            if (library->findByUid(uid).uid != uid)
                return false;
            out = library->getScriptText(uid);
            return true;
        };
        setText = [library, uid](const std::string& value) {
            const auto entry = library->findByUid(uid);
            if (entry.uid != uid)
                return false;
            library->addOrUpdate(entry, value);
            return true;
        };
        return true;
    }
    return false;
}

} // namespace luascript
