// The user charts of a session: their stored form in the application options,
// the load limits, renumbering on save, unique uids across restarts, and the
// editor dialog as the operator uses it.
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/guiWidgets/drawnings/userDrawningsWidget.h"

#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionsHolder.h"
#include "support/dialogButtons.h"
#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/waitUntil.h"
#include "support/wholeTexts.h"
#include "utilities/numberText.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class UserDrawnings : public kvTest::appFolderTest {
protected:
    void SetUp() override {
        auto& app = makeApp();
        ASSERT_EQ(app.sessionsCount(), 1u);
        session = app.getSession(0);
        ASSERT_TRUE(session);
        options = app.getOptions();
        prefix = session->getUid() + ".usrdrws.";
    }
    void TearDown() override {
        session.reset();
        appFolderTest::TearDown();
    }

    std::string chartKey(int i, const std::string& key) const { return prefix + kvUtils::integerText(i) + "." + key; }
    std::string seriesKey(int i, int j, const std::string& key) const {
        return chartKey(i, "src" + kvUtils::integerText(j) + "." + key);
    }
    // Stores chart i with `series` series of temperature against height.
    void storeChart(int i, const std::string& uid, int series = 1, const std::string& xCode = "tmprf") {
        options->setString(chartKey(i, "uid"), uid, false);
        options->setString(chartKey(i, "name"), "chart " + uid, false);
        options->setLLong(chartKey(i, "cnt"), series);
        for (int j = 0; j < series; ++j) {
            options->setString(seriesKey(i, j, "x"), xCode, false);
            options->setString(seriesKey(i, j, "y"), "hphef", false);
            options->setLLong(seriesKey(i, j, "c"), 31);
            options->setString(seriesKey(i, j, "s"), "01000000000000000000F03F", false);
        }
    }
    std::string storedUid(int i) const { return options->getString(chartKey(i, "uid"), std::string()); }
    int64_t storedCount() const { return options->getLLong(prefix + "cnt", int64_t{-1}); }

    static userDrawning_t definition(const std::string& name) {
        userDrawning_t d;
        d.name = name;
        d.series.push_back({"tmprf", "hphef", 32, 2.0, 2});
        return d;
    }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::shared_ptr<kvOptions::kvOptionsHolder> options;
    std::string prefix;
};

