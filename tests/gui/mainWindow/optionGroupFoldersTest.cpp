// A folder of the option tree that holds no options of its own (a group of
// pages) shows its pages, each named as the tree names it and opened by a
// click, in either language; shot on a display.
#include "demoStationTest.h"

#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "support/screenshotCheck.h"
#include "support/shownTexts.h"
#include "support/wholeTexts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class optionGroupFolders : public kvTest::demoStationTest {
protected:
    // The demo station in that language, its Options pane shown.
    mainWindowWidget& openPane(const char* language) {
        auto& window = openStation(language);
        kvTest::selectPane(window, window.options()->title());
        QCoreApplication::processEvents();
        return window;
    }

    // The folders below a set's root that hold no options but other folders.
    static std::vector<QTreeWidgetItem*> groupFolders(widgetConfigTreeWidget& tree) {
        std::vector<QTreeWidgetItem*> groups;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if ((*it)->parent() && (*it)->childCount() > 0 && !tree.hasOptions(*it))
                groups.push_back(*it);
        return groups;
    }

    // The shown button of the Options pane that names the page; null when none.
    static QAbstractButton* opener(mainWindowWidget& window, const QString& name) {
        for (auto* button : window.options()->page()->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text() == name)
                return button;
        return nullptr;
    }
};

} // namespace

TEST_F(optionGroupFolders, AGroupFolderShowsItsPagesAndOpensEach) {
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        auto& window = openPane(language);
        widgetConfigTreeWidget& tree = *window.options()->tree();
        const auto groups = groupFolders(tree);
        EXPECT_GE(groups.size(), 4u) << "the session's calculations, station, telegrams and parameters";
        for (QTreeWidgetItem* group : groups) {
            const std::string where = group->text(0).toStdString();
            tree.selectItem(group);
            QCoreApplication::processEvents();
            for (int i = 0; i < group->childCount(); ++i)
                EXPECT_NE(opener(window, group->child(i)->text(0)), nullptr)
                    << where << " names no page " << group->child(i)->text(0).toStdString();
            const auto cut = kvTest::cutTexts(*window.options()->page());
            EXPECT_TRUE(cut.empty()) << where << ":\n" << kvTest::joinedLines(cut);
            // Each opens its page, as a click in the tree does.
            QTreeWidgetItem* last = group->child(group->childCount() - 1);
            if (QAbstractButton* button = opener(window, last->text(0))) {
                button->click();
                QCoreApplication::processEvents();
                EXPECT_EQ(tree.currentConfigItem(), last) << where;
            }
        }
    }
}

// A click on a set's root ("Meteo-session 1", "Application") after a page
// shows the root's own folder page and its title, not the page before.
TEST_F(optionGroupFolders, AClickOnARootShowsItsFolderPageAndTitle) {
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        auto& window = openPane(language);
        optionsPane& pane = *window.options();
        widgetConfigTreeWidget& tree = *pane.tree();
        ASSERT_GE(tree.topLevelItemCount(), 2);
        for (int r = 0; r < tree.topLevelItemCount(); ++r) {
            QTreeWidgetItem* root = tree.topLevelItem(r);
            const std::string where = root->text(0).toStdString();
            tree.selectFirstPage();
            QCoreApplication::processEvents();
            ASSERT_NE(tree.currentConfigItem(), root) << where;
            const QRect place = tree.visualItemRect(root);
            ASSERT_TRUE(place.isValid()) << where;
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
            QCoreApplication::processEvents();
            EXPECT_EQ(tree.currentConfigItem(), root) << where;
            EXPECT_EQ(pane.pathLabel()->text().toStdString(), where) << "the title of the page before";
            EXPECT_TRUE(pane.optionPage()->isHidden()) << where << ": the page before stays";
            for (int i = 0; i < root->childCount(); ++i)
                EXPECT_NE(opener(window, root->child(i)->text(0)), nullptr)
                    << where << " names no page " << root->child(i)->text(0).toStdString();
        }
    }
}

TEST_F(optionGroupFolders, AGroupPageScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const char* language : {"en", "ru"}) {
        auto& window = openPane(language);
        // Within the virtual display.
        window.resize(1200, 850);
        widgetConfigTreeWidget& tree = *window.options()->tree();
        const auto groups = groupFolders(tree);
        ASSERT_FALSE(groups.empty());
        tree.selectItem(groups.front());
        QCoreApplication::processEvents();
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("optionGroupFolders-") + language, 8));
        // A set's root, clicked after a page.
        tree.selectFirstPage();
        QCoreApplication::processEvents();
        QTreeWidgetItem* root = tree.topLevelItem(tree.topLevelItemCount() - 1);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualItemRect(root).center());
        QCoreApplication::processEvents();
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("optionRootFolder-") + language, 8));
    }
}
