// The option page: the rows of one page of a descriptor set with the editor
// each value type gets, groups, values shown and stored through the set, and
// the refresh that never overwrites the editor being typed in.
#include "configTestSupport.h"

#include "gui/widgets/config/widgetConfiguratorPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "support/waitUntil.h"
#include "support/wholeTexts.h"
#include "support/windowSizes.h"

namespace {

class configPage : public ::testing::Test {
protected:
    void SetUp() override {
        values.add("P", "name", kvOptions::dvtString, "First");
        values.add("P", "height", kvOptions::dvtDouble, "First").setUnits("m");
        values.add("P", "mode", kvOptions::dvtInteger, "Second").addChoice("0", "Near").addChoice("5", "Far");
        values.add("P", "on", kvOptions::dvtBool, "Second");
        values.add("P", "fixed", kvOptions::dvtString).setDisplayMode(1);
        values.add("P", "notes", kvOptions::dvtString).setMultiLine(true);
        values.add("Q", "elsewhere");
        values.values = {{"name", "alpha"}, {"height", "12.5"}, {"mode", "5"}, {"on", "1"}, {"fixed", "x"}};
        page.resize(400, 500);
    }
    const widgetControlInfo_t& row(const std::string& key) {
        for (const auto& r : page.rows())
            if (r.descriptor->shortKey() == key)
                return r;
        ADD_FAILURE() << "no row " << key;
        static widgetControlInfo_t none;
        return none;
    }

    configTest::mapSet values;
    widgetConfiguratorPage page;
};

} // namespace

TEST_F(configPage, RowsOfThePageWithTheirEditorsAndValues) {
    page.rebuildPage(values.set, "P");
    ASSERT_EQ(page.rows().size(), 6u) << "the other page's option is not a row";
    struct rowCase {
        const char* key;
        const char* editorClass;
        const char* caption;
        bool enabled;
    };
    const rowCase cases[] = {
        {"name", "QLineEdit", "Caption name", true},
        {"height", "QLineEdit", "Caption height, m", true},
        {"mode", "QComboBox", "Caption mode", true},
        {"on", "QCheckBox", "Caption on", true},
        {"fixed", "QLineEdit", "Caption fixed", false},
        {"notes", "QTextEditExtended", "Caption notes", true},
    };
    for (const rowCase& c : cases) {
        SCOPED_TRACE(c.key);
        const widgetControlInfo_t& r = row(c.key);
        ASSERT_TRUE(r.editor);
        EXPECT_STREQ(r.editor->metaObject()->className(), c.editorClass);
        EXPECT_EQ(r.captionText, c.caption);
        EXPECT_EQ(r.editor->isEnabled(), c.enabled);
    }
    EXPECT_EQ(static_cast<QLineEdit*>(row("name").editor)->text(), "alpha");
    auto* mode = static_cast<QComboBox*>(row("mode").editor);
    EXPECT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->currentText(), "Far");
    EXPECT_TRUE(static_cast<QCheckBox*>(row("on").editor)->isChecked());
    EXPECT_EQ(row("on").label, nullptr);

    QStringList groups;
    for (auto* box : page.widget()->findChildren<QGroupBox*>())
        groups << box->title();
    EXPECT_EQ(groups, QStringList({"First", "Second"}));

    values.values["mode"] = "3";
    page.rebuildPage(values.set, "P");
    EXPECT_EQ(static_cast<QComboBox*>(row("mode").editor)->currentText(), "3")
        << "no choice matches: the stored value, not a blank box";

    page.rebuildPage(values.set, widgetConfiguratorPage::noPage);
    EXPECT_TRUE(page.rows().empty());
    page.rebuildPage(values.set, "");
    EXPECT_EQ(page.rows().size(), 7u) << "an empty filter shows every page";
}

TEST_F(configPage, EditsAreStoredThroughTheSet) {
    page.rebuildPage(values.set, "P");
    auto* name = static_cast<QLineEdit*>(row("name").editor);
    name->setText("beta");
    emit name->editingFinished();
    EXPECT_EQ(values.values["name"], "beta");
    static_cast<QComboBox*>(row("mode").editor)->setCurrentIndex(0);
    EXPECT_EQ(values.values["mode"], "0");
    static_cast<QCheckBox*>(row("on").editor)->setChecked(false);
    EXPECT_EQ(values.values["on"], "0");
    EXPECT_EQ(values.writes, 3);
}

