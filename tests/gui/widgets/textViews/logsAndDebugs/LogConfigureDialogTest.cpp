// The log level table as the operator uses it: a level chosen in a row, the
// buttons and the group-sets menu change the live log groups and store every
// level as "logGroup.<code>"; opening, closing and a dismissed menu change nothing.
#include "gui/widgets/textViews/logsAndDebugs/LogConfigureDialog.h"

#include "logDialogsTestSupport.h"
#include "support/dialogButtons.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using logDialogsTest::storedLevel;

class LogConfigureDialogTest : public logDialogsTest::logDialogsFixture {
protected:
    // The level box of the group's row (in the fixture's dialog unless another is given).
    QComboBox* box(const std::string& code, LogConfigureDialog* dialog = nullptr) {
        auto& table = *(dialog ? dialog : &dialog_)->findChild<QTableWidget*>();
        for (int row = 0; row < table.rowCount(); ++row)
            if (auto* b = qobject_cast<QComboBox*>(table.cellWidget(row, 1));
                b && b->property("id").toString().toStdString() == code)
                return b;
        return nullptr;
    }
    static logGroup_t& group(const std::string& code) {
        logGroup_t* g = logGroups().find(code);
        EXPECT_NE(g, nullptr) << code;
        return *g;
    }
    // Every registered group stands at its expected level and has it stored, and its box shows it.
    void expectLevels(const std::function<int(const logGroup_t&)>& expected) {
        for (logGroup_t* g : logGroups().groups()) {
            SCOPED_TRACE(g->code());
            EXPECT_EQ(g->level(), expected(*g));
            EXPECT_EQ(storedLevel(*app_, g->code()), expected(*g));
            EXPECT_EQ(box(g->code())->currentData().toInt(), expected(*g));
        }
    }
    // Opens the group-sets menu from its button and chooses the entry at the
    // end of path (titles of the submenus, then the entry); an empty path
    // dismisses the menu.
    void chooseInGroupSets(const QStringList& path) {
        bool done = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || done)
                return;
            done = true;
            QMenu* current = menu;
            QAction* chosen = nullptr;
            for (const QString& text : path) {
                chosen = nullptr;
                for (QAction* a : current->actions())
                    if (a->text() == text)
                        chosen = a;
                if (!chosen) {
                    ADD_FAILURE() << "no entry " << text.toStdString();
                    break;
                }
                if (chosen->menu())
                    current = chosen->menu();
            }
            if (chosen)
                chosen->trigger();
            menu->close();
        });
        poll.start(10);
        kvTest::buttonNamed(dialog_, "Group sets")->click(); // runs the menu until it closes
        EXPECT_TRUE(done);
    }

    LogConfigureDialog dialog_{*app_, nullptr};
};

TEST_F(LogConfigureDialogTest, ListsEveryGroupWithItsLevelAndStoresNothingUntilChosen) {
    group("guiMW").setLevel(2);
    group("msgbox").setLevel(9); // beyond the range: acts as tracing and shows so
    LogConfigureDialog dialog(*app_, nullptr);
    auto& rows = *dialog.findChild<QTableWidget*>();
    const auto& groups = logGroups().groups();
    ASSERT_EQ(rows.rowCount(), static_cast<int>(groups.size()));
    for (int row = 0; row < rows.rowCount(); ++row) {
        const logGroup_t* g = groups[static_cast<size_t>(row)];
        EXPECT_EQ(rows.item(row, 0)->text().toStdString(), g->title());
        auto* b = qobject_cast<QComboBox*>(rows.cellWidget(row, 1));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->count(), 7);
        EXPECT_EQ(b->currentData().toInt(), std::min(g->level(), 6)) << g->code();
    }
    EXPECT_EQ(box("guiMW", &dialog)->currentText(), "2. Error");
    EXPECT_EQ(box("msgbox", &dialog)->currentText(), "6. Tracing");
    EXPECT_EQ(dialog.windowTitle(), "Logging configuration");
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog.minimumSize(), QSize(1024, 600));
    EXPECT_EQ(kvTest::buttonTexts(dialog),
              QStringList({"Set to defaults values", "Set all to max", "Set all to min", "Group sets"}));

    // Closing it, or dismissing the group-sets menu, changes and stores nothing either.
    chooseInGroupSets({});
    dialog.reject();
    for (const logGroup_t* g : groups)
        EXPECT_EQ(storedLevel(*app_, g->code()), -1) << g->code();
    EXPECT_EQ(group("guiMW").level(), 2);
    EXPECT_EQ(group("msgbox").level(), 9);
}

