// The script editor's text commands: Load and Save against the script's
// store, the save question of a closing tab, the font size bounds, the
// export file name rules and a byte-exact file round trip whatever the
// locale's codec.
#include "luaEditorTestSupport.h"

#include "support/dialogButtons.h"
#include "support/modalWatcher.h"
#include "support/tempDir.h"

#include <QFile>
#include <QTextCodec>

#include <fstream>
#include <iterator>

namespace luaEditorTest {
namespace {

TEST_F(scriptEditor, LoadSaveAndTheSaveQuestionOnALibraryModuleAndAFormatScript) {
    const std::string moduleId = addModule("u7", "tools", "return {}");
    struct scriptCase_t {
        std::string id;
        std::function<std::string()> stored;
    };
    const scriptCase_t cases[] = {
        {moduleId, [this] { return app_->getScriptLibrary()->getScriptText("u7"); }},
        {formatScriptId("script.import"), [this] { return storedFormatScript("script.import"); }},
    };
    for (const scriptCase_t& c : cases) {
        SCOPED_TRACE(c.id);
        QLuaEditorDialog& window = editor();
        window.openScriptObject(c.id, true);
        auto* script = window.currentScript();
        ASSERT_NE(script, nullptr);
        const std::string original = c.stored();
        const QString title = window.tabWidget()->tabText(window.tabWidget()->currentIndex());

        script->editor->appendPlainText("-- one");
        EXPECT_EQ(window.tabWidget()->tabText(window.tabWidget()->currentIndex()), title + "*");
        EXPECT_FALSE(window.windowTitle().endsWith("*"));
        actionNamed(window, "Save script")->trigger();
        EXPECT_EQ(c.stored(), original + "\n-- one");
        EXPECT_EQ(window.tabWidget()->tabText(window.tabWidget()->currentIndex()), title);

        script->editor->appendPlainText("-- two");
        actionNamed(window, "Load script")->trigger();
        EXPECT_EQ(script->editor->toPlainText().toStdString(), original + "\n-- one")
            << "Load drops the edit unasked";
        EXPECT_FALSE(script->modified);

        kvTest::modalWatcher watcher(true);
        const auto answer = [](const char* button) {
            return [button](QWidget& box) { kvTest::buttonNamed(box, button)->click(); };
        };
        script->editor->appendPlainText("-- three");
        watcher.expect(answer("Cancel"));
        window.closeScript(script);
        EXPECT_EQ(window.tabWidget()->count(), 1) << "Cancel keeps the tab";
        watcher.expect(answer("No"));
        window.closeScript(script);
        EXPECT_EQ(window.tabWidget()->count(), 0);
        EXPECT_EQ(c.stored(), original + "\n-- one") << "No closes without saving";

        window.openScriptObject(c.id, true);
        window.currentScript()->editor->appendPlainText("-- four");
        watcher.expect(answer("Yes"));
        actionNamed(window, "Close script")->trigger();
        EXPECT_EQ(window.tabWidget()->count(), 0);
        EXPECT_EQ(c.stored(), original + "\n-- one\n-- four") << "Yes saves and closes";
        EXPECT_TRUE(watcher.allHandled());
    }
}

TEST_F(scriptEditor, ADeletedModuleLoadsAsUnavailableAndCannotBeSaved) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(addModule("gone", "gone", "return 1"), true);
    app_->getScriptLibrary()->remove("gone");
    actionNamed(window, "Load script")->trigger();
    EXPECT_EQ(window.currentScript()->editor->toPlainText(), "Script source it not available anymore.");
    EXPECT_FALSE(window.currentScript()->editor->isEnabled());

