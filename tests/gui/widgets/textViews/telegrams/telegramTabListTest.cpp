// The telegram tab list as the configuration's table option shows it, read and
// written through the session's options, and the editor dialog of one row.
#include "gui/widgets/textViews/telegrams/guiTabsOptionsTableCtl.h"
#include "gui/widgets/textViews/telegrams/guiTelegTabsEditorDlg.h"

#include "appCore/kvAppConfiguration.h"
#include "formats/formatConfigurations.h"
#include "gui/guiUtils/translationInstaller.h"
#include "options/kvOptionDescriptor.h"
#include "support/defaultConfigurationNames.h"
#include "support/modalWatcher.h"
#include "support/windowShots.h"
#include "telegramViewsTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

struct row_t {
    std::string fmt;
    std::string cfg;
    std::string name;
    bool operator==(const row_t&) const = default;
};

class TelegramTabList : public telegramViewsTest::telegramViewsFixture {
protected:
    void SetUp() override {
        telegramViewsFixture::SetUp();
        registerCountFormat(host->registry(), "bin", behaviour, 0);
        tabList = std::make_shared<guiTabsOptionsTableCtl>(
            std::weak_ptr<kvOptions::kvOptionDescriptor>(), std::weak_ptr<kvOptions::kvOptDescriptors>(),
            session, hosts,
            [this](auto s, int row, const std::string& base) { return editor(s, row, base); });
        const auto& configurations = host->configurations();
        const int32_t index = configurations->addConfiguration("cnt");
        secondId = configurations->getId("cnt", index);
        app_->getOptions()->setString("fmtc.cnt." + secondId + ".name", "Second", false);
    }
    void TearDown() override {
        tabList.reset();
        telegramViewsFixture::TearDown();
    }
    void writeRows(const std::vector<row_t>& rows) {
        auto& o = sessionOptions();
        o.setLLong("guitlg.count", static_cast<int64_t>(rows.size()));
        for (size_t n = 0; n < rows.size(); ++n)
            writeRow(int(n), rows[n]);
    }
    void writeRow(int n, const row_t& row) {
        const std::string base = "guitlg." + std::to_string(n) + ".";
        sessionOptions().setString(base + "fmt", row.fmt, false);
        sessionOptions().setString(base + "cfg", row.cfg, false);
        sessionOptions().setString(base + "name", row.name, false);
    }
    row_t readRow(int n) {
        const std::string base = "guitlg." + std::to_string(n) + ".";
        return {sessionOptions().getString(base + "fmt", "-"), sessionOptions().getString(base + "cfg", "-"),
                sessionOptions().getString(base + "name", "-")};
    }
    std::vector<row_t> readRows() {
        std::vector<row_t> rows;
        for (int n = 0; n < tabList->getRowsCount(); ++n)
            rows.push_back(readRow(n));
        return rows;
    }
    // An editor stub that writes the row it is given, or cancels.
    void stubEditor(bool confirm, std::vector<int>* rows = nullptr) {
        editor = [this, confirm, rows](auto s, int row, const std::string& base) {
            EXPECT_EQ(s, session);
            EXPECT_EQ(base, "guitlg");
            if (rows)
                rows->push_back(row);
            if (confirm)
                writeRow(row, {"cnt", "default", "Added " + std::to_string(row)});
            return confirm;
        };
    }

    // The fixture's list opens this editor; a stub by default that cancels.
    guiTabsOptionsTableCtl::rowEditor_t editor = [](auto, int, const std::string&) { return false; };
    std::shared_ptr<guiTabsOptionsTableCtl> tabList;
    std::string secondId;
    const row_t a{"cnt", "default", "A"};
    const row_t b{"bin", "default", "B"};
    const row_t c{"nosuch", "zz", "C"};
};

