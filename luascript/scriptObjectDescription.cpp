#include "luascript/scriptObjectDescription.h"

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

} // namespace luascript