    kvTest::modalWatcher watcher(true);
    QString text;
    watcher.expect([&text](QWidget& box) {
        for (auto* label : box.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                text = label->text();
        kvTest::buttonNamed(box, "Ok")->click();
    });
    actionNamed(window, "Save script")->trigger();
    EXPECT_EQ(text, "Can not save script!");
}

TEST_F(scriptEditor, TheFontSizeStaysWithinEightAndSeventyTwo) {
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    for (int i = 0; i < 80; ++i)
        actionNamed(window, "Font size -")->trigger();
    EXPECT_EQ(window.fontSize(), 8);
    EXPECT_EQ(window.currentScript()->editor->font().pointSize(), 8);
    EXPECT_EQ(app_->getOptions()->getLLong("LuaED.F.Sz", int64_t{0}), 8);
    for (int i = 0; i < 80; ++i)
        actionNamed(window, "Font size +")->trigger();
    EXPECT_EQ(window.fontSize(), 72);
    EXPECT_EQ(window.currentScript()->editor->document()->defaultFont().pointSize(), 72);
    EXPECT_EQ(app_->getOptions()->getLLong("LuaED.F.Sz", int64_t{0}), 72);
}

TEST_F(scriptEditor, ExportNamesAFileAsItsSuffixRulesSay) {
    kvTest::tempDir dir("kvLuaExport");
    const auto path = [&dir](const char* name) {
        return QString::fromStdString((dir.path() / name).string());
    };
    std::ofstream(dir.path() / "old.txt") << "old";
    struct suffixCase_t {
        const char* chosen;
        const char* written;
    };
    const suffixCase_t cases[] = {
        {"plain", "plain.lua"},     // new, no suffix
        {"ready.lua", "ready.lua"}, // new, right suffix
        {"UP.LUA", "UP.LUA.lua"},   // new, suffix in upper case
        {"old.txt", "old.txt"},     // existing, overwritten under its own name
    };
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    for (const suffixCase_t& c : cases) {
        QString chosen = path(c.chosen);
        window.saveFileQuery = [chosen] { return chosen; };
        actionNamed(window, "Export script")->trigger();
        QFile written(path(c.written));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.chosen;
        EXPECT_EQ(written.readAll().toStdString(), taeExport) << c.chosen;
    }
}

TEST_F(scriptEditor, AnExportThatCannotBeWrittenSaysSo) {
    // The device is always full: the open works, the bytes do not go.
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    QLuaEditorDialog& window = editor();
    window.openScriptObject(formatScriptId("script.export"), true);
    window.saveFileQuery = [] { return QString("/dev/full"); };
    kvTest::modalWatcher watcher(true);
    QString text;
    watcher.expect([&text](QWidget& box) {
        for (auto* label : box.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                text = label->text();
        kvTest::buttonNamed(box, "Ok")->click();
    });
    actionNamed(window, "Export script")->trigger();
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_TRUE(text.startsWith("File write error: ")) << text.toStdString();
}

TEST_F(scriptEditor, ACyrillicScriptRoundTripsByteForByteWhateverTheLocaleCodec) {
    kvTest::tempDir dir("kvLuaRoundTrip");
    const std::string text = "-- Температура у земли\nlocal t = 'ветер'\nreturn true\n";
    const std::string source = (dir.path() / "in.lua").string();
    std::ofstream(source, std::ios::binary) << text;
    QTextCodec* const saved = QTextCodec::codecForLocale();
    // As under LC_ALL=C (Latin-1) and under de_DE.UTF-8.
    for (const char* codec : {"ISO-8859-1", "UTF-8"}) {
        SCOPED_TRACE(codec);
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(codec));
        QLuaEditorDialog& window = editor();
        window.openScriptObject(formatScriptId("script.export"), true);
        window.openFileQuery = [&source] { return QString::fromStdString(source); };
        actionNamed(window, "Import script")->trigger();
        EXPECT_TRUE(window.currentScript()->modified) << "imported, not stored";
        const std::string target = (dir.path() / (std::string("out_") + codec + ".lua")).string();
        window.saveFileQuery = [&target] { return QString::fromStdString(target); };
        actionNamed(window, "Export script")->trigger();
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
        actionNamed(window, "Load script")->trigger();
    }
    QTextCodec::setCodecForLocale(saved);
}

} // namespace
} // namespace luaEditorTest