TEST_F(LogConfigureDialogTest, ALevelChosenInARowReachesItsGroupAndEveryLevelIsStored) {
    struct choice {
        const char* code;
        int level;
    };
    const choice choices[] = {{"guiMW", 0}, {"msgbox", 6}, {"ttip", 1}, {"guiMW", 5}};
    for (const auto& c : choices) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.level));
        QComboBox* b = box(c.code);
        ASSERT_NE(b, nullptr);
        b->setCurrentIndex(b->findData(c.level));
        EXPECT_EQ(group(c.code).level(), c.level);
        expectLevels([](const logGroup_t& g) { return g.level(); });
    }
    // The level that is already current stores nothing.
    app_->getOptions()->setLLong("logGroup.ttip", 99);
    box("ttip")->setCurrentIndex(box("ttip")->findData(1));
    EXPECT_EQ(storedLevel(*app_, "ttip"), 99);
}

TEST_F(LogConfigureDialogTest, ButtonsSetEveryGroupAndStoreTheLevels) {
    struct buttonCase {
        const char* button;
        std::function<int(const logGroup_t&)> level;
    };
    const buttonCase cases[] = {
        {"Set all to max", [](const logGroup_t&) { return 6; }},
        // Critical errors are still written.
        {"Set all to min", [](const logGroup_t&) { return 1; }},
        {"Set to defaults values", [](const logGroup_t& g) { return g.defaultLevel(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        kvTest::buttonNamed(dialog_, c.button)->click();
        expectLevels(c.level);
    }
    // Nothing moves when every group is already at the maximum: nothing is stored.
    kvTest::buttonNamed(dialog_, "Set all to max")->click();
    app_->getOptions()->setLLong("logGroup.guiMW", 99);
    kvTest::buttonNamed(dialog_, "Set all to max")->click();
    EXPECT_EQ(storedLevel(*app_, "guiMW"), 99);
}

TEST_F(LogConfigureDialogTest, GroupSetsRaiseLowerAndResetTheirMembersOnly) {
    // Three members of "Gui operations" at 2, 4 and 6; a group outside the set at 3.
    const std::map<std::string, int> start = {{"odsdia", 2}, {"luahd", 4}, {"ttip", 6}, {"guiStart", 3}};
    struct menuCase {
        QStringList path;
        std::map<std::string, int> expected;
    };
    const menuCase cases[] = {
        {{"Gui operations", "Up to ", "4. Information"},
         {{"odsdia", 4}, {"luahd", 4}, {"ttip", 6}, {"guiStart", 3}}},
        {{"Gui operations", "Down to", "3. Warning"},
         {{"odsdia", 2}, {"luahd", 3}, {"ttip", 3}, {"guiStart", 3}}},
        {{"Gui operations", "Set to defaults"},
         {{"odsdia", group("odsdia").defaultLevel()},
          {"luahd", group("luahd").defaultLevel()},
          {"ttip", group("ttip").defaultLevel()},
          {"guiStart", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.join(" > ").toStdString());
        for (const auto& [code, level] : start)
            group(code).setLevel(level);
        dialog_.refreshLevels();
        chooseInGroupSets(c.path);
        for (const auto& [code, level] : c.expected) {
            EXPECT_EQ(group(code).level(), level) << code;
            EXPECT_EQ(box(code)->currentData().toInt(), level) << code;
        }
        // Every member that moved has its new level stored.
        for (const char* code : {"odsdia", "luahd", "ttip"})
            if (c.expected.at(code) != start.at(code)) {
                EXPECT_EQ(storedLevel(*app_, code), c.expected.at(code)) << code;
            }
    }
}

TEST_F(LogConfigureDialogTest, MenuOffersEverySetWithItsLevels) {
    QMenu menu;
    dialog_.buildGroupSetsMenu(menu);
    ASSERT_EQ(menu.actions().size(), 17);
    EXPECT_EQ(menu.actions().front()->text(), "Telemetry decoders");
    QMenu* set = menu.actions().front()->menu();
    ASSERT_NE(set, nullptr);
    QStringList entries;
    for (QAction* a : set->actions())
        entries << a->text();
    EXPECT_EQ(entries, QStringList({"Set to defaults", "Up to ", "Down to"}));
    const auto levels = [](QMenu* m) {
        QStringList texts;
        for (QAction* a : m->actions())
            texts << a->text();
        return texts;
    };
    EXPECT_EQ(levels(set->actions()[1]->menu()),
              QStringList({"2. Error", "3. Warning", "4. Information", "5. Debug info", "6. Tracing"}));
    EXPECT_EQ(levels(set->actions()[2]->menu()), QStringList({"1. Critical error", "2. Error", "3. Warning",
                                                              "4. Information", "5. Debug info"}));
}

} // namespace
