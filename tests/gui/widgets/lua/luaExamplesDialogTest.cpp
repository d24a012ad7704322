// The script examples dialog: the examples the program carries, listed by
// kind with the kind of the editor's script preselected, shown without their
// title line, and handed back (with the operator's edits) only by
// "Import text".
#include "gui/widgets/lua/ScriptExamplesDialog.h"

#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"

#include <QFile>
#include <QLibraryInfo>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QResource>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "support/dialogButtons.h"
#include "support/modalWatcher.h"
#include "support/screenshotCheck.h"
#include "support/windowShots.h"

namespace {

// The example's script as the source tree holds it: after the title line,
// with the line ends the editor shows.
QString sourceScript(int number) {
    QFile file(QString(KV_SOURCE_DIR "/gui/guiUtils/resources/luaExamples/%1.lua").arg(number));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    file.readLine();
    return QString::fromUtf8(file.readAll()).replace("\r\n", "\n");
}

QStringList texts(const QListWidget& list) {
    QStringList shown;
    for (int i = 0; i < list.count(); ++i)
        shown << list.item(i)->text();
    return shown;
}

TEST(luaExamplesDialog, TheCarriedExamplesWithCrLfAndTheirTitles) {
    for (int number : {1, 2}) {
        QFile file(ScriptExamplesDialog::resourcePath(number));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << number;
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'))
            << "every line ends with CR LF in example " << number;
    }
    QWidget parent;
    parent.resize(1000, 700);
    ScriptExamplesDialog dialog(0, &parent);
    ASSERT_EQ(dialog.examples().size(), 2u) << "the scan stops at the first missing number";
    EXPECT_EQ(dialog.examples()[0].type, 1);
    EXPECT_EQ(dialog.examples()[0].number, 1);
    EXPECT_EQ(dialog.examples()[0].title, "TAE text export example 1");
    EXPECT_EQ(dialog.examples()[1].type, 2);
    EXPECT_EQ(dialog.examples()[1].number, 2);
    EXPECT_EQ(dialog.examples()[1].title, "TAE text import example 1");
    EXPECT_EQ(dialog.windowTitle(), "Script examples");
    EXPECT_EQ(texts(*dialog.typesList()), QStringList({"File format export", "File format import"}));
    EXPECT_EQ(kvTest::buttonTexts(dialog), QStringList({"Import text", "Cancel"}));
    // Placed by the parent's size alone.
    EXPECT_EQ(dialog.geometry(), QRect(1000 / 2 - 400, 700 / 2 - 200, 800, 480));
}

TEST(luaExamplesDialog, TheEditorsScriptKindIsPreselected) {
    struct kindCase {
        int type;
        QString typeItem;
        QString script;
        int number;
    };
    const kindCase cases[] = {
        {1, "File format export", "TAE text export example 1", 1},
        {2, "File format import", "TAE text import example 1", 2},
    };
    QWidget parent;
    for (const kindCase& c : cases) {
        ScriptExamplesDialog dialog(c.type, &parent);
        ASSERT_NE(dialog.typesList()->currentItem(), nullptr) << c.type;
        EXPECT_EQ(dialog.typesList()->currentItem()->text(), c.typeItem);
        EXPECT_EQ(dialog.selectedType(), c.type);
        EXPECT_EQ(texts(*dialog.scriptsList()), QStringList({c.script}));
        EXPECT_EQ(dialog.scriptsList()->currentRow(), 0);
        EXPECT_EQ(dialog.preview()->toPlainText(), sourceScript(c.number));
        EXPECT_EQ(dialog.preview()->textCursor().position(), 0);
        EXPECT_FALSE(dialog.preview()->isReadOnly());
    }

    // A plain script selects nothing until the operator picks a kind.
    ScriptExamplesDialog dialog(0, &parent);
    EXPECT_EQ(dialog.typesList()->currentItem(), nullptr);
    EXPECT_EQ(dialog.selectedType(), -1);
    EXPECT_EQ(dialog.scriptsList()->count(), 0);
    EXPECT_TRUE(dialog.preview()->toPlainText().isEmpty());
    dialog.typesList()->setCurrentRow(1);
    EXPECT_EQ(texts(*dialog.scriptsList()), QStringList({"TAE text import example 1"}));
    EXPECT_EQ(dialog.preview()->toPlainText(), sourceScript(2));
}

TEST(luaExamplesDialog, OnlyImportTextHandsBackThePreviewWithItsEdits) {
    QWidget parent;
    enum closing { importText, cancel, closeButton };
    struct closeCase {
        int type;
        closing how;
        bool edit;
        QString expected;
    };
    const closeCase cases[] = {
        {1, importText, true, "-- mine\n" + sourceScript(1)},
        {2, importText, false, sourceScript(2)},
        {1, cancel, true, ""},
        {1, closeButton, false, ""},
        // Nothing chosen: an empty text, which the editor ignores.
        {0, importText, false, ""},
    };
    for (const closeCase& c : cases) {
        ScriptExamplesDialog dialog(c.type, &parent);
        kvTest::modalWatcher watcher(true);
        watcher.expect([&c](QWidget& w) {
            auto& examples = dynamic_cast<ScriptExamplesDialog&>(w);
            if (c.edit) {
                examples.preview()->setFocus();
                QTest::keyClicks(examples.preview(), "-- mine");
                QTest::keyClick(examples.preview(), Qt::Key_Return);
            }
            if (c.how == importText)
                examples.importButton()->click();
            else if (c.how == cancel)
                examples.cancelButton()->click();
            else
                examples.close();
        });
        dialog.exec();
        EXPECT_TRUE(watcher.allHandled());
        EXPECT_EQ(dialog.resultText, c.expected) << c.type << " " << c.how;
    }
}

// More examples, registered beside the program's own from a resource file
// the test compiles with Qt's resource compiler.
class extraExamples {
public:
    explicit extraExamples(const std::map<QString, QByteArray>& files) {
        QString qrc = "<RCC><qresource prefix=\"/luaExamples\">";
        for (const auto& [name, bytes] : files) {
            QFile file(dir_.path() + "/" + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            qrc += "<file>" + name + "</file>";
        }
        qrc += "</qresource></RCC>";
        QFile list(dir_.path() + "/extra.qrc");
        EXPECT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(qrc.toUtf8());
        list.close();
        rcc_ = dir_.path() + "/extra.rcc";
        const QString compiler = QLibraryInfo::location(QLibraryInfo::BinariesPath) + "/rcc";
        EXPECT_EQ(QProcess::execute(compiler, {"--binary", "-o", rcc_, list.fileName()}), 0)
            << compiler.toStdString();
        registered_ = QResource::registerResource(rcc_);
        EXPECT_TRUE(registered_);
    }
    ~extraExamples() {
        if (registered_)
            QResource::unregisterResource(rcc_);
    }

private:
    QTemporaryDir dir_;
    QString rcc_;
    bool registered_ = false;
};

TEST(luaExamplesDialog, MoreExamplesOfAKindListOnceInResourceOrder) {
    QWidget parent;
    const extraExamples extra({
        {"3.lua", "1#Second export#not the title\r\nreturn 3\r\n"},
        {"4.lua", "7#Odd kind\r\nreturn 4\r\n"},
        {"5.lua", "a first line without the mark\r\nreturn 5\r\n"},
        {"6.lua", QByteArray("1#Third export\r\nreturn 6\r\n\0after the end", 40)},
        // Beyond the first missing number: not scanned.
        {"8.lua", "1#Beyond the gap\r\nreturn 8\r\n"},
    });
    ScriptExamplesDialog dialog(1, &parent);
    std::vector<std::tuple<int, int, QString>> listed;
    for (const auto& e : dialog.examples())
        listed.emplace_back(e.type, e.number, e.title);
    EXPECT_EQ(listed, (std::vector<std::tuple<int, int, QString>>{{1, 1, "TAE text export example 1"},
                                                                  {2, 2, "TAE text import example 1"},
                                                                  {1, 3, "Second export"},
                                                                  {7, 4, "Odd kind"},
                                                                  {1, 6, "Third export"}}));
    EXPECT_EQ(texts(*dialog.typesList()),
              QStringList({"File format export", "File format import", "<unknown code>"}));
    EXPECT_EQ(texts(*dialog.scriptsList()),
              QStringList({"TAE text export example 1", "Second export", "Third export"}));
    dialog.scriptsList()->setCurrentRow(1);
    EXPECT_EQ(dialog.preview()->toPlainText(), "return 3\n");
    dialog.scriptsList()->setCurrentRow(2);
    EXPECT_EQ(dialog.preview()->toPlainText(), "return 6\n") << "the text ends at a NUL byte";
    dialog.typesList()->setCurrentRow(2);
    EXPECT_EQ(dialog.selectedType(), 7);
    EXPECT_EQ(texts(*dialog.scriptsList()), QStringList({"Odd kind"}));
    EXPECT_EQ(dialog.preview()->toPlainText(), "return 4\n");
}

TEST(luaExamplesDialog, ScriptExamplesDialogScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    QWidget parent;
    parent.resize(1200, 900);
    kvTest::shootInBothLanguages({"luaScriptExamplesDialog",
                                  [&parent] { return std::make_unique<ScriptExamplesDialog>(1, &parent); },
                                  {},
                                  true});
}

} // namespace