TEST_F(TelegramTabList, ShowsTheRows) {
    EXPECT_EQ(tabList->getRowsCount(), 0) << "no count option: no rows";
    EXPECT_EQ(tabList->getColumnsCount(), 4);
    const char* headers[] = {"##", "Format", "Configuration", "Tab caption", ""};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(tabList->getColumnCaption(column).text, headers[column]);
        EXPECT_EQ(tabList->getColumnCaption(column).context, "guiTabsOptionsTableCtl");
    }
    writeRows({a, {"cnt", secondId, "Two"}, c});
    ASSERT_EQ(tabList->getRowsCount(), 3);
    struct cell_t {
        int column;
        int row;
        const char* text;
        const char* context;
    };
    const cell_t cells[] = {
        {0, 0, "1", ""}, {0, 2, "3", ""},      {1, 0, "Count cnt", "countFormat"},
        // The default configuration has no stored name: named as its editor names it.
        {2, 0, "default", "formats::formatConfigurations"},
        {2, 1, "Second", ""},
        {3, 1, "Two", ""},
        {1, 2, "", ""},  {3, 2, "C", ""},      {7, 1, "2", ""},
    };
    for (const cell_t& cell : cells) {
        const dt::trString text = tabList->getCellText(cell.column, cell.row);
        EXPECT_EQ(text.text, cell.text) << cell.column << "," << cell.row;
        EXPECT_EQ(text.context, cell.context) << cell.column << "," << cell.row;
    }
    const std::pair<int, const char*> captions[] = {{2, "Add new telegramm"}, {4, "Edit telegramm"},
                                                    {8, "Move up"},           {16, "Move down"},
                                                    {32, "Delete telegramm"}, {64, ""}};
    for (const auto& [action, caption] : captions)
        EXPECT_EQ(tabList->getActionCaption(action).text, caption) << action;
}

TEST_F(TelegramTabList, EnablesTheMoves) {
    struct case_t {
        int rows;
        int row;
        bool up;
        bool down;
    };
    for (const case_t& k : {case_t{3, 0, false, true},
                            {3, 1, true, true},
                            {3, 2, true, false},
                            {3, -1, false, false},
                            {1, 0, false, false}}) {
        writeRows(std::vector<row_t>(size_t(k.rows), a));
        EXPECT_EQ(tabList->isActionEnabled(kvOptions::taMoveUp, k.row), k.up) << k.rows << "/" << k.row;
        EXPECT_EQ(tabList->isActionEnabled(kvOptions::taMoveDown, k.row), k.down) << k.rows << "/" << k.row;
        for (const int action : {kvOptions::taAdd, kvOptions::taEdit, kvOptions::taDelete})
            EXPECT_TRUE(tabList->isActionEnabled(action, k.row)) << action;
    }
}

TEST_F(TelegramTabList, RowOperationsRewriteTheOptions) {
    writeRows({a, b, c});
    tabList->runAction(kvOptions::taDelete, 1);
    EXPECT_EQ(readRows(), (std::vector<row_t>{a, c}));
    // The former last row's keys keep its values.
    EXPECT_EQ(readRow(2), c);
    for (const int bad : {-1, 2, 9})
        tabList->runAction(kvOptions::taDelete, bad);
    EXPECT_EQ(readRows(), (std::vector<row_t>{a, c}));

    writeRows({a, b, c});
    tabList->runAction(kvOptions::taMoveUp, 2);
    EXPECT_EQ(readRows(), (std::vector<row_t>{a, c, b}));
    tabList->runAction(kvOptions::taMoveDown, 0);
    EXPECT_EQ(readRows(), (std::vector<row_t>{c, a, b}));
    tabList->runAction(kvOptions::taMoveUp, 0);
    tabList->runAction(kvOptions::taMoveDown, 2);
    EXPECT_EQ(readRows(), (std::vector<row_t>{c, a, b}));
}

TEST_F(TelegramTabList, AddAndEditGoThroughTheEditor) {
    std::vector<int> opened;
    stubEditor(false, &opened);
    tabList->runAction(kvOptions::taAdd, -1);
    EXPECT_EQ(tabList->getRowsCount(), 0) << "a cancelled editor adds nothing";
    stubEditor(true, &opened);
    tabList->runAction(kvOptions::taAdd, -1);
    tabList->runAction(kvOptions::taAdd, 0);
    EXPECT_EQ(readRows(), (std::vector<row_t>{{"cnt", "default", "Added 0"}, {"cnt", "default", "Added 1"}}));
    tabList->runAction(kvOptions::taEdit, 1);
    tabList->runAction(kvOptions::taEdit, -1);
    EXPECT_EQ(opened, (std::vector<int>{0, 0, 1, 1})) << "edit of row -1 opens nothing";
}

