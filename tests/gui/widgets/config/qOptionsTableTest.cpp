// Option tables over the standard table handler: the view's height, the
// gestures that open the row editor and those that do not, the tool bar's
// buttons by access mask, their enabling and the current row after a move
// or a removal.
#include "gui/widgets/config/qOptionsTable.h"

#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "utilities/numberText.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "support/waitUntil.h"
#include "support/wholeTexts.h"

namespace {

class optionTable : public ::testing::Test {
protected:
    void make(int rows, uint64_t mask = 127) {
        collection = std::make_shared<kvOptions::kvOptionsLinkedCollection>("c", holder);
        set = std::make_shared<kvOptions::kvOptDescriptors>(
            std::weak_ptr<kvOptions::optionsInterface>(collection));
        set->setOwner(kvOptions::ownerInterface, "c");
        descriptor = set->newDescriptor();
        descriptor->setKey("tbl").setValueType(kvOptions::dvtTable).setAccessMask(mask);
        descriptor->setLinkedCollection(collection);
        handler = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
            descriptor, set, std::weak_ptr<kvOptions::configurationOwner>(), "tbl",
            kvOptions::tableColumnsList_t{{"name", dt::trString("Name"), 2}, {"n", dt::trString("N"), 0}});
        descriptor->setTableHandler(handler);
        descriptor->setTableCallback(
            [this](kvOptions::tableDescriptorHandlerBase*, int, int row, bool isNew) {
                edits.push_back(row);
                newRows += isNew ? 1 : 0;
                return true;
            });
        for (int r = 0; r < rows; ++r)
            holder->setString("c.tbl.cv." + kvUtils::signedText(r) + ".name", "row" + kvUtils::signedText(r),
                              false);
        holder->setLLong("c.tbl.rows", rows);
        view = std::make_unique<qOptionsTableView>();
        model = std::make_shared<qmodelTableOptionEditor>(handler, view.get());
        view->setModel(model.get());
        if (mask & kvOptions::daToolBar) {
            bar = std::make_unique<qOptionsTableToolBar>(descriptor);
            bar->setView(view.get());
        }
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int r = 0; r < model->rowCount(); ++r)
            out.push_back(model->index(r, 0).data().toString().toStdString());
        return out;
    }
    QToolButton* button(uint64_t code) {
        for (QToolButton* b : bar->buttons())
            if (b->property(qOptionsTableToolBar::actionProperty).toULongLong() == code)
                return b;
        return nullptr;
    }

    std::shared_ptr<kvOptions::kvOptionsHolder> holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> collection;
    std::shared_ptr<kvOptions::kvOptDescriptors> set;
    std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> handler;
    std::unique_ptr<qOptionsTableView> view;
    std::shared_ptr<qmodelTableOptionEditor> model;
    std::unique_ptr<qOptionsTableToolBar> bar;
    std::vector<int> edits;
    int newRows = 0;
};

} // namespace

