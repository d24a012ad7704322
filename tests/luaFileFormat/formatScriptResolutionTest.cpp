// Id texts of a scripted format's scripts resolved through the components.
#include "components/appComponentsController.h"
#include "components/componentFactory.h"
#include "components/componentsTestSupport.h"
#include "luaFileFormat/luascriptFileFormatComp.h"
#include "options/kvOptionsLinkedCollection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class formatScriptResolution : public kvTest::componentsAppTest {
protected:
    void SetUp() override {
        makeApp();
        controller().getFactory()->addEntry(
            {[](kvApp::kvApplication& app) -> std::shared_ptr<comps::appComponentBase> {
                 return std::make_shared<comps::luascriptFileFormatComp>(app, nullptr);
             },
             [] { return comps::luascriptFileFormatComp::description(); }});
    }
    luascript::componentOptionsFinder_t finder() {
        return comps::luascriptFileFormatComp::optionsFinder(controller().weak_from_this());
    }
    static std::string idText(const std::string& uid, const std::string& key) {
        return "class:lua-script\r\ncomponent-id:" + uid + "\r\ntype:file-fmt\r\nfile-fmt-id:lua_sfmt_cmp." +
               uid + "\r\nsub-object:" + key;
    }
};

TEST_F(formatScriptResolution, TitlesTextsAndAComponentRemovedMeanwhile) {
    EXPECT_FALSE(comps::luascriptFileFormatComp::hasFileFormatComponents(controller()));
    setRows({{"comp.lua.fmt", "L1", "levels"}});
    ASSERT_TRUE(comps::luascriptFileFormatComp::hasFileFormatComponents(controller()));
    luascript::scriptObjectDescription_t missing;
    EXPECT_FALSE(missing.expandObjectsByIds(idText("L9", "script.import"), nullptr, finder()));

    const auto options = controller().components().at(0)->getOptions();
    options->setString("fmt.name", "", false);
    struct titleCase {
        const char* key;
        const char* name;
        const char* title;
        const char* kind; // the translatable start of the title; empty: none
    };
    const titleCase titles[] = {{"script.import", "", "Import script", "Import script"},
                                {"script.import", "ABC", "Import script [ABC]", "Import script"},
                                {"script.export", "ABC", "Export script [ABC]", "Export script"},
                                {"fmt.ext", "ABC", "ABC", ""}};
    for (const titleCase& c : titles) {
        options->setString("fmt.name", c.name, false);
        luascript::scriptObjectDescription_t description;
        ASSERT_TRUE(description.expandObjectsByIds(idText("L1", c.key), nullptr, finder())) << c.key;
        EXPECT_EQ(description.getTitle(), c.title) << c.key << " " << c.name;
        EXPECT_EQ(description.titleKind.text, c.kind) << c.key;
        EXPECT_EQ(description.titleKind.context, *c.kind ? "luascript::scriptObjectDescription" : "")
            << c.key;
    }

    luascript::scriptObjectDescription_t description;
    ASSERT_TRUE(description.expandObjectsByIds(idText("L1", "script.import"), nullptr, finder()));
    std::string text;
    ASSERT_TRUE(description.getText(text));
    EXPECT_EQ(text, comps::luascriptFileFormatComp::defaultImportScript());
    EXPECT_TRUE(description.setText("return true"));
    EXPECT_EQ(options->getString("script.import", std::string()), "return true");

    setRows({});
    EXPECT_FALSE(comps::luascriptFileFormatComp::hasFileFormatComponents(controller()));
    EXPECT_EQ(description.getTitle(), "");
    EXPECT_FALSE(description.getText(text));
    EXPECT_FALSE(description.setText("x"));
}

} // namespace