QAction* actionNamed(QWidget& parent, const QString& text) {
    for (QAction* action : parent.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

TEST(UserDrawningLineType, StoredAsLittleEndianHex) {
    EXPECT_EQ(userDrawningsWidget::lineTypeText(1, 1.0), "01000000000000000000F03F");
    struct {
        std::string text;
        int style;
        double width;
    } const cases[] = {{"01000000000000000000F03F", 1, 1.0},
                       {userDrawningsWidget::lineTypeText(3, 2.5), 3, 2.5},
                       {userDrawningsWidget::lineTypeText(2, 0.5), 2, 0.5},
                       {"02000000", 2, 1.0},        // the width missing
                       {"0200", 1, 1.0},            // too short for the style
                       {"", 1, 1.0}};
    for (const auto& c : cases) {
        int style = -1;
        double width = -1;
        userDrawningsWidget::parseLineType(c.text, style, width);
        EXPECT_EQ(style, c.style) << c.text;
        EXPECT_DOUBLE_EQ(width, c.width) << c.text;
    }
}

TEST_F(UserDrawnings, NoChartsStoredNoTabs) {
    userDrawningsWidget widget(nullptr, session);
    EXPECT_EQ(widget.tabWidget()->count(), 0);
    EXPECT_TRUE(widget.chartList().empty());
    EXPECT_TRUE(widget.currentChart().empty());
    EXPECT_TRUE(widget.tabWidget()->isMovable());
}

TEST_F(UserDrawnings, LoadsAtMost60ChartsAnd10SeriesSkippingEmptyUidsAndUnknownColumns) {
    for (int i = 0; i < 61; ++i)
        storeChart(i, "uid" + kvUtils::integerText(i), i == 1 ? 11 : 1, i == 2 ? "noSuchColumn" : "tmprf");
    options->setString(chartKey(3, "uid"), "", false);
    options->setLLong(prefix + "cnt", 61);
    userDrawningsWidget widget(nullptr, session);
    ASSERT_EQ(widget.chartList().size(), 59u); // 60 read, one without uid
    EXPECT_EQ(widget.tabWidget()->count(), 59);
    EXPECT_EQ(widget.chartList()[1].series.size(), 10u);
    EXPECT_TRUE(widget.chartList()[2].series.empty());
    EXPECT_EQ(widget.chartList()[2].widget->sourceCount(), 0u);
    EXPECT_EQ(widget.chartList()[0].widget->sourceCount(), 1u);
    EXPECT_EQ(widget.chartList().back().uid, "uid59");
    EXPECT_EQ(widget.tabWidget()->tabText(0).toStdString(), "chart uid0");
    const auto& series = widget.chartList()[0].series[0];
    EXPECT_EQ(series.colorIndex, 31);
    EXPECT_EQ(series.lineStyle, 1);
    EXPECT_DOUBLE_EQ(series.lineWidth, 1.0);
}

TEST_F(UserDrawnings, RemovingTheFirstOfThreeRenumbers) {
    for (int i = 0; i < 3; ++i)
        storeChart(i, "c" + kvUtils::integerText(i));
    options->setLLong(prefix + "cnt", 3);
    userDrawningsWidget widget(nullptr, session);
    widget.tabWidget()->setCurrentIndex(0);
    widget.removeDrawning();
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(storedUid(0), "c1");
    EXPECT_EQ(storedUid(1), "c2");
    EXPECT_EQ(storedUid(2), "c2"); // stays, not read again
    EXPECT_EQ(widget.tabWidget()->count(), 2);
    EXPECT_EQ(widget.currentChart(), "c1");
}

TEST_F(UserDrawnings, TabOrderIsStored) {
    for (int i = 0; i < 3; ++i)
        storeChart(i, "c" + kvUtils::integerText(i));
    options->setLLong(prefix + "cnt", 3);
    userDrawningsWidget widget(nullptr, session);
    widget.tabWidget()->tabBar()->moveTab(0, 2);
    widget.saveCharts();
    EXPECT_EQ(storedUid(0), "c1");
    EXPECT_EQ(storedUid(1), "c2");
    EXPECT_EQ(storedUid(2), "c0");
}

TEST_F(UserDrawnings, ATabWithoutChartLosesNoOtherChart) {
    for (int i = 0; i < 3; ++i)
        storeChart(i, "c" + kvUtils::integerText(i));
    options->setLLong(prefix + "cnt", 3);
    userDrawningsWidget widget(nullptr, session);
    widget.tabWidget()->insertTab(1, new QWidget, "foreign");
    widget.addOrUpdate(definition("new"));
    widget.saveCharts();
    ASSERT_EQ(storedCount(), 4);
    EXPECT_EQ(storedUid(0), "c0");
    EXPECT_EQ(storedUid(1), "c1");
    EXPECT_EQ(storedUid(2), "c2");
    EXPECT_EQ(storedUid(3), widget.chartList().back().uid);
}

TEST_F(UserDrawnings, UidsStayUniqueAcrossARestartAndEditChangesTheRightChart) {
    std::set<std::string> uids;
    {
        userDrawningsWidget first(nullptr, session);
        for (int i = 0; i < 5; ++i)
            first.addOrUpdate(definition("first " + kvUtils::integerText(i)));
        first.saveCharts();
        for (const auto& chart : first.chartList()) {
            EXPECT_EQ(chart.uid.size(), 8u);
            uids.insert(chart.uid);
        }
    }
    userDrawningsWidget second(nullptr, session);
    ASSERT_EQ(second.chartList().size(), 5u);
    for (int i = 0; i < 5; ++i)
        second.addOrUpdate(definition("second " + kvUtils::integerText(i)));
    for (size_t i = 5; i < second.chartList().size(); ++i)
        uids.insert(second.chartList()[i].uid);
    EXPECT_EQ(uids.size(), 10u);
    userDrawning_t edit = definition("renamed");
    edit.uid = second.chartList()[2].uid;
    second.addOrUpdate(edit);
    second.saveCharts();
    EXPECT_EQ(options->getString(chartKey(2, "name"), std::string()), "renamed");
    EXPECT_EQ(second.tabWidget()->tabText(2).toStdString(), "renamed");
    EXPECT_EQ(options->getString(chartKey(1, "name"), std::string()), "first 1");
    userDrawning_t unknown = definition("nobody");
    unknown.uid = "notThere";
    second.addOrUpdate(unknown);
    EXPECT_EQ(second.chartList().size(), 10u);
}

TEST_F(UserDrawnings, TheEditorAddsAChartFromTheToolBar) {
    userDrawningsWidget widget(nullptr, session);
    widget.show();
    kvTest::modalWatcher watcher(true);
    QString title;
    QSize chosen;
    watcher.expect([&](QWidget& dialog) {
        auto* editor = qobject_cast<userDrawningsEditor*>(&dialog);
        ASSERT_NE(editor, nullptr);
        title = editor->windowTitle();
        EXPECT_EQ(editor->table()->rowCount(), 0);
        EXPECT_TRUE(editor->nameField()->text().isEmpty());
        QAction* add = actionNamed(*editor, "Add");
        ASSERT_NE(add, nullptr);
        add->trigger();
        add->trigger();
        editor->table()->setCurrentCell(1, 0);
        actionNamed(*editor, "Delete")->trigger();
        editor->nameField()->setText("Thermo");
        // A size of the operator's, above the least one.
        chosen = editor->minimumSize() + QSize(50, 20);
        editor->resize(chosen);
        kvTest::buttonNamed(*editor, "OK")->click();
    });
    widget.addDrawning();
    EXPECT_TRUE(watcher.allHandled());
    EXPECT_EQ(title, "Add drawning");
    ASSERT_EQ(widget.chartList().size(), 1u);
    const auto& chart = widget.chartList()[0];
    EXPECT_EQ(chart.name, "Thermo");
    ASSERT_EQ(chart.series.size(), 1u);
    EXPECT_EQ(chart.series[0].xCode, "tmprf");
    EXPECT_EQ(chart.series[0].yCode, "hphef");
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(options->getLLong(userDrawningsEditor::widthKey, int64_t{0}), chosen.width());
    EXPECT_EQ(options->getLLong(userDrawningsEditor::heightKey, int64_t{0}), chosen.height());
}

TEST_F(UserDrawnings, EditingShowsTheStoredSelectionsAndCancelChangesNothing) {
    storeChart(0, "c0", 1, "noSuchColumn");
    options->setString(seriesKey(0, 0, "x"), "noSuchColumn", false);
    options->setLLong(prefix + "cnt", 1);
    userDrawning_t d;
    d.uid = "c0";
    d.name = "stored";
    d.series.push_back({"noSuchColumn", "hphef", 32, 2.0, 2});
    userDrawningsEditor editor(nullptr, session);
    kvTest::modalWatcher watcher(true);
    watcher.expect([&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Edit drawning");
        EXPECT_EQ(editor.nameField()->text(), "stored");
        ASSERT_EQ(editor.table()->rowCount(), 1);
        auto* y = qobject_cast<QComboBox*>(editor.table()->cellWidget(0, 1));
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(y->currentData().toString(), "hphef");
        editor.nameField()->setText("changed");
        kvTest::buttonNamed(dialog, "Cancel")->click();
    });
    EXPECT_FALSE(editor.editDefinition(d));
    EXPECT_EQ(d.name, "stored");
    EXPECT_EQ(d.series[0].xCode, "noSuchColumn");
    // OK stores the first column for a code the table does not have.
    userDrawningsEditor again(nullptr, session);
    watcher.expect([&](QWidget& dialog) { kvTest::buttonNamed(dialog, "OK")->click(); });
    EXPECT_TRUE(again.editDefinition(d));
    const auto table = session->getTelemetryData();
    const auto lock = table->lockRead();
    EXPECT_EQ(d.series[0].xCode, table->telemetry().allDescriptors().front().code);
    EXPECT_EQ(d.series[0].colorIndex, 32);
    EXPECT_EQ(d.series[0].lineStyle, 2);
}

// At the editor's minimum size, in either language, each axis box shows the
// usual name chosen in it whole, also after the operator chose another; a
// name longer than the usual ones shows whole in the box's tool tip.
TEST_F(UserDrawnings, TheAxisBoxesShowTheirChosenNamesWholeAtTheMinimumSize) {
    const auto cutNames = [](userDrawningsEditor& editor) {
        QStringList cut;
        QTableWidget* table = editor.table();
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column : {0, 1})
                if (auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, column))) {
                    const QRect field = kvTest::comboTextField(*box);
                    // The style writes the name a pixel inside the field on either side.
                    if (field.width() < box->fontMetrics().horizontalAdvance(box->currentText()) + 2)
                        cut << box->currentText() + ": " + QString::number(field.width());
                }
        return cut.join(", ").toStdString();
    };
    const auto atMinimum = [](QWidget& dialog) {
        dialog.resize(dialog.minimumSize());
        QCoreApplication::processEvents(); // the view places its cell widgets on its posted layout
    };
    for (bool russian : {false, true}) {
        SCOPED_TRACE(russian ? "ru" : "en");
        kvTest::russianTranslation translation(russian);
        userDrawning_t d;
        d.name = "T, U";
        d.series.push_back({"tmprf", "hphef", 30, 2.0, 1});
        d.series.push_back({"humf", "hphef", 31, 1.5, 2});
        userDrawningsEditor editor(nullptr, session);
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& dialog) {
            atMinimum(dialog);
            EXPECT_EQ(cutNames(editor), "");
            auto* x = qobject_cast<QComboBox*>(editor.table()->cellWidget(0, 0));
            ASSERT_NE(x, nullptr);
            // The widest name of at most limit characters (none: any).
            const auto widest = [x](int limit) {
                int found = -1;
                for (int i = 0; i < x->count(); ++i)
                    if ((limit == 0 || x->itemText(i).size() <= limit) &&
                        (found < 0 || x->fontMetrics().horizontalAdvance(x->itemText(i)) >
                                          x->fontMetrics().horizontalAdvance(x->itemText(found))))
                        found = i;
                return found;
            };
            x->setCurrentIndex(widest(20));
            ASSERT_GT(x->currentIndex(), -1);
            atMinimum(dialog);
            EXPECT_EQ(cutNames(editor), "");
            const int longest = widest(0);
            x->setCurrentIndex(longest);
            atMinimum(dialog);
            EXPECT_EQ(x->toolTip(), x->itemText(longest));
            static_cast<QDialog&>(dialog).reject();
        });
        EXPECT_FALSE(editor.editDefinition(d));
        EXPECT_TRUE(watcher.allHandled());
    }
}
