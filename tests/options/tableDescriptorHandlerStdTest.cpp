/*
 * Exercises a table whose cells are ordinary options, one key per row and column, with the row
 * count under a key of its own. The fixture writes rows straight into the application holder and
 * then works through the handler, so the tests see how handler calls change the stored keys. A
 * callback counts reported changes. Moves, removals, edits, texts and lookups are covered, as are
 * a damaged row count and a descriptor that has gone away.
 */
#include "options/tableDescriptorHandlerStd.h"

#include "options/kvOptDescriptors.h"
#include "options/kvOption.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "testApplication.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using kvOptions::tableColumnsList_t;
using kvOptions::tableDescriptorHandlerStd;

namespace {

// A component-style table: the descriptor is bound to a linked collection,
// the rows live in the application holder under "compOpts.c1.tbl.".
class StdTable : public testing::Test {
protected:
    // The order matters: the set is built on the collection, the descriptor comes from the set,
    // and the handler needs both. The set is given only a weak pointer, so the collection member
    // keeps the source alive.
    StdTable() {
        collection = std::make_shared<kvOptions::kvOptionsLinkedCollection>("compOpts.c1", testApp.holder);
        set = std::make_shared<kvOptions::kvOptDescriptors>(
            std::weak_ptr<kvOptions::optionsInterface>(collection));
        set->setOwner(kvOptions::ownerInterface, collection->name());
        descriptor = set->newDescriptor();
        descriptor->setKey("tbl").setValueType(kvOptions::dvtTable).setAccessMask(127);
        descriptor->setLinkedCollection(collection);
        // "uid" is hidden by its last argument. It is index 2 in this full list, while among the
        // shown columns index 2 is "on".
        const tableColumnsList_t columns{{"name", dt::trString("Name", "ctx"), 2},
                                         {"n", dt::trString("Count", "ctx"), 0},
                                         {"uid", dt::trString("Uid"), 1, 0, 0, false},
                                         {"on", dt::trString("Enabled", "ctx"), 3}};
        handler = std::make_shared<tableDescriptorHandlerStd>(
            descriptor, set, std::weak_ptr<kvOptions::configurationOwner>(), "tbl", columns);
        descriptor->setTableHandler(handler);
        handler->setChangeCallback([this](tableDescriptorHandlerStd*) { ++changes; });
    }

    kvOptions::kvOptionsHolder& holder() { return *testApp.holder; }

    // Rows named by their texts; n and uid carry the row's original index.
    void fill(const std::vector<std::string>& names) {
        // Writes past the handler, so the change callback is not involved. For {"a", "b"} the
        // second row reads back as "b/1/101/0": the index 1, 100 + 1, and false because 1 is odd.
        for (size_t r = 0; r < names.size(); ++r) {
            const std::string row = "compOpts.c1.tbl.cv." + std::to_string(r) + ".";
            holder().setString(row + "name", names[r], false);
            holder().setLLong(row + "n", static_cast<int64_t>(r));
            holder().setDouble(row + "uid", 100.0 + static_cast<double>(r), false);
            holder().setBool(row + "on", r % 2 == 0, false);
        }
        holder().setLLong("compOpts.c1.tbl.rows", static_cast<int64_t>(names.size()));
    }

    // The rows as "name/n/uid/on" texts, read through the owner's accessor.
    std::vector<std::string> rows() {
        std::vector<std::string> result;
        const int count = handler->getRowsCount();
        for (int r = 0; r < count; ++r) {
            std::string row;
            bool first = true;
            for (const char* key : {"name", "n", "uid", "on"}) {
                // A missing cell becomes "?", which keeps it apart from a cell holding an empty
                // text.
                auto v = handler->cellValueByKey(key, r);
                row += (first ? "" : "/") + (v ? v->toString() : std::string("?"));
                first = false;
            }
            result.push_back(row);
        }
        return result;
    }

