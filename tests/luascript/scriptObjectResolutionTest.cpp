// Id texts of library scripts resolved to their titles and texts.
#include "appCore/scriptLibraryServices.h"
#include "luascript/scriptObjectDescription.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The library as an in-memory table.
class memoryLibrary : public kvApp::scriptLibraryServices {
public:
    int32_t count() const override { return static_cast<int32_t>(entries.size()); }
    entry_t getByIndex(int32_t) const override { return {}; }
    entry_t findByUid(const std::string& uid) const override {
        const auto found = entries.find(uid);
        return found == entries.end() ? entry_t{} : found->second;
    }
    entry_t findByModuleName(const std::string&) const override { return {}; }
    std::string getScriptText(const std::string& uid) const override {
        const auto found = texts.find(uid);
        return found == texts.end() ? std::string() : found->second;
    }
    void addOrUpdate(const entry_t& entry, const std::string& text) override {
        entries[entry.uid] = entry;
        if (text != entry.uid)
            texts[entry.uid] = text;
    }
    bool remove(const std::string& uid) override { return entries.erase(uid) > 0; }

    std::map<std::string, entry_t> entries;
    std::map<std::string, std::string> texts;
};

TEST(scriptObjectResolution, LibraryScriptsByIdText) {
    memoryLibrary library;
    library.addOrUpdate({"U1", "helpers", "Helpers"}, "return 1");

    struct refusedCase {
        const char* idText;
    };
    const refusedCase refused[] = {
        {"class:lua-script\r\ntype:scriptlib"},
        {"class:lua-script\r\ntype:scriptlib\r\nscr-uid:"},
        {"class:lua-script\r\ntype:scriptlib\r\nscr-uid:U9"},
        {"class:other\r\ntype:scriptlib\r\nscr-uid:U1"},
        {"class:lua-script\r\nscr-uid:U1"},
        {"class:lua-script\r\ntype:file-fmt\r\ntype:scriptlib\r\nscr-uid:U1"},
    };
    for (const refusedCase& c : refused) {
        luascript::scriptObjectDescription_t description;
        EXPECT_FALSE(description.expandObjectsByIds(c.idText, &library, nullptr)) << c.idText;
        EXPECT_FALSE(description.getTitle) << c.idText;
    }

    luascript::scriptObjectDescription_t description;
    ASSERT_TRUE(description.expandObjectsByIds(
        "class:lua-script\r\ntype:scriptlib\r\ntype:file-fmt\r\nscr-uid:U1", &library, nullptr));
    EXPECT_EQ(description.getTitle(), "helpers [Helpers]");
    std::string text;
    ASSERT_TRUE(description.getText(text));
    EXPECT_EQ(text, "return 1");
    EXPECT_TRUE(description.setText("return 2"));
    EXPECT_EQ(library.getScriptText("U1"), "return 2");
    library.entries["U1"].readableName = "Renamed";
    EXPECT_EQ(description.getTitle(), "helpers [Renamed]");

    // Deleted meanwhile: soft failures.
    library.remove("U1");
    text = "kept";
    EXPECT_EQ(description.getTitle(), "");
    EXPECT_FALSE(description.getText(text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(description.setText("x"));
}

} // namespace
