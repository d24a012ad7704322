// The configuration tree: folders from the page paths of a descriptor set,
// the configuration path a click emits (raw names), and the flattened form a
// window that shows one set uses.
#include "configTestSupport.h"

#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"

#include "options/kvOptionDescriptor.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// "name(child, child)" of an item, for comparing whole trees.
QString outline(QTreeWidgetItem* item) {
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << outline(item->child(i));
    return item->text(0) + (children.isEmpty() ? "" : "(" + children.join(", ") + ")");
}

QStringList topLevel(widgetConfigTreeWidget& tree) {
    QStringList items;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        items << outline(tree.topLevelItem(i));
    return items;
}

QTreeWidgetItem* find(QTreeWidgetItem* from, const QStringList& names) {
    QTreeWidgetItem* at = from;
    for (const QString& name : names) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < at->childCount() && !next; ++i)
            if (at->child(i)->text(0) == name)
                next = at->child(i);
        if (!next)
            return nullptr;
        at = next;
    }
    return at;
}

class configTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* page : {"D", "A/C", "A/B", "A//B", "A/b"})
            values.add(page, std::string("k") + page);
        values.add("", "noPage");
    }
    // Records the configuration paths emitted from now on.
    void listen() {
        QObject::connect(&tree, &widgetConfigTreeWidget::onSelectConfigDir,
                         [this](std::shared_ptr<kvOptions::kvOptDescriptors> set, std::string path) {
                             EXPECT_EQ(set, values.set);
                             emitted << QString::fromStdString(path);
                         });
    }

    QStringList emitted;

    configTest::mapSet values;
    widgetConfigTreeWidget tree{nullptr, false};
};

} // namespace

TEST_F(configTree, FoldersFollowThePagePaths) {
    tree.addConfigSet(values.set);
    QStringList shown = topLevel(tree);
    ASSERT_EQ(shown.size(), 1);
    // Pages differing only in case give separate folders; the sort follows
    // the locale: b next to B, or after every capital in the C locale.
    shown[0].replace("B, b", "b, B");
    shown[0].replace("B, C, b", "b, B, C");
    EXPECT_EQ(shown, QStringList({"testSet(A((B), b, B, C), D)"}))
        << "an empty folder name between two slashes; the empty page left out";
    EXPECT_TRUE(tree.isHeaderHidden());

    configTest::mapSet empty;
    empty.add("", "x");
    tree.addConfigSet(empty.set);
    EXPECT_EQ(tree.topLevelItemCount(), 1) << "a set without pages adds no root";
}

// A folder name wider than the tree is never cut: the column takes the
// widest name and the tree scrolls sideways; each folder's tool tip has it whole.
TEST_F(configTree, ALongFolderNameIsNeverCut) {
    values.add("Start-point search limit by minimal vertical speed", "kLong");
    tree.addConfigSet(values.set);
    tree.expandAll();
    tree.resize(120, 300);
    tree.show();
    QCoreApplication::processEvents();
    QTreeWidgetItem* root = tree.topLevelItem(0);
    QTreeWidgetItem* longest = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0).startsWith("Start-point"))
            longest = root->child(i);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->toolTip(0), longest->text(0));
    EXPECT_EQ(tree.textElideMode(), Qt::ElideNone);
    EXPECT_GE(tree.columnWidth(0), tree.fontMetrics().horizontalAdvance(longest->text(0)));
}

