#pragma once
// The station's named Lua scripts: modules any script loads with require,
// listed, created, renamed and deleted by the script editor. Everything lives
// in the application options under "slib."; the list and the options are
// kept in step on every change, and nothing here writes a file.
#include "appCore/scriptLibraryServices.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class optionsInterface;
}

namespace luascript {

using scriptLibEntry_t = kvApp::scriptLibraryServices::entry_t;

class scriptLibrary : public kvApp::scriptLibraryServices {
public:
    // Loads the list from the options at once.
    explicit scriptLibrary(std::shared_ptr<kvOptions::optionsInterface> options);
    // The factory the program entry hands the application.
    static std::shared_ptr<kvApp::scriptLibraryServices> make(kvApp::kvApplication& app);

    int32_t count() const override;
    scriptLibEntry_t getByIndex(int32_t index) const override;
    scriptLibEntry_t findByUid(const std::string& uid) const override;
    scriptLibEntry_t findByModuleName(const std::string& moduleName) const override;
    std::string getScriptText(const std::string& uid) const override;
    void addOrUpdate(const scriptLibEntry_t& entry, const std::string& text) override;
    bool remove(const std::string& uid) override;

    // Largest "slib.count" taken as a list length; anything outside gives an empty library.
    static constexpr int64_t maxEntries = 65535;

private:
    void load();
    void setScriptText(const std::string& uid, const std::string& text);
    // An index, -1 for every entry and the count, -2 for the count only.
    void saveEntry(int32_t index);

    std::shared_ptr<kvOptions::optionsInterface> options_;
    std::vector<scriptLibEntry_t> entries_;
    mutable std::mutex mutex_;
};

} // namespace luascript