TEST_F(optionTable, TheViewIsFourToTenRowsHigh) {
    const struct {
        int rows;
        int shown;
    } cases[] = {{0, 4}, {3, 4}, {12, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        make(c.rows);
        EXPECT_EQ(view->minimumHeight(), c.shown * view->verticalHeader()->defaultSectionSize());
        EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(model->rowCount(), c.rows);
    }
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    EXPECT_EQ(model->index(11, 0).data().toString(), "row11");
    // A cell too narrow for its text shows it whole in the tool tip.
    EXPECT_EQ(model->index(11, 0).data(Qt::ToolTipRole).toString(), "row11");
    EXPECT_FALSE(model->setData(model->index(0, 0), "x", Qt::EditRole));
}

TEST_F(optionTable, GesturesThatOpenTheRowEditor) {
    make(3);
    int afterEditing = 0;
    QObject::connect(view.get(), &qOptionsTableView::afterEditing, [&] { ++afterEditing; });
    view->resize(300, 200);
    view->show();
    QApplication::setActiveWindow(view.get());
    view->setFocus();
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            QApplication::processEvents();
            return view->hasFocus();
        },
        30));
    view->setCurrentIndex(model->index(1, 0));
    view->selectRow(1);

    QTest::keyClick(view.get(), Qt::Key_Space);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClick(view->viewport(), Qt::Key_Return);
    const QPoint cell = view->visualRect(model->index(2, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_EQ(edits, std::vector<int>({1, 1, 1, 2}));
    EXPECT_EQ(afterEditing, 4);

    edits.clear();
    QTest::keyClick(view.get(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(view.get(), Qt::Key_F2);
    EXPECT_TRUE(edits.empty()) << "keypad Enter and F2 open no row editor";
    EXPECT_EQ(view->indexWidget(view->currentIndex()), nullptr) << "no in-place editor on a read-only cell";
    EXPECT_TRUE(view->findChildren<QLineEdit*>().isEmpty());
}

TEST_F(optionTable, ToolBarButtonsFollowTheMaskAndTheCurrentRow) {
    make(3, kvOptions::daToolBar | kvOptions::daMoveUp | kvOptions::daMoveDown | kvOptions::daDelete);
    ASSERT_EQ(bar->buttons().size(), 3u) << "no add or edit button";
    EXPECT_EQ(button(kvOptions::taMoveUp)->text(), "Move up");
    EXPECT_FALSE(button(kvOptions::taMoveUp)->isEnabled()) << "no current row";
    EXPECT_FALSE(button(kvOptions::taMoveDown)->isEnabled());
    EXPECT_TRUE(button(kvOptions::taDelete)->isEnabled());

    view->setCurrentIndex(model->index(0, 0));
    EXPECT_FALSE(button(kvOptions::taMoveUp)->isEnabled());
    EXPECT_TRUE(button(kvOptions::taMoveDown)->isEnabled());

    button(kvOptions::taMoveDown)->click();
    EXPECT_EQ(names(), std::vector<std::string>({"row1", "row0", "row2"}));
    EXPECT_EQ(view->currentIndex().row(), 1) << "the moved row stays current";
    button(kvOptions::taMoveDown)->click();
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_TRUE(button(kvOptions::taMoveUp)->isEnabled());
    EXPECT_FALSE(button(kvOptions::taMoveDown)->isEnabled()) << "the last row";

    button(kvOptions::taDelete)->click();
    EXPECT_EQ(names(), std::vector<std::string>({"row1", "row2"}));
    EXPECT_EQ(view->currentIndex().row(), 1) << "removing the last row moves to the new last";
    view->setCurrentIndex(model->index(0, 0));
    button(kvOptions::taDelete)->click();
    EXPECT_EQ(names(), std::vector<std::string>({"row2"}));
    EXPECT_EQ(view->currentIndex().row(), 0) << "a middle removal keeps the row number";
}

TEST_F(optionTable, AddingAndEditingThroughTheToolBar) {
    make(1);
    ASSERT_EQ(bar->buttons().size(), 5u);
    button(kvOptions::taAdd)->click();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(newRows, 1);
    view->setCurrentIndex(model->index(0, 0));
    button(kvOptions::taEdit)->click();
    EXPECT_EQ(edits, std::vector<int>({1, 0}));
    EXPECT_EQ(view->currentIndex().row(), 0);

    // The option gone: the tool bar does nothing.
    const auto keep = bar->buttons().front();
    descriptor.reset();
    set.reset();
    handler.reset();
    edits.clear();
    keep->click();
    EXPECT_TRUE(edits.empty());
}

// An archive's row: a long format name, and a file name template that has no
// place to break between words. At every width from one where only the
// titles fit to a full screen no column runs past the view, and every cell
// shows its whole text on as many lines as it needs, in its row's height.
TEST_F(optionTable, EveryCellIsWholeAtEveryWidth) {
    make(2);
    const std::string name = "Необработанные данные в текстовом виде";
    const std::string templateText = "%ftime.dd%.%ftime.mm%.%ftime.yyyy%_%ftime.hr%_%ftime.min%_%ftime.sec%.%fmt.ext%";
    holder->setString("c.tbl.cv.0.name", name, false);
    holder->setString("c.tbl.cv.0.n", templateText, false);
    holder->setString("c.tbl.cv.1.n", "7", false);
    model->refreshAll();
    const QFontMetrics metrics(view->font());
    const int titles = 2 * metrics.horizontalAdvance("Name") + 40;
    view->setColumnWidths({metrics.horizontalAdvance(QString::fromStdString(name)) + 12,
                           metrics.horizontalAdvance(QString::fromStdString(templateText)) + 12},
                          {titles / 2, titles / 2});
    // As the station's design and an options page have it: cells of a set
    // height with a padding, and a header of its own for the rows, given
    // after the model.
    view->setStyleSheet("QTableView::item { height: 16px; padding: 2px; }");
    auto* rows = new QHeaderView(Qt::Vertical, view.get());
    rows->hide();
    view->setVerticalHeader(rows);
    view->show();
    for (int width = titles + 40; width <= 1600; width += 20) {
        SCOPED_TRACE(width);
        view->resize(width, 400);
        QCoreApplication::processEvents();
        const int room = view->viewport()->width();
        EXPECT_LE(view->columnWidth(0) + view->columnWidth(1), room);
        EXPECT_TRUE(kvTest::cutTexts(*view).empty()) << kvTest::joinedLines(kvTest::cutTexts(*view));
        // The page refreshes its tables' values now and then: the rows keep their heights.
        model->refreshAll();
        EXPECT_TRUE(kvTest::cutTexts(*view).empty()) << kvTest::joinedLines(kvTest::cutTexts(*view));
        // Written whole, the rows are no higher than a line each where the view is wide enough.
        if (room >= metrics.horizontalAdvance(QString::fromStdString(name + templateText)) + 24)
            EXPECT_EQ(view->rowHeight(0), view->rowHeight(1));
    }
}
