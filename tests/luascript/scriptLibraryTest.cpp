// The script library on a real options holder, through a save to the options
// file and a reload; the documentation environment's index rules; the id
// texts of script objects.
#include "luascript/luaEnvironment.h"
#include "luascript/scriptLibrary.h"
#include "luascript/scriptObjectDescription.h"
#include "options/kvOptionsHolder.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace luascript;

namespace {

std::vector<std::string> uids(const scriptLibrary& library) {
    std::vector<std::string> list;
    for (int32_t i = 0; i < library.count(); ++i)
        list.push_back(library.getByIndex(i).uid);
    return list;
}

std::shared_ptr<kvOptions::kvOptionsHolder> reload(kvOptions::kvOptionsHolder& holder, const std::string& path) {
    EXPECT_TRUE(holder.saveToFile(path));
    auto loaded = std::make_shared<kvOptions::kvOptionsHolder>("app");
    EXPECT_TRUE(loaded->loadFromFile(path));
    return loaded;
}

} // namespace

TEST(scriptLibrary, AddUpdateRenameRemoveThroughTheOptionsFile) {
    kvTest::tempDir dir("scriptLibrary");
    const std::string path = (dir.path() / "options.cfg").string();
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    {
        scriptLibrary library(holder);
        EXPECT_EQ(library.count(), 0);
        library.addOrUpdate({"ab", "modAb", "Ab"}, "return 1");
        library.addOrUpdate({"abc", "modAbc", "Abc"}, "return 2");
        library.addOrUpdate({"x", "modX", "X"}, "return 3");
        library.addOrUpdate({"", "ignored", "I"}, "text");
        // Update in place; the uid as text renames without touching the text.
        library.addOrUpdate({"ab", "modAb2", "Ab renamed"}, "ab");
        EXPECT_EQ(holder->getLLongOr("slib.count", -1), 3);
    }
    auto loaded = reload(*holder, path);
    {
        scriptLibrary library(loaded);
        EXPECT_EQ(uids(library), (std::vector<std::string>{"ab", "abc", "x"}));
        EXPECT_EQ(library.findByUid("ab").moduleName, "modAb2");
        EXPECT_EQ(library.findByUid("ab").readableName, "Ab renamed");
        EXPECT_EQ(library.getScriptText("ab"), "return 1");
        EXPECT_EQ(library.findByModuleName("modX").uid, "x");
        EXPECT_TRUE(library.getByIndex(-1).uid.empty());
        EXPECT_TRUE(library.getByIndex(3).uid.empty());

        // Removing "ab" keeps the text of "abc", whose uid begins with it.
        EXPECT_TRUE(library.remove("ab"));
        EXPECT_FALSE(library.remove("ab"));
        EXPECT_FALSE(library.remove(""));
        EXPECT_EQ(library.getScriptText("abc"), "return 2");
        EXPECT_EQ(library.getScriptText("ab"), "");
    }
    auto again = reload(*loaded, path);
    scriptLibrary library(again);
    EXPECT_EQ(uids(library), (std::vector<std::string>{"abc", "x"}));
    EXPECT_EQ(library.findByUid("x").moduleName, "modX");
}

TEST(scriptLibrary, AnUidListedTwiceAndStoredCountsOutOfRange) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    holder->setLLong("slib.count", 3);
    holder->setString("slib.uid0", "d", false);
    holder->setString("slib.uid1", "e", false);
    holder->setString("slib.uid2", "d", false);
    holder->setString("slib.name.e", "modE", false);
    {
        scriptLibrary library(holder);
        EXPECT_TRUE(library.remove("d"));
        EXPECT_EQ(uids(library), (std::vector<std::string>{"e"}));
        EXPECT_EQ(holder->getStringOr("slib.uid0", ""), "e");
        EXPECT_EQ(holder->getLLongOr("slib.count", -1), 1);
    }
    for (int64_t count : {int64_t(-5), int64_t(1000000000)}) {
        holder->setLLong("slib.count", count);
        scriptLibrary library(holder);
        EXPECT_EQ(library.count(), 0) << count;
    }
    // A count beyond the stored uids lists empty entries that no uid finds.
    auto sparse = std::make_shared<kvOptions::kvOptionsHolder>("app");
    sparse->setLLong("slib.count", 3);
    sparse->setString("slib.uid0", "e", false);
    scriptLibrary padded(sparse);
    EXPECT_EQ(padded.count(), 3);
    EXPECT_TRUE(padded.getByIndex(2).uid.empty());
    EXPECT_TRUE(padded.findByUid("e").uid == "e");
}

