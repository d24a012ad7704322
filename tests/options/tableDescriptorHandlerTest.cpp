/*
 * Checks how the base table handler turns action codes into row operations, what it answers when
 * it has nothing to show, how it holds its session and runs an edit function, and how a column
 * list is searched by key. A recording subclass overrides the row operations and writes each call
 * as text, so a test feeds in a code and compares the text that comes out. A session is passed in
 * only where its lifetime is under test.
 */
#include "options/tableDescriptorHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kvOptions::tableColumnsList_t;
using kvOptions::tableDescriptorHandlerBase;

namespace {

// Records which row operation the dispatcher chose.
class recordingHandler : public tableDescriptorHandlerBase {
public:
    recordingHandler() : tableDescriptorHandlerBase({}, {}) {}
    void addRow(int row) override { calls.push_back("add " + std::to_string(row)); }
    void editRow(int row) override { calls.push_back("edit " + std::to_string(row)); }
    void removeRow(int row) override { calls.push_back("remove " + std::to_string(row)); }
    void moveRow(int row, int direction) override {
        calls.push_back("move " + std::to_string(row) + " " + std::to_string(direction));
    }
    std::vector<std::string> calls;
};

} // namespace

TEST(TableHandlerBase, DoActionDispatchesByCode) {
    // Codes 8 and 16 both reach moveRow and differ only in the direction, 1 or -1. Code 3 contains
    // the bit of code 2 but must call nothing, so codes have to be compared whole and not tested
    // as bit flags.
    const struct {
        int action;
        const char* call;
    } cases[] = {{2, "add 5"},     {4, "edit 5"}, {8, "move 5 1"}, {16, "move 5 -1"},
                 {32, "remove 5"}, {64, nullptr}, {3, nullptr},    {0, nullptr}};
    for (const auto& c : cases) {
        // A fresh handler for each case keeps earlier calls out of the size check.
        recordingHandler h;
        h.doAction(c.action, 5);
        if (c.call) {
            // Stops the test before calls[0] is read from an empty vector.
            ASSERT_EQ(h.calls.size(), 1u) << c.action;
            EXPECT_EQ(h.calls[0], c.call);
        } else {
            EXPECT_TRUE(h.calls.empty()) << c.action;
        }
    }
}

TEST(TableHandlerBase, BaseAnswersThatThereIsNothing) {
    recordingHandler h;
    // The recorder overrides only the four row operations, so the queries below get the base
    // class's own answers.
    tableDescriptorHandlerBase& base = h;
    EXPECT_EQ(base.getRowsCount(), 0);
    EXPECT_EQ(base.getColumnsCount(), 0);
    EXPECT_TRUE(base.columnCaption(0).isEmpty());
    EXPECT_TRUE(base.cellText(0, 0, true).isEmpty());
    EXPECT_TRUE(base.actionCaption(2).isEmpty());
    EXPECT_FALSE(base.isCellEditable(0, 0));
    EXPECT_TRUE(base.selectRows());
    EXPECT_TRUE(base.isActionEnabled(8, 0));
    EXPECT_TRUE(base.isActionEnabled(16, -3));
    EXPECT_FALSE(base.editCell(0, 0));
    EXPECT_FALSE(base.getDescriptor());
    EXPECT_FALSE(base.getDescriptorSet());
    EXPECT_FALSE(base.getSession());
}

TEST(TableHandlerBase, KeepsItsSessionWeakly) {
    auto session = std::make_shared<kvOptions::configurationOwner>();
    tableDescriptorHandlerBase handler({}, {}, session);
    EXPECT_EQ(handler.getSession(), session);
    // This drops the only strong reference the test holds; a strong one inside the handler would
    // keep getSession from turning empty.
    session.reset();
    EXPECT_FALSE(handler.getSession()) << "the table must not keep its session alive";
}

TEST(TableHandlerBase, EditCellRunsTheEditFunction) {
    recordingHandler h;
    tableDescriptorHandlerBase* seen = nullptr;
    h.setEditFunction([&seen](int column, int row, tableDescriptorHandlerBase* handler) {
        seen = handler;
        // True only for column 2 with row 7, so swapped arguments would make the first editCell
        // below fail.
        return column == 2 && row == 7;
    });
    EXPECT_TRUE(h.editCell(2, 7));
    EXPECT_FALSE(h.editCell(0, 7));
    EXPECT_EQ(seen, &h);
}

TEST(TableColumns, FindColumnGivesTheFirstMatch) {
    const tableColumnsList_t empty;
    EXPECT_EQ(empty.findColumn("a"), -1);
    EXPECT_EQ(empty.findColumn(""), -1);

    // Two columns share the key "b", so a search that ran from the end would give 2 instead of 1.
    // The search for "B" shows that case matters.
    const tableColumnsList_t columns{
        {"a", dt::trString("A"), 2}, {"b", dt::trString("B1"), 0}, {"b", dt::trString("B2"), 3, 0, 0, false}};
    EXPECT_EQ(columns.findColumn("a"), 0);
    EXPECT_EQ(columns.findColumn("b"), 1);
    EXPECT_EQ(columns.findColumn("B"), -1);
    EXPECT_FALSE(columns[2].shown);
}