TEST_F(configTree, AClickEmitsTheRawPathOfTheFolder) {
    tree.addConfigSet(values.set);
    listen();
    QTreeWidgetItem* root = tree.topLevelItem(0);
    struct clickCase {
        QStringList names;
        const char* path;
        bool hasOptions;
    };
    const clickCase cases[] = {
        {{"A", "B"}, "A/B", true},
        {{"A", "", "B"}, "A//B", true},
        {{"A"}, "A", false},
        {{"D"}, "D", true},
    };
    for (const clickCase& c : cases) {
        QTreeWidgetItem* item = find(root, c.names);
        ASSERT_TRUE(item) << c.path;
        EXPECT_EQ(tree.itemConfigPath(item), c.path);
        EXPECT_EQ(tree.hasOptions(item), c.hasOptions) << c.path;
        tree.itemClickedCT(item, 0);
    }
    tree.itemClickedCT(root, 0);
    EXPECT_EQ(emitted, QStringList({"A/B", "A//B", "A", "D", widgetConfiguratorPage::noPage}))
        << "the root names no page: the page before goes";
    EXPECT_EQ(tree.currentConfigItem(), root);
}

TEST_F(configTree, FlattenedRootsKeepThePathsAndShowTheFirstPage) {
    tree.addConfigSet(values.set);
    listen();
    tree.flattenRoots();
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "A");
    EXPECT_EQ(tree.topLevelItem(1)->text(0), "D");
    EXPECT_EQ(emitted, QStringList({"A"})) << "the first top-level item is clicked";
    EXPECT_TRUE(tree.topLevelItem(0)->isSelected());

    QTreeWidgetItem* b = find(tree.topLevelItem(0), {"B"});
    ASSERT_TRUE(b);
    tree.selectItem(b);
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(tree.topLevelItem(0)->isSelected()) << "the previous item is deselected";
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    EXPECT_EQ(emitted, QStringList({"A", "A/B"}));
    EXPECT_TRUE(tree.hasOptions(b));
    EXPECT_TRUE(tree.hasOptions(tree.topLevelItem(1)));
}