TEST(luaEnvironment, IndexRulesAndTheTypeDotRule) {
    luaEnvironment env(true);
    EXPECT_EQ(env.addModule(nullptr), -1);
    EXPECT_EQ(env.addModule(""), -1);
    EXPECT_EQ(env.addConstGroup(""), -1);
    EXPECT_EQ(env.addClass(0, nullptr), -1);
    EXPECT_TRUE(env.modules().empty());
    EXPECT_EQ(env.addModule("telemetry"), 0);
    EXPECT_EQ(env.addModule("telemetry"), 0);
    EXPECT_EQ(env.modules().size(), 1u);
    EXPECT_NE(env.addClass(-1, "iostream"), env.addClass(0, "iostream"));

    struct row {
        const char* type;
        const char* storedType;
        int32_t typeModule; // -3: the module of this name
        const char* moduleName;
    };
    const row rows[] = {
        {".iostream", "iostream", -1, nullptr},
        {"telemetry.taeTable", "taeTable", -3, "telemetry"},
        {"a.b.c", "b.c", -3, "a"},
        {"mod.", "", -3, "mod"},
        {"int", "int", -2, nullptr},
    };
    for (const row& r : rows) {
        auto ref = env.addObject("", "", luaEnvironment::typedName_t("n", r.type, 0), luaEnvironment::Method);
        EXPECT_EQ(ref.object->item.type, r.storedType) << r.type;
        const int32_t expected = r.typeModule == -3 ? env.addModule(r.moduleName) : r.typeModule;
        EXPECT_EQ(ref.object->item.typeModule, expected) << r.type;
        EXPECT_EQ(ref.object->moduleIndex, -1);
        EXPECT_EQ(ref.object->classIndex, -1);
    }
    auto withArgs = env.addObject("telemetry", "telemetryData", {"makeTaeTable", "telemetry.taeTable", 0},
                                  luaEnvironment::Method, {{"type", "x.int", luaEnvironment::flagOpt}});
    EXPECT_EQ(withArgs.object->args.at(0).type, "x.int");
    EXPECT_EQ(withArgs.object->moduleIndex, 0);
    EXPECT_FALSE(env.isHelpFormRun());
    env.setHelpFormRun(true);
    EXPECT_TRUE(env.isHelpFormRun());
}

TEST(scriptObjectDescription, IdTextParsing) {
    struct row {
        const char* idText;
        const char* key;
        const char* value;
    };
    const row rows[] = {
        {"class:lua-script\r\ntype:scriptlib", "type", "scriptlib"},
        {"class:lua-script\ntype:scriptlib", "type", "scriptlib"},
        {"class:lua-script\r\rtype:scriptlib\n\n", "type", "scriptlib"},
        {"class: lua-script", "class", "lua-script"},
        {"class:  lua-script", "class", " lua-script"},
        {"Class:lua-script", "class", ""},
        {"noColon\r\ntype:a", "type", "a"},
        {"noColon\r\ntype:a", "", ""},
        {"type:first\r\ntype:second", "type", "first"},
        {"k:v:w", "k", "v:w"},
    };
    for (const row& r : rows) {
        scriptObjectDescription_t description;
        description.idText = r.idText;
        EXPECT_EQ(description.getParam(r.key), "") << "before parsing: " << r.idText;
        description.parseIds();
        EXPECT_EQ(description.getParam(r.key), r.value) << r.idText;
    }
    scriptObjectDescription_t lines;
    lines.idText = "noColon\r\ntype:a";
    lines.parseIds();
    ASSERT_EQ(lines.params.size(), 2u);
    EXPECT_EQ(lines.params[0], (std::pair<std::string, std::string>{"", ""}));

    EXPECT_EQ(scriptObjectDescription_t::makeScriptLibId("u1", nullptr),
              "class:lua-script\r\ntype:scriptlib\r\nscr-uid:u1");
    EXPECT_EQ(scriptObjectDescription_t::makeScriptLibId("u1", ""),
              "class:lua-script\r\ntype:scriptlib\r\nscr-uid:u1\r\nmod-id:");
}