    // Declared first because the collection is built from its holder; members are destroyed in
    // reverse, so it also goes last.
    kvTest::testApplication testApp;
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> collection;
    std::shared_ptr<kvOptions::kvOptDescriptors> set;
    std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor;
    std::shared_ptr<tableDescriptorHandlerStd> handler;
    int changes = 0;
};

// One action on the table a, b, c. In the cases below action 32 removes a row, 8 moves it up and
// 16 moves it down.
struct rowOperationCase {
    const char* name;
    int action;
    int row;
    std::vector<std::string> expected;
    int changes;
};

// StdTable already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StdTableRowOperations : public StdTable, public testing::WithParamInterface<rowOperationCase> {};

// Every column moves with its row, hidden ones included, and nothing of a
// removed row is left behind.
TEST_P(StdTableRowOperations, CellsMoveWithTheirRows) {
    fill({"a", "b", "c"});
    const auto& c = GetParam();
    handler->doAction(c.action, c.row);
    EXPECT_EQ(rows(), c.expected);
    EXPECT_EQ(changes, c.changes);
    const auto keys = holder().keys();
    // rows() stops at the row count and cannot see cells beyond it, so the stored keys are counted
    // as well: two rows left must mean exactly 2 * 4 = 8 cells.
    const size_t cells = static_cast<size_t>(std::count_if(
        keys.begin(), keys.end(), [](const std::string& k) { return k.find(".cv.") != std::string::npos; }));
    EXPECT_EQ(cells, c.expected.size() * 4) << "no cell beyond the last row";
}

// The number and uid in each text tell where a row came from: after the first is removed, "b"
// still carries 1 and 101. Row 3 equals the row count and is out of range. Only a removal that
// happens reports a change; moves report none.
INSTANTIATE_TEST_SUITE_P(
    Cases, StdTableRowOperations,
    testing::Values(rowOperationCase{"RemoveFirst", 32, 0, {"b/1/101/0", "c/2/102/1"}, 1},
                    rowOperationCase{"RemoveMiddle", 32, 1, {"a/0/100/1", "c/2/102/1"}, 1},
                    rowOperationCase{"RemoveLast", 32, 2, {"a/0/100/1", "b/1/101/0"}, 1},
                    rowOperationCase{
                        "RemoveRowCountIsRefused", 32, 3, {"a/0/100/1", "b/1/101/0", "c/2/102/1"}, 0},
                    rowOperationCase{"RemoveNegative", 32, -1, {"a/0/100/1", "b/1/101/0", "c/2/102/1"}, 0},
                    rowOperationCase{"MoveUp", 8, 1, {"b/1/101/0", "a/0/100/1", "c/2/102/1"}, 0},
                    rowOperationCase{"MoveDown", 16, 1, {"a/0/100/1", "c/2/102/1", "b/1/101/0"}, 0},
                    rowOperationCase{"MoveFirstUp", 8, 0, {"a/0/100/1", "b/1/101/0", "c/2/102/1"}, 0},
                    rowOperationCase{"MoveLastDown", 16, 2, {"a/0/100/1", "b/1/101/0", "c/2/102/1"}, 0},
                    rowOperationCase{"UnknownAction", 64, 1, {"a/0/100/1", "b/1/101/0", "c/2/102/1"}, 0}),
    [](const testing::TestParamInfo<rowOperationCase>& info) { return std::string(info.param.name); });

TEST_F(StdTable, RemoveCheckCanKeepTheRow) {
    fill({"a", "b"});
    std::vector<int> asked;
    handler->setRemoveCheck([&asked](int row, tableDescriptorHandlerStd*) {
        asked.push_back(row);
        return false;
    });
    // The check is asked once, with the row's index, before anything is touched.
    handler->removeRow(1);
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(changes, 0);
}

// A row made before a column existed has no cell for it; removing a row above
// must not leave the removed row's value in that column.
TEST_F(StdTable, RowsMissingACellStillMoveWhole) {
    fill({"a", "b", "c"});
    holder().remove("compOpts.c1.tbl.cv.1.on");
    handler->removeRow(0);
    // The "on" of "b" reads 0. A plain copy of the existing cells would have left the 1 of "a"
    // there.
    EXPECT_EQ(rows(), (std::vector<std::string>{"b/1/101/0", "c/2/102/1"}));
}

TEST_F(StdTable, MovingBumpsTheSourceCounter) {
    fill({"a", "b"});
    const int32_t before = collection->changeCounter();
    // Moves do not call the change callback, as the cases above show, so the collection's counter
    // is what tells that the data changed.
    handler->moveRow(1, kvOptions::tableMoveUp);
    EXPECT_GT(collection->changeCounter(), before);
}

TEST_F(StdTable, AddRowCountsOnlyWhatTheEditorAccepts) {
    fill({"a"});
    std::vector<std::string> calls;
    bool accept = false;
    // Stands in for the editor: its result decides whether the edit counts, and each call is
    // logged as column/row/new or old.
    descriptor->setTableCallback([&](kvOptions::tableDescriptorHandlerBase* h, int column, int row,
                                     bool newRow) {
        calls.push_back(std::to_string(column) + "/" + std::to_string(row) + "/" + (newRow ? "new" : "old"));
        EXPECT_EQ(h, handler.get());
        return accept;
    });

    // Action 2 adds a row. The editor is offered slot 1, just after the last row, and refusing
    // leaves the count at 1.
    handler->doAction(2, 0);
    EXPECT_EQ(handler->getRowsCount(), 1);
    EXPECT_EQ(changes, 0);

    accept = true;
    handler->addRow(-5); // the row argument plays no part
    ASSERT_EQ(handler->getRowsCount(), 2);
    EXPECT_EQ(rows()[1], "/0/0/0") << "a new row starts from zero values";
    EXPECT_EQ(changes, 1);

    handler->editRow(0);
    EXPECT_EQ(changes, 2) << "editing an existing row reports a change";
    EXPECT_EQ(calls, (std::vector<std::string>{"0/1/new", "0/1/new", "0/0/old"}));

    // With two rows, slot 2 is the new-row slot and 3 is out of range. Neither bad row reaches the
    // callback, so the call log stays at three.
    EXPECT_FALSE(handler->editCell(0, 3)) << "beyond the new-row slot";
    EXPECT_FALSE(handler->editCell(0, -1));
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(StdTable, ActionsEnabledByPosition) {
    fill({"a", "b", "c"});
    // With three rows, up is possible for rows 1 and 2 and down for rows 0 and 1. Add and remove
    // are enabled whatever the row is, so removal has to check its range when it runs.
    const struct {
        int action, row;
        bool enabled;
    } cases[] = {{8, 0, false}, {8, 1, true},  {8, 2, true},   {8, 3, false},  {16, -1, false},
                 {16, 0, true}, {16, 1, true}, {16, 2, false}, {32, 99, true}, {2, -7, true}};
    for (const auto& c : cases)
        EXPECT_EQ(handler->isActionEnabled(c.action, c.row), c.enabled) << c.action << " row " << c.row;
}

TEST_F(StdTable, CaptionsAndCellTexts) {
    fill({"a", "b"});
    EXPECT_EQ(handler->getColumnsCount(), 3) << "the hidden column is not shown";
    EXPECT_EQ(handler->columnCaption(2), dt::trString("Enabled", "ctx"));
    EXPECT_TRUE(handler->columnCaption(3).isEmpty());
    EXPECT_EQ(handler->actionCaption(32), dt::trString("Delete", tableDescriptorHandlerStd::trContext));
    EXPECT_EQ(handler->actionCaption(8).text, "Move up");
    EXPECT_TRUE(handler->actionCaption(1).isEmpty());

    // The bytes are the UTF-8 form of a ticked box, and those in the next check of an empty one;
    // row 0 is on and row 1 is off. Column 2 means "on" because only shown columns count.
    EXPECT_EQ(handler->cellText(2, 0, true),
              dt::trString("\xE2\x98\x91", tableDescriptorHandlerStd::trContext));
    EXPECT_EQ(handler->cellText(2, 1, true).text, "\xE2\x98\x90");
    EXPECT_EQ(handler->cellText(1, 1, true), dt::trString("1"));
    EXPECT_TRUE(handler->cellText(0, 5, true).isEmpty()) << "missing cell";
    EXPECT_TRUE(handler->cellText(3, 0, true).isEmpty()) << "shown columns only";

    // The formatter runs only when the last argument of cellText() is true. For column 0, row 1 it
    // turns "b" into "[b]" followed by 0 and 1.
    handler->setCellFormatter([](const dt::trString& text, int column, int row, tableDescriptorHandlerStd*) {
        return dt::trString("[" + text.text + "]" + std::to_string(column) + std::to_string(row), "fmt");
    });
    EXPECT_EQ(handler->cellText(0, 1, true), dt::trString("[b]01", "fmt"));
    EXPECT_EQ(handler->cellText(0, 1, false), dt::trString("b"));
    EXPECT_EQ(handler->cellText(2, 0, true).text, "\xE2\x98\x91") << "bool cells are not formatted";
}

TEST_F(StdTable, OwnerLookups) {
    EXPECT_FALSE(handler->findRowValue("name", "a", "n", -1)) << "empty table";
    fill({"a", "b", "b"});
    EXPECT_FALSE(handler->cellValueByKey("nope", 0));
    EXPECT_FALSE(handler->cellValue(handler->columns(), 0, 4)) << "beyond the new-row slot";

    // Rows 1 and 2 are both named "b"; uid 101 = 100 + 1 shows that the search stopped at row 1. A
    // last row of -1 sets no limit, while 0 further down examines just row 0.
    auto found = handler->findRowValue("name", "b", "uid", -1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->toString(), "101") << "the first matching row";
    EXPECT_FALSE(handler->findRowValue("name", "b", "nope", -1));
    EXPECT_FALSE(handler->findRowValue("nope", "b", "uid", -1));
    EXPECT_FALSE(handler->findRowValue("name", "c", "uid", -1));
    EXPECT_FALSE(handler->findRowValue("name", "b", "uid", 0)) << "the search stops at the last row given";

    // The slot after the last row is created on read, ready to be filled.
    auto next = handler->cellValueByKey("n", 3);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->toString(), "0");
    // Reading the slot creates its cell but does not make it a row.
    EXPECT_EQ(handler->getRowsCount(), 3);
}

TEST_F(StdTable, KeyBuilders) {
    // The keys are relative to prefix(): the whole option name of the second one is
    // "compOpts.c1.tbl.cv.3.uid".
    EXPECT_EQ(tableDescriptorHandlerStd::rowKey(12), "cv.12.");
    EXPECT_EQ(tableDescriptorHandlerStd::cellKey(handler->columns(), 2, 3), "cv.3.uid");
    // There are four columns, hidden one included, so index 4 is out of range and gives an empty
    // key.
    EXPECT_EQ(tableDescriptorHandlerStd::cellKey(handler->columns(), 4, 3), "");
    EXPECT_EQ(handler->prefix(), "tbl.");
}

TEST_F(StdTable, DamagedRowCountReadsAsEmpty) {
    holder().setLLong("compOpts.c1.tbl.rows", -4);
    EXPECT_EQ(handler->getRowsCount(), 0);
    handler->removeRow(0);
    // The stored -4 is not corrected either; it is only read as zero rows.
    EXPECT_EQ(holder().getLLong("compOpts.c1.tbl.rows", int64_t{0}), -4) << "nothing was removed";
}

TEST_F(StdTable, AGoneDescriptorMeansNoRows) {
    fill({"a"});
    // The descriptor's link to the handler and the fixture's pointers to descriptor and set are
    // all dropped, while the handler lives on through its own member. The empty answers show that
    // it does not keep the descriptor alive itself.
    descriptor->setTableHandler(nullptr);
    descriptor.reset();
    set.reset();
    EXPECT_EQ(handler->getRowsCount(), 0);
    EXPECT_FALSE(handler->editCell(0, 0));
    EXPECT_TRUE(handler->cellText(0, 0, false).isEmpty());
    EXPECT_FALSE(handler->cellValueByKey("name", 0));
}

TEST_F(StdTable, RegistersWithTheConfigurationUntilAccepted) {
    handler->getRowsCount();
    EXPECT_EQ(testApp.registerCalls, 0) << "no application, no registration";

    handler->setApplication(&testApp);
    handler->getRowsCount();
    handler->getColumnsCount();
    EXPECT_EQ(testApp.registerCalls, 2) << "a refused registration is tried again";

    // From here the application accepts: the next call registers for the third time and the one
    // after it not at all, hence 3 and not 4.
    testApp.hookInstalled = true;
    handler->getRowsCount();
    handler->getRowsCount();
    EXPECT_EQ(testApp.registerCalls, 3);
    EXPECT_EQ(testApp.lastRegistered.lock(), set);
}

} // namespace
