// The configuration tree: folders from the page paths of a descriptor set,
// the configuration path a click emits (raw names), and the flattened form a
// window that shows one set uses.
#include "configTestSupport.h"

#include "gui/widgets/config/widgetConfigTreeWidget.h"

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
    widgetConfigTreeWidget tree;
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
    EXPECT_EQ(emitted, QStringList({"A/B", "A//B", "A", "D"})) << "the root emits nothing";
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