TEST_F(TelegramTabList, RegisteredOnTheSessionsOption) {
    guiTabsOptionsTableCtl::registerForSessions(*app_, hosts);
    const auto descriptor =
        app_->getConfiguration()->findDescriptor(0, kvOptions::ownerMeteoSession, "telegs.gui.table");
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->accessMask(), 127u);
    const auto handler = descriptor->tableHandler();
    ASSERT_TRUE(handler);
    writeRows({a, b});
    EXPECT_EQ(handler->getRowsCount(), 2);
    EXPECT_EQ(handler->getCellText(3, 1).text, "B");

    // Rows are edited by the tab editor dialog over the hosts' formats.
    std::vector<int> rows;
    {
        const guiTelegTabsEditorDlg::seam_t seam([&](auto formats, auto s, int row, const std::string& base) {
            EXPECT_EQ(formats, hosts.formats());
            EXPECT_EQ(s, session);
            EXPECT_EQ(base, "guitlg");
            rows.push_back(row);
            return row == 1;
        });
        EXPECT_TRUE(handler->editCell(0, 1));
        EXPECT_FALSE(handler->editCell(0, 0)) << "the dialog's answer is the handler's";
    }
    EXPECT_EQ(rows, std::vector<int>({1, 0}));
    EXPECT_FALSE(guiTelegTabsEditorDlg::seam_t::active()) << "the seam ends with its scope";
}

TEST_F(TelegramTabList, GoneSession) {
    writeRows({a});
    stubEditor(true);
    auto orphan = std::make_shared<guiTabsOptionsTableCtl>(
        std::weak_ptr<kvOptions::kvOptionDescriptor>(), std::weak_ptr<kvOptions::kvOptDescriptors>(),
        std::weak_ptr<meteoSession::MeteoSessionController>(), hosts);
    EXPECT_EQ(orphan->getRowsCount(), 0);
    EXPECT_EQ(orphan->getCellText(1, 0).text, "error");
    EXPECT_FALSE(orphan->editCell(0, 0));
    orphan->runAction(kvOptions::taDelete, 0);
    orphan->runAction(kvOptions::taAdd, 0);
    EXPECT_EQ(readRows(), std::vector<row_t>{a});
}

// ---- the editor dialog ---------------------------------------------------------------

class TelegramTabEditor : public TelegramTabList {
protected:
    std::unique_ptr<guiTelegTabsEditorDlg> open(int row) {
        return std::make_unique<guiTelegTabsEditorDlg>(hosts.formats(), session, row, "guitlg");
    }
    static QStringList items(const QComboBox& box) {
        QStringList texts;
        for (int i = 0; i < box.count(); ++i)
            texts << box.itemData(i).toString();
        return texts;
    }
    static QStringList itemTexts(const QComboBox& box) {
        QStringList texts;
        for (int i = 0; i < box.count(); ++i)
            texts << box.itemText(i);
        return texts;
    }
};

TEST_F(TelegramTabEditor, OpensWithTheRow) {
    auto fresh = open(0);
    EXPECT_EQ(fresh->windowTitle(), "Telegramm list element editor");
    EXPECT_TRUE(fresh->captionField()->text().isEmpty());
    EXPECT_EQ(fresh->formatBox()->currentIndex(), 0);
    EXPECT_EQ(fresh->configurationBox()->currentData().toString(), "default");
    const QStringList offered = items(*fresh->formatBox());
    EXPECT_TRUE(offered.contains("fm-35"));
    EXPECT_TRUE(offered.contains("cnt"));
    for (const char* binary : {"bin", "zoro", "bufr"})
        EXPECT_FALSE(offered.contains(binary)) << binary;

    writeRows({{"cnt", secondId, ""}, {"cnt", "gone", "Kept"}, {"bin", "default", "Binary"}});
    auto stored = open(0);
    EXPECT_EQ(stored->formatBox()->currentData().toString(), "cnt");
    EXPECT_EQ(stored->configurationBox()->currentData().toString(), QString::fromStdString(secondId));
    EXPECT_EQ(stored->captionField()->text(), QString::fromStdString(secondId))
        << "empty caption: the configuration id";
    EXPECT_EQ(items(*stored->configurationBox()), (QStringList{"default", QString::fromStdString(secondId)}));

    auto unknownConfig = open(1);
    EXPECT_EQ(unknownConfig->captionField()->text(), "Kept");
    EXPECT_EQ(unknownConfig->configurationBox()->currentIndex(), 0);
    auto notOffered = open(2);
    EXPECT_EQ(notOffered->formatBox()->currentIndex(), 0);
    EXPECT_EQ(notOffered->captionField()->text(), "Binary");

    // Another format refills the configurations; back to the row's format selects its own again.
    stored->formatBox()->setCurrentIndex(items(*stored->formatBox()).indexOf("fm-35"));
    EXPECT_EQ(items(*stored->configurationBox()), QStringList{"default"});
    stored->formatBox()->setCurrentIndex(items(*stored->formatBox()).indexOf("cnt"));
    EXPECT_EQ(stored->configurationBox()->currentData().toString(), QString::fromStdString(secondId));
}

