// The help text resource: its loader, the once-only report of a missing key,
// and a text for every key that a documentation run of the real bindings
// registers.
#include "gui/widgets/lua/luaHelpDialog.h"
#include "luascript/luaEnvironment.h"
#include "luaHelpBindings.h"
#include "support/tempDir.h"
#include "support/traceLog.h"

#include <QFile>
#include <QListWidget>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace {

using env_t = luascript::luaEnvironment;

// The help keys of everything in the registry, built from the key grammar:
// module and class names joined by ".", a method's name by ":", other
// objects' names by ".", then ".arg." and argument names and ".ret".
std::set<std::string> registeredKeys(const env_t& environment) {
    const auto& modules = environment.modules();
    const auto& classes = environment.classes();
    auto qualified = [&](int module, int classIndex) {
        std::string name = module >= 0 ? modules[size_t(module)] : std::string();
        if (classIndex >= 0 && !classes[size_t(classIndex)].name.empty())
            name += (name.empty() ? "" : ".") + classes[size_t(classIndex)].name;
        return name;
    };
    std::set<std::string> keys;
    for (const std::string& module : modules)
        keys.insert("module:" + module);
    for (size_t c = 0; c < classes.size(); ++c)
        keys.insert("class:" + qualified(classes[c].moduleIndex, int(c)));
    for (const std::string& group : environment.constGroups())
        keys.insert("group:" + group);
    for (const env_t::object_t& object : environment.objects()) {
        static const char* const prefixes[] = {"const:", "method:", "prop:", "idx:"};
        const std::string owner = qualified(object.moduleIndex, object.classIndex);
        const char* separator = owner.empty() ? "" : object.kind == env_t::Method ? ":" : ".";
        const std::string key = prefixes[object.kind] + owner + separator + object.item.name;
        keys.insert(key);
        for (const env_t::typedName_t& argument : object.args)
            keys.insert(key + ".arg." + argument.name);
        if (object.kind == env_t::Method && !object.item.type.empty())
            keys.insert(key + ".ret");
    }
    return keys;
}

int missingKeyLines(const kvTest::traceLog& log) {
    int count = 0;
    for (const std::string& line : log.messages())
        if (line.find("Help text not found for: ") != std::string::npos)
            ++count;
    return count;
}

} // namespace

TEST(LuaHelpTexts, LoaderTakesKeyAndTextAroundTheFirstMarkAndSkipsOtherLines) {
    kvTest::tempDir dir;
    const std::string path = dir.string() + "/help.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "class:iostream          >> \xD0\x91\xD0\xB8\xD0\xBD\xD0\xB0\xD1\x80\xD0\xBD\xD1\x8B\xD0\xB9 stream\r\n"
            << "-\r\n"
            << "\r\n"
            << "group:iostream.strFmtCode >>  Text  >> with a second mark \r\n"
            << "no mark on this line\r\n"
            << "const:iostream.strFmtRN >> Use \\r\\n as line end\r\n"
            << "method:a >> first\r\n"
            << "method:a >> second\r\n"
            << "method:empty >>   \r\n"
            << "   prop:last>>last line without end";
    }
    const luaHelpDialog::helpTexts_t texts = luaHelpDialog::loadHelpTexts(QString::fromStdString(path));
    const std::map<std::string, QString> expected = {
        {"class:iostream", QString::fromUtf8("\xD0\x91\xD0\xB8\xD0\xBD\xD0\xB0\xD1\x80\xD0\xBD\xD1\x8B\xD0\xB9 stream")},
        {"group:iostream.strFmtCode", "Text  >> with a second mark"},
        {"const:iostream.strFmtRN", "Use \\r\\n as line end"},
        {"method:a", "second"},
        {"method:empty", ""},
        {"prop:last", "last line without end"},
    };
    EXPECT_EQ(texts.size(), expected.size());
    for (const auto& [key, text] : expected) {
        const auto found = texts.find(key);
        ASSERT_NE(found, texts.end()) << key;
        EXPECT_EQ(found->second, text) << key;
    }
    EXPECT_TRUE(luaHelpDialog::loadHelpTexts(QString::fromStdString(dir.string() + "/absent.txt")).empty());
}