TEST_F(configPage, RefreshFollowsTheStoredValuesButNotTheFocusedEditor) {
    page.setFocusFirstAfterRebuild(true);
    page.show();
    QApplication::setActiveWindow(&page);
    page.rebuildPageSlot(values.set, "P");
    auto* name = static_cast<QLineEdit*>(row("name").editor);
    auto* height = static_cast<QLineEdit*>(row("height").editor);
    ASSERT_TRUE(kvTest::waitUntil([&] {
        QApplication::processEvents();
        return name->hasFocus();
    }, 30)) << "the first editor gets the focus";
    name->setText("typing");
    values.values["name"] = "stored";
    values.values["height"] = "99";
    values.values["on"] = "0";
    page.setRefreshInterval(10);
    EXPECT_TRUE(kvTest::waitUntil([&] {
        QApplication::processEvents();
        return height->text() == "99";
    }, 30));
    EXPECT_EQ(name->text(), "typing");
    EXPECT_FALSE(static_cast<QCheckBox*>(row("on").editor)->isChecked());
    EXPECT_EQ(values.writes, 0) << "a refresh writes nothing back";
    page.setRefreshInterval(0);
}

// A choice box shows the stored value: an offered one as its entry, none
// chosen ("-" or nothing) as a "not chosen" entry, a value no entry offers
// as itself, never blank. Choosing an entry stores it and the extra entry
// goes; choosing the extra entry stores nothing.
TEST_F(configPage, AChoiceShowsTheStoredValueOrThatNoneIsChosen) {
    struct choiceCase {
        const char* stored;
        const char* shown;
        int entries;
    };
    const choiceCase cases[] = {
        {"5", "Far", 2},
        {"-", "(not chosen)", 3},
        {"", "(not chosen)", 3},
        {"7", "7", 3},
    };
    for (const choiceCase& c : cases) {
        SCOPED_TRACE(c.stored);
        values.values["mode"] = c.stored;
        values.writes = 0;
        page.rebuildPage(values.set, "P");
        auto* box = static_cast<QComboBox*>(row("mode").editor);
        EXPECT_EQ(box->currentText(), c.shown);
        EXPECT_EQ(box->count(), c.entries);
        box->setCurrentIndex(0);
        EXPECT_EQ(values.values["mode"], c.entries == 2 ? "0" : c.stored);
        box->setCurrentIndex(box->count() - 1);
        EXPECT_EQ(values.values["mode"], "5");
        EXPECT_EQ(box->count(), 2) << "the extra entry goes once an offered one is chosen";
        EXPECT_EQ(box->currentText(), "Far");
        box->setCurrentIndex(0);
        EXPECT_EQ(values.values["mode"], "0");
    }
}

// A choice box in a group keeps the least width its longest entry needs:
// moved into its group, it is polished again by the program's style sheet,
// whose own least width for a choice box took its place, and a narrow page
// squeezed the box over its entry.
TEST_F(configPage, AChoiceBoxInAGroupKeepsTheWidthOfItsLongestEntry) {
    const QString longest = "Interpolation with the first point";
    values.add("P", "method", kvOptions::dvtInteger, "Second")
        .addChoice("0", "None")
        .addChoice("1", longest.toStdString());
    values.values["method"] = "0";
    page.rebuildPage(values.set, "P");
    auto* box = static_cast<QComboBox*>(row("method").editor);
    ASSERT_TRUE(qobject_cast<QGroupBox*>(box->parentWidget())) << "in its group";
    EXPECT_GE(box->minimumWidth(), box->fontMetrics().horizontalAdvance(longest));
}

// A page wider than the pane that shows it (the main window at its least
// width) shows the bar that scrolls it sideways as it is first painted:
// every field and group in reach, none cut at the pane's edge with no way
// to it.
TEST_F(configPage, APageWiderThanItsPaneIsInReachAtItsFirstPaint) {
    values.add("M", "osm", kvOptions::dvtString, "Tile servers");
    values.add("M", "toner", kvOptions::dvtString, "Tile servers");
    values.values["osm"] = "https://a.tile.openstreetmap.org/${z}/${x}/${y}.png";
    values.values["toner"] = "http://tile.stamen.com/toner/${z}/${x}/${y}.png";
    page.resize(220, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const char* pageName : {"P", "M"}) {
        SCOPED_TRACE(pageName);
        page.rebuildPage(values.set, pageName);
        QCoreApplication::processEvents();
        ASSERT_GT(page.widget()->minimumWidth(), page.viewport()->width()) << "wider than its pane";
        const auto out = kvTest::outOfReach(page);
        EXPECT_TRUE(out.empty()) << kvTest::joinedLines(out);
    }
}