TEST_F(TelegramTabEditor, WritesOnlyOnOk) {
    writeRows({a});
    auto dialog = open(0);
    dialog->show();
    dialog->captionField()->clear();
    dialog->okButton()->click();
    EXPECT_TRUE(dialog->isVisible()) << "an empty caption keeps the dialog open";
    EXPECT_FALSE(dialog->isAccepted());
    EXPECT_EQ(readRow(0), a);

    dialog->captionField()->setText("Renamed");
    dialog->configurationBox()->setCurrentIndex(1);
    dialog->cancelButton()->click();
    EXPECT_FALSE(dialog->isAccepted());
    EXPECT_EQ(readRow(0), a) << "cancel writes nothing";

    auto second = open(0);
    second->show();
    second->captionField()->setText("Renamed");
    second->configurationBox()->setCurrentIndex(1);
    second->okButton()->click();
    EXPECT_TRUE(second->isAccepted());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(readRow(0), (row_t{"cnt", secondId, "Renamed"}));
}

// The default configuration without a name of its own is called by the
// program's word in the interface's language; a name the operator gave is
// shown as written, even that word.
TEST_F(TelegramTabEditor, NamesTheDefaultConfigurationInTheInterfacesLanguage) {
    writeRows({a});
    const std::string nameKey = "fmtc.cnt.default.name";
    kvTest::forEachDefaultConfigurationName([&](const kvTest::defaultNameCase_t& c) {
        kvTest::storeName(*app_->getOptions(), nameKey, c.stored);
        auto dialog = open(0);
        EXPECT_EQ(items(*dialog->configurationBox()),
                  (QStringList{"default", QString::fromStdString(secondId)}));
        EXPECT_EQ(itemTexts(*dialog->configurationBox()), (QStringList{c.shown, "Second"}));
    });
}

// The handler on the session's option opens the dialog itself.
TEST_F(TelegramTabEditor, RegisteredHandlerRunsTheDialogModally) {
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& dialog) {
        auto* editor = qobject_cast<guiTelegTabsEditorDlg*>(&dialog);
        ASSERT_NE(editor, nullptr);
        editor->captionField()->setText("Modal");
        editor->okButton()->click();
    });
    watcher.expect([](QWidget& dialog) {
        auto* editor = qobject_cast<guiTelegTabsEditorDlg*>(&dialog);
        ASSERT_NE(editor, nullptr);
        editor->captionField()->setText("Never");
        editor->reject();
    });
    guiTabsOptionsTableCtl::registerForSessions(*app_, hosts);
    const auto descriptor =
        app_->getConfiguration()->findDescriptor(0, kvOptions::ownerMeteoSession, "telegs.gui.table");
    ASSERT_TRUE(descriptor);
    const auto handler = descriptor->tableHandler();
    ASSERT_TRUE(handler);
    handler->runAction(kvOptions::taAdd, -1);
    ASSERT_EQ(handler->getRowsCount(), 1);
    EXPECT_EQ(readRow(0).name, "Modal");
    handler->runAction(kvOptions::taAdd, -1);
    EXPECT_EQ(handler->getRowsCount(), 1) << "Escape: nothing added";
    EXPECT_TRUE(watcher.allHandled());
}

TEST_F(TelegramTabEditor, EditorInBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    writeRows({{"fm-35", "default", "TEMP"}});
    // The program's start-up hands the application the GUI's translation,
    // through which the editor names the formats.
    app_->setTranslator([](const dt::trString& text) { return trStringToQString(text).toStdString(); });
    // "Count cnt" is the name of the test's own format.
    kvTest::shootInBothLanguages({"guiTelegTabsEditorDlg", [this] { return open(0); }, {"Count cnt"}});
}

} // namespace