TEST(LuaHelpTexts, TheResourceHoldsTheQuotedEntries) {
    const luaHelpDialog::helpTexts_t texts = luaHelpDialog::loadHelpTexts(":/luaHelp.txt");
    // Every entry is a key of one of the seven kinds with a text.
    EXPECT_GE(texts.size(), 201u);
    for (const auto& [key, text] : texts) {
        const std::string kind = key.substr(0, key.find(':') + 1);
        EXPECT_TRUE(kind == "module:" || kind == "class:" || kind == "group:" || kind == "method:" ||
                    kind == "const:" || kind == "prop:" || kind == "idx:")
            << key;
        EXPECT_FALSE(text.isEmpty()) << key;
    }
    const std::map<std::string, QString> quoted = {
        {"class:iostream", "Бинарный поток ввода/вывода. Используется для записи и чтения данных"},
        {"group:iostream.strFmtCode", "Константы определяющие формат хранения строк"},
        {"const:iostream.strFmtRN", "Использовать \\r\\n как конец строки"},
        {"module:telemetry", "Модуль работы с данными телеметрии. Содержит полный функционал обращения к "
                             "отсчетам собранных данных и их значениям"},
        {"method:iostream:readInt.arg.sz", "Размер читаемого целого числа, байт (1,2,4,8)"},
        {"method:iostream:readInt.ret", "Значение прочитанного целого знакового числа. Для проверки "
                                        "корректности завершения чтения можно воспользоваться eof()"},
        {"idx:telemetry.telemetryData.int", "Получение отсчета телеметрии по индексу отсчета (0..size-1)"},
        {"prop:telemetry.data", "Данные телеметрии метеосессии в контексте вызова скрипта"},
    };
    for (const auto& [key, text] : quoted) {
        const auto found = texts.find(key);
        ASSERT_NE(found, texts.end()) << key;
        EXPECT_EQ(found->second, text) << key;
    }
    const QString formatArg = texts.count("method:formatTime.arg.formatStr")
                                  ? texts.at("method:formatTime.arg.formatStr")
                                  : QString();
    EXPECT_TRUE(formatArg.contains("<a href=\"https://")) << formatArg.toStdString();
    EXPECT_TRUE(formatArg.contains(">стандартный формат</a>")) << formatArg.toStdString();

    // CR LF line ends, UTF-8 without a byte-order mark.
    QFile file(":/luaHelp.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
}

TEST(LuaHelpTexts, AMissingKeyIsLoggedOnceThenAnswersABlank) {
    kvTest::traceLog log({"luahd"});
    luaHelpDialog dialog(nullptr, std::make_shared<env_t>(true), nullptr);
    EXPECT_EQ(dialog.helpData("method:nowhere:toBeFound"), QString());
    EXPECT_EQ(dialog.helpData("method:nowhere:toBeFound"), QString(" "));
    EXPECT_EQ(dialog.helpData("method:nowhere:toBeFound"), QString(" "));
    EXPECT_EQ(missingKeyLines(log), 1);
    EXPECT_EQ(dialog.helpData("module:telemetry").left(6), QString("Модуль"));
    EXPECT_EQ(missingKeyLines(log), 1);
}

TEST(LuaHelpTexts, EveryKeyOfTheDocumentedBindingsHasAText) {
    const luaHelpDialog::helpTexts_t texts = luaHelpDialog::loadHelpTexts(":/luaHelp.txt");
    for (const bool isExport : {true, false}) {
        SCOPED_TRACE(isExport ? "export script" : "import script");
        const std::shared_ptr<env_t> environment = luaHelpTest::documentedBindings(isExport);
        ASSERT_TRUE(environment->isHelpFormRun());
        ASSERT_GT(environment->objects().size(), 100u);
        std::string missing;
        for (const std::string& key : registeredKeys(*environment)) {
            const auto found = texts.find(key);
            if (found == texts.end() || found->second.trimmed().isEmpty())
                missing += key + "\n";
        }
        EXPECT_TRUE(missing.empty()) << "keys without help text:\n" << missing;

        // The dialog builds the same keys: browsing every page of the registry
        // looks up no key without text.
        kvTest::traceLog log({"luahd"});
        luaHelpDialog dialog(nullptr, environment, nullptr);
        for (int m = -1; m < int(environment->modules().size()); ++m)
            dialog.goToUrl(QString("mod:idx=%1").arg(m));
        for (const env_t::classEntry_t& entry : environment->classes())
            dialog.goToUrl(
                QString("class:claname=%1,mod=%2").arg(QString::fromStdString(entry.name)).arg(entry.moduleIndex));
        for (int g = 0; g < int(environment->constGroups().size()); ++g)
            dialog.goToUrl(QString("grp:idx=%1").arg(g));
        for (const env_t::object_t& object : environment->objects())
            dialog.showObjectPage(QString::fromStdString(object.item.name), object.moduleIndex, object.classIndex);
        EXPECT_EQ(missingKeyLines(log), 0);
    }
}