namespace {

// Translates the folder "T" only in the set's owner class and "own" only in
// the descriptor's own class.
class contextTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        const QString c = QString::fromUtf8(context), s = QString::fromUtf8(source);
        if (c == kvOptions::kvOptionDescriptor::defaultOwnerClass && s == "T")
            return "Tee";
        if (c == "ownClass" && s == "own")
            return "Own";
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST_F(configTree, AFolderUntranslatedInItsClassTakesTheSetsTranslation) {
    contextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    values.add("T/own", "t1").setOwnerClass("ownClass");
    tree.addConfigSet(values.set);
    QTreeWidgetItem* t = find(tree.topLevelItem(0), {"Tee"});
    ASSERT_TRUE(t) << topLevel(tree).join(";").toStdString();
    EXPECT_TRUE(find(t, {"Own"}));
    EXPECT_EQ(tree.itemConfigPath(find(t, {"Own"})), "T/own") << "paths keep the raw names";
    QCoreApplication::removeTranslator(&translator);
}

TEST_F(configTree, ARefreshFollowsTheSetsPages) {
    widgetConfigTreeWidget autoTree(nullptr, true);
    autoTree.addConfigSet(values.set);
    QTreeWidgetItem* root = autoTree.topLevelItem(0);
    root->child(0)->setText(0, "A shown");
    values.add("A/E", "kE");
    values.set->remove(values.set->findByShortKey("kD"));
    values.set->sort(true);
    autoTree.onConfigChangedOnPage();
    QStringList shown = topLevel(autoTree);
    shown[0].replace("B, b", "b, B");
    shown[0].replace("B, C, E, b", "b, B, C, E");
    EXPECT_EQ(shown, QStringList({"testSet(A shown((B), b, B, C, E))"}))
        << "E sorted in, D gone, A's text not translated again";

    // A tree without the automatic refresh leaves its folders as they are.
    tree.addConfigSet(values.set);
    values.add("G", "kG");
    tree.onConfigChangedOnPage();
    EXPECT_FALSE(find(tree.topLevelItem(0), {"G"}));
    tree.refreshItems();
    EXPECT_TRUE(find(tree.topLevelItem(0), {"G"}));
}

TEST_F(configTree, TheAutomaticRefreshFollowsAClick) {
    widgetConfigTreeWidget autoTree(nullptr, true);
    autoTree.addConfigSet(values.set);
    values.add("A/E", "kE");
    autoTree.itemClickedCT(find(autoTree.topLevelItem(0), {"D"}), 0);
    EXPECT_TRUE(find(autoTree.topLevelItem(0), {"A", "E"}));
}

TEST_F(configTree, ThePageWalkSeesTwoLevels) {
    configTest::mapSet deep;
    for (const char* page : {"A", "A/B", "A/B/C", "D/E/F", "G/H"})
        deep.add(page, std::string("k") + page);
    tree.addConfigSet(deep.set);
    tree.flattenRoots();
    // Top level A, D, G: A and its child B, G's child H have options; C and F are too deep.
    EXPECT_EQ(tree.countPages(), 3);
    QStringList walked;
    QObject::connect(&tree, &widgetConfigTreeWidget::onSelectConfigDir,
                     [&walked](auto, std::string path) { walked << QString::fromStdString(path); });
    tree.selectFirstPage();
    while (tree.hasNextPage())
        tree.selectNextPage();
    EXPECT_EQ(walked, QStringList({"A", "A/B", "G/H"}));
    EXPECT_EQ(tree.findNextPage(tree.currentConfigItem()), nullptr);
}

TEST_F(configTree, SearchesOverSeveralSets) {
    configTest::mapSet other;
    other.set->setOwner(kvOptions::ownerInterface, "otherSet");
    other.add("A/B", "kAB");
    other.add("A/Bx", "kABx");
    tree.addConfigSet(values.set);
    tree.addConfigSet(other.set);
    ASSERT_EQ(tree.configSets().size(), 2u);

    std::string matched = "untouched";
    EXPECT_EQ(tree.itemPath("otherSet", "A/Bx", matched), "otherSet/A/Bx");
    EXPECT_EQ(matched, "A/Bx") << "A/B is a text prefix of A/Bx, not a folder of it";
    EXPECT_EQ(tree.itemPath("otherSet", "A/B", matched), "otherSet/A/B");
    EXPECT_EQ(matched, "A/B");
    // Flattened, each top-level folder is part of the path: "S7" is no folder of "S7-NMEA".
    configTest::mapSet decoders;
    decoders.set->setOwner(kvOptions::ownerInterface, "decoderSet");
    decoders.add("S7/K", "kS7");
    decoders.add("S7-NMEA/K", "kS7NMEA");
    widgetConfigTreeWidget flat(nullptr, false);
    flat.addConfigSet(decoders.set);
    flat.flattenRoots();
    EXPECT_EQ(flat.itemPath("decoderSet", "S7/K", matched), "S7/K");
    EXPECT_EQ(matched, "S7/K");
    EXPECT_EQ(flat.itemPath("decoderSet", "S7-NMEA/K", matched), "S7-NMEA/K");
    EXPECT_EQ(matched, "S7-NMEA/K");
    matched = "untouched";
    EXPECT_EQ(tree.itemPath("nobody", "A/B", matched), "");
    EXPECT_EQ(matched, "untouched");

    QStringList roots;
    QObject::connect(&tree, &widgetConfigTreeWidget::onSelectConfigDir,
                     [&roots](auto set, std::string) { roots << QString::fromStdString(set->ownerId()); });
    EXPECT_TRUE(tree.selectConfigPath("A/B", "testSet"));
    EXPECT_TRUE(tree.selectConfigPath("A/B", ""));
    EXPECT_FALSE(tree.selectConfigPath("A", "")) << "A has no options";
    EXPECT_EQ(roots, QStringList({"testSet", "otherSet"}))
        << "without a root name the first root in tree order";
    tree.clickSelected();
    EXPECT_EQ(roots.size(), 3);

    tree.clearAll();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_TRUE(tree.configSets().empty());
    EXPECT_EQ(tree.currentConfigItem(), nullptr);
}
