// Objects kept in step with the rows of a table option, and the stored cell
// text they read the rows by.
#include "options/tableRowObjects.h"

#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "testApplication.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct entry_t {
    std::string uid;
    int madeAtRow = -1; // -1: listed before the resync
};

struct syncCase_t {
    const char* name;
    std::vector<std::string> listed; // uids listed before the resync
    std::vector<std::string> rows;   // each row's uid; "!" an unreadable row
    std::vector<std::string> unmade; // uids whose object cannot be made
    std::vector<std::string> after;  // uid@row of the list afterwards (@- listed before)
    std::vector<std::string> gone;
};

// Puts uid and origin into one string, so a single vector comparison checks membership, order and
// whether an object was made or kept: uid "b" made at row 2 gives "b@2", a listed one gives "b@-".
std::vector<std::string> described(const std::vector<entry_t>& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(e.uid + "@" + (e.madeAtRow < 0 ? std::string("-") : std::to_string(e.madeAtRow)));
    return out;
}

// Each case runs one resync on a list and a set of row uids. The list is changed in place, while
// the objects whose uid no longer has a readable row come back as the return value, so the caller
// decides what happens to them.
TEST(TableRowObjects, ResyncMakesKeepsAndHandsBackByUid) {
    const std::vector<syncCase_t> cases = {
        {"empty table, empty list", {}, {}, {}, {}, {}},
        {"new rows are made in row order", {}, {"a", "b"}, {}, {"a@0", "b@1"}, {}},
        {"listed uids are kept, not made again", {"a", "b"}, {"b", "a"}, {}, {"a@-", "b@-"}, {}},
        {"a row that went hands its object back", {"a", "b", "c"}, {"c", "a"}, {}, {"a@-", "c@-"}, {"b"}},
        {"kept ones keep their place, new ones go last",
         {"x", "a"},
         {"n", "a", "x"},
         {},
         {"x@-", "a@-", "n@0"},
         {}},
        {"empty and unreadable rows are skipped", {"a"}, {"", "!", "b"}, {}, {"b@2"}, {"a"}},
        {"an unreadable row hands its object back", {"a"}, {"!"}, {}, {}, {"a"}},
        {"a uid listed twice is made once", {}, {"a", "a"}, {}, {"a@0"}, {}},
        {"what cannot be made is not listed", {}, {"a", "b"}, {"a"}, {"b@1"}, {}},
        {"no rows hands everything back", {"a", "b"}, {}, {}, {}, {"a", "b"}},
    };
    // Trace of the case with list x, a and rows n, a, x: x and a are found among the rows and stay
    // in list order, n has no object and is made from row 0, so the list ends as x@-, a@-, n@0 and
    // nothing is handed back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<entry_t> list;
        for (const auto& uid : c.listed)
            list.push_back({uid});
        // The resync learns about entries and rows only through the three callables: the uid of an
        // entry, the uid of a row, and the making of an object for a row.
        auto gone = kvOptions::syncWithRows(
            list, static_cast<int>(c.rows.size()), [](const entry_t& e) { return e.uid; },
            [&](int row, std::string& uid) {
                // The uid is filled in even for an unreadable row, so the resync has to go by the
                // returned false and not by the text.
                uid = c.rows[static_cast<size_t>(row)];
                return uid != "!";
            },
            [&](int row, const std::string& uid) -> std::optional<entry_t> {
                // An empty optional refuses the object; the resync must then go on with the next
                // row, as in the case where "a" is refused and "b" is still made at row 1.
                for (const auto& refused : c.unmade)
                    if (refused == uid)
                        return std::nullopt;
                // Storing the row marks the entry as made by this resync, since listed entries
                // keep -1.
                return entry_t{uid, row};
            });
        EXPECT_EQ(described(list), c.after);
        std::vector<std::string> goneUids;
        for (const auto& e : gone)
            goneUids.push_back(e.uid);
        // The order counts here too: objects are expected back in the order they had in the list.
        EXPECT_EQ(goneUids, c.gone);
    }
}

// A table whose rows live in the application holder under "compOpts.c1.tbl.",
// read through the component's collection.
TEST(TableRowObjects, StoredCellTextAsksTheOptionsBeforeTheTable) {
    kvTest::testApplication app;
    auto collection = std::make_shared<kvOptions::kvOptionsLinkedCollection>("compOpts.c1", app.holder);
    auto set =
        std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(collection));
    // The collection's name serves as the owner uid, which ties the descriptors of this set to the
    // component whose options are read.
    set->setOwner(kvOptions::ownerInterface, collection->name());
    auto descriptor = set->newDescriptor();
    descriptor->setKey("tbl").setValueType(kvOptions::dvtTable);
    descriptor->setLinkedCollection(collection);
    const kvOptions::tableColumnsList_t columns{{"uid", dt::trString("Uid", "ctx"), 2},
                                                {"n", dt::trString("Count", "ctx"), 0}};
    auto table = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
        descriptor, set, std::weak_ptr<kvOptions::configurationOwner>(), "tbl", columns);
    // A cell's key is the table key, "cv", the row and the column key, so row 0 of column "uid" is
    // "compOpts.c1.tbl.cv.0.uid". The test writes full keys to the holder, while the table knows
    // only "tbl" and relies on the collection for the "compOpts.c1" part.
    app.holder->setString("compOpts.c1.tbl.cv.0.uid", "s1", false);
    app.holder->setLLong("compOpts.c1.tbl.cv.0.n", 7);
    app.holder->setLLong("compOpts.c1.tbl.rows", 1);

    std::string text;
    ASSERT_TRUE(kvOptions::storedCellText(collection.get(), *table, "uid", 0, text));
    EXPECT_EQ(text, "s1");
    // This cell was stored as a number and must come back as its decimal text.
    ASSERT_TRUE(kvOptions::storedCellText(collection.get(), *table, "n", 0, text));
    EXPECT_EQ(text, "7");

    // A cell the options do not hold: false, and the table made none.
    text = "kept";
    // Only row 0 was stored, so row 1 is past the end. The output text must stay as it was on
    // failure.
    EXPECT_FALSE(kvOptions::storedCellText(collection.get(), *table, "uid", 1, text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(app.holder->getValue("compOpts.c1.tbl.cv.1.uid"), nullptr);
    // Without a collection the answer is false, even though this same cell was read successfully
    // above.
    EXPECT_FALSE(kvOptions::storedCellText(nullptr, *table, "uid", 0, text));
}

} // namespace
