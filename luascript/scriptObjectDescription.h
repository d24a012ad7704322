#pragma once
// The handle of a script the program keeps (a library script, a scripted
// format's import or export), built from its id text: lines of a key, a
// colon and a value. The three functions are bound to the live object
// elsewhere; until then they are unset and callers treat them as failing.
#include "utilities/trString.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvApp {
class scriptLibraryServices;
}
namespace kvOptions {
class optionsInterface;
}

namespace luascript {

// The options of the loaded component with the uid; null when none is.
using componentOptionsFinder_t =
    std::function<std::shared_ptr<kvOptions::optionsInterface>(const std::string& uid)>;

struct scriptObjectDescription_t {
    std::string idText;
    std::vector<std::pair<std::string, std::string>> params;
    std::function<std::string()> getTitle;
    // What a format's script is ("Import script", "Export script"): the
    // English start of its title, which the window shows translated.
    dt::trString titleKind;
    std::function<bool(std::string&)> getText;
    std::function<bool(const std::string&)> setText;

    // The first value of the key; empty when there is none.
    std::string getParam(const std::string& key) const;
    // Fills params from idText: CR and LF end lines, empty lines are skipped,
    // one blank after the colon is dropped, a line without a colon gives an
    // empty pair.
    void parseIds();
    // Parses the id text (unless params are filled already) and binds the
    // three functions to the script it names, when that exists: a library
    // script ("scriptlib") or a scripted format's script ("file-fmt"). Each
    // call of a bound function looks the object up again, so a deleted one
    // fails softly. Either service may be absent.
    bool expandObjectsByIds(const std::string& text, kvApp::scriptLibraryServices* library,
                            const componentOptionsFinder_t& components);

    // The id text of a library script; a null module name leaves out mod-id.
    static std::string makeScriptLibId(const std::string& uid, const char* moduleName);
};

} // namespace luascript
