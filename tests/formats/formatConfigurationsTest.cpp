// Named format configurations as application options, and the table of one
// format's configurations in the configuration tree.
#include "formats/formatConfigurations.h"

#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using formats::formatConfigurations;
using formats::formatConfigurationsOptionsTableCtl;

namespace {

constexpr const char* F = "fm-x";

class formatConfigs : public ::testing::Test {
protected:
    // Every "fmtc.fm-x." option as text, with the made-up ids named by their order.
    std::map<std::string, std::string> dump() {
        // Ids made by addConfiguration differ from run to run, so each is replaced by its alias in
        // the key and, where the whole value is an id, in the value. The map is sorted, so a
        // comparison does not depend on the order in which keys were stored.
        std::map<std::string, std::string> keys;
        for (const auto& key : holder->keys()) {
            if (key.rfind("fmtc.fm-x.", 0) != 0)
                continue;
            std::string text = holder->getValue(key)->toString();
            std::string name = key;
            for (const auto& [id, alias] : aliases) {
                for (size_t at = name.find(id); at != std::string::npos; at = name.find(id, at + alias.size()))
                    name.replace(at, id.size(), alias);
                if (text == id)
                    text = alias;
            }
            keys[name] = text;
        }
        return keys;
    }
    int32_t add(const std::string& alias, const std::string& name) {
        const int32_t index = configs.addConfiguration(F);
        // The id is read right after adding, while the index still points to it. Moves and
        // deletions shift positions later, but the alias stays tied to the id.
        const std::string id = configs.getId(F, index);
        aliases.emplace_back(id, alias);
        holder->setString(std::string("fmtc.fm-x.") + id + ".name", name, false);
        return index;
    }

    // Members are initialised in the order of declaration, so holder has to stay above configs,
    // which is built from it.
    std::shared_ptr<kvOptions::kvOptionsHolder> holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    formatConfigurations configs{holder};
    std::vector<std::pair<std::string, std::string>> aliases;
};

} // namespace

TEST_F(formatConfigs, AddDeleteAndMoveGiveTheKeys) {
    // Row 0 is "default" and exists without any stored key. The stored count leaves it out:
    // further down a count of 1 goes with a getCount of 2.
    EXPECT_EQ(configs.getCount(F), 1);
    EXPECT_EQ(configs.getId(F, 0), "default");
    EXPECT_EQ(configs.getName(F, 0), "default");

    EXPECT_EQ(add("<A>", "first"), 1);
    EXPECT_EQ(add("<B>", "second"), 2);
    holder->setBool(std::string("fmtc.fm-x.") + configs.getId(F, 1) + ".configured", true, false);
    EXPECT_EQ(dump(), (std::map<std::string, std::string>{{"fmtc.fm-x.count", "2"},
                                                         {"fmtc.fm-x.1.id", "<A>"},
                                                         {"fmtc.fm-x.2.id", "<B>"},
                                                         {"fmtc.fm-x.<A>.name", "first"},
                                                         {"fmtc.fm-x.<A>.configured", "1"},
                                                         {"fmtc.fm-x.<B>.name", "second"}}));

    // The keys of <A> go, the id of <B> is copied from position 2 to 1 and count drops to 1. The
    // name of <B> keeps its key, since a position refers to an id and the settings hang on the id.
    configs.deleteConfiguration(F, 1);
    // The index key of the last position stays behind, unread.
    EXPECT_EQ(dump(), (std::map<std::string, std::string>{{"fmtc.fm-x.count", "1"},
                                                         {"fmtc.fm-x.1.id", "<B>"},
                                                         {"fmtc.fm-x.2.id", "<B>"},
                                                         {"fmtc.fm-x.<B>.name", "second"}}));
    EXPECT_EQ(configs.getCount(F), 2);
    EXPECT_EQ(configs.getName(F, 1), "second");

    EXPECT_EQ(add("<C>", "third"), 2);
    configs.moveUp(F, 2);
    EXPECT_EQ(dump(), (std::map<std::string, std::string>{{"fmtc.fm-x.count", "2"},
                                                         {"fmtc.fm-x.1.id", "<C>"},
                                                         {"fmtc.fm-x.2.id", "<B>"},
                                                         {"fmtc.fm-x.<B>.name", "second"},
                                                         {"fmtc.fm-x.<C>.name", "third"}}));
    configs.moveDown(F, 1);
    EXPECT_EQ(configs.getName(F, 1), "second");
    EXPECT_EQ(configs.getName(F, 2), "third");

    // Refused: row 1 above "default", the last row down, anything outside the rows.
    const auto before = dump();
    configs.moveUp(F, 1);
    configs.moveDown(F, 2);
    configs.moveUp(F, 3);
    configs.moveDown(F, 0);
    configs.deleteConfiguration(F, 0);
    configs.deleteConfiguration(F, 3);
    EXPECT_EQ(dump(), before);
}

TEST_F(formatConfigs, DeletingAnIdKeepsTheIdsItBegins) {
    // The ids are written by hand because made ones cannot be counted on to begin with one
    // another. Removing whatever begins with "fmtc.fm-x.ab", without the dot after the id, would
    // also take the keys of "abc".
    holder->setLLong("fmtc.fm-x.count", 2);
    holder->setString("fmtc.fm-x.1.id", "ab", false);
    holder->setString("fmtc.fm-x.2.id", "abc", false);
    holder->setString("fmtc.fm-x.ab.name", "short", false);
    holder->setString("fmtc.fm-x.abc.name", "long", false);
    holder->setBool("fmtc.fm-x.abc.configured", true, false);
    configs.deleteConfiguration(F, 1);
    EXPECT_EQ(dump(), (std::map<std::string, std::string>{{"fmtc.fm-x.count", "1"},
                                                         {"fmtc.fm-x.1.id", "abc"},
                                                         {"fmtc.fm-x.2.id", "abc"},
                                                         {"fmtc.fm-x.abc.name", "long"},
                                                         {"fmtc.fm-x.abc.configured", "1"}}));
}

TEST_F(formatConfigs, NamesAndExportMenu) {
    holder->setString("fmtc.fm-x.default.name", "Station default", false);
    EXPECT_EQ(configs.getName(F, 0), "Station default");
    EXPECT_FALSE(configs.isExportable(F, 0));
    holder->setBool("fmtc.fm-x.default.exportable", true, false);
    EXPECT_TRUE(configs.isExportable(F, 0));
    // A missing index key: an empty id and name.
    holder->setLLong("fmtc.fm-x.count", 1);
    EXPECT_EQ(configs.getId(F, 1), "");
    EXPECT_EQ(configs.getName(F, 1), "");
}

TEST(formatConfigurationsIds, UniqueIdAlphabets) {
    const std::string idAlphabet = formatConfigurations::idAlphabet;
    const std::string tailAlphabet = formatConfigurations::tailAlphabet;
    ASSERT_EQ(idAlphabet.size(), 62u);
    ASSERT_EQ(tailAlphabet.size(), 18u);
    const double before = kvUtils::timeNowRaw();
    const std::string id = formatConfigurations::makeUniqueId();
    const double after = kvUtils::timeNowRaw();
    // The time part: base-62 digits, the lowest first.
    uint64_t seconds = 0;
    uint64_t weight = 1;
    size_t at = 0;
    // The first character outside idAlphabet ends the time part, so the tail must not begin with
    // one of its characters. Each digit weighs 62 times the one before: digits 5 and 1 would be 5
    // + 1 * 62 = 67.
    for (; at < id.size() && idAlphabet.find(id[at]) != std::string::npos; ++at, weight *= 62)
        seconds += idAlphabet.find(id[at]) * weight;
    // A second of slack on each side allows for the fraction lost in whole seconds.
    EXPECT_GE(static_cast<double>(seconds), before - 1);
    EXPECT_LE(static_cast<double>(seconds), after + 1);
    // The random tail: 777 to 10776 in base 18, three or four characters.
    const std::string tail = id.substr(at);
    // With the lowest digit first, 777 is 3 + 7 * 18 + 2 * 324, three digits. A fourth begins at
    // 5832, still inside the range, and a fifth would need 104976.
    ASSERT_GE(tail.size(), 3u);
    ASSERT_LE(tail.size(), 4u);
    uint64_t random = 0;
    weight = 1;
    for (char c : tail) {
        ASSERT_NE(tailAlphabet.find(c), std::string::npos) << id;
        random += tailAlphabet.find(c) * weight;
        weight *= 18;
    }
    EXPECT_GE(random, 777u);
    EXPECT_LE(random, 10776u);
}

TEST_F(formatConfigs, TableRowsAndActions) {
    auto descriptors = std::make_shared<kvOptions::kvOptDescriptors>(static_cast<kvOptions::optionsApplication*>(nullptr));
    // A second object on the same holder: what add() stores through configs is seen by the table
    // too, since the state lies in the options.
    auto configurations = std::make_shared<formatConfigurations>(holder);
    formatConfigurationsOptionsTableCtl table({}, descriptors, configurations, F);
    // Rows 0 ("default"), 1 and 2.
    add("<A>", "first");
    add("<B>", "second");
    ASSERT_EQ(table.getRowsCount(), 3);
    EXPECT_EQ(table.getColumnsCount(), 2);
    EXPECT_EQ(table.getColumnCaption(0).text, "##");
    EXPECT_EQ(table.getColumnCaption(1).text, "Configuration name");
    EXPECT_EQ(table.getColumnCaption(1).context, "formats::formatConfigurationsOptionsTableCtl");
    // The arguments are column, then row. The numbers shown begin at 1, so row 2 shows 3.
    EXPECT_EQ(table.getCellText(0, 2).text, "3");
    EXPECT_EQ(table.getCellText(1, 0).text, "default");
    EXPECT_EQ(table.getCellText(1, 0).context, "formats::formatConfigurations")
        << "the program's word, translated";
    EXPECT_EQ(table.getCellText(1, 2).text, "second");
    EXPECT_EQ(table.getCellText(1, 2).context, "") << "the operator's name, as written";

    using namespace kvOptions;
    // "default" is pinned to row 0: it cannot move or be deleted, and row 1 cannot go above it.
    // With three rows, row 1 is the one that can move down. 64 is an action the table does not
    // know, with an empty caption and enabled on no row.
    const struct {
        int action;
        const char* caption;
        bool rows[3];
    } actions[] = {
        {taAdd, "Add new configuration", {true, true, true}},
        {taEdit, "Edit configuration", {true, true, true}},
        {taMoveUp, "Move up", {false, false, true}},
        {taMoveDown, "Move down", {false, true, false}},
        {taDelete, "Delete configuration", {false, true, true}},
        {64, "", {false, false, false}},
    };
    for (const auto& a : actions) {
        EXPECT_EQ(table.getActionCaption(a.action).text, a.caption);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(table.isActionEnabled(a.action, row), a.rows[row]) << a.caption << " row " << row;
    }
    // Moving down needs the table's descriptor set.
    formatConfigurationsOptionsTableCtl orphan({}, {}, configurations, F);
    EXPECT_FALSE(orphan.isActionEnabled(taMoveDown, 1));

    // The editor decides whether an added configuration stays.
    std::vector<int> edited;
    bool accept = false;
    // accept is captured by reference, so changing it later changes the answer of the function
    // already set.
    table.setEditFunction([&](int, int row, kvOptions::tableDescriptorHandlerBase*) {
        edited.push_back(row);
        return accept;
    });
    table.runAction(taAdd, 0);
    EXPECT_EQ(table.getRowsCount(), 3);
    accept = true;
    table.runAction(taAdd, 0);
    EXPECT_EQ(table.getRowsCount(), 4);
    table.runAction(taEdit, 1);
    // The editor gets the row of the new configuration, 3, not the row 0 given to runAction. The
    // refused one was removed again, so the second attempt also gets 3; the last entry is the
    // plain edit of row 1.
    EXPECT_EQ(edited, (std::vector<int>{3, 3, 1}));

    // Rows 1 to 3 are "first", "second" and the added one. The move up puts "second" at 1, the
    // move down returns it to 2, and deleting row 1 then removes "first".
    table.runAction(taMoveUp, 2);
    EXPECT_EQ(table.getCellText(1, 1).text, "second");
    table.runAction(taMoveDown, 1);
    EXPECT_EQ(table.getCellText(1, 2).text, "second");
    table.runAction(taDelete, 1);
    EXPECT_EQ(table.getRowsCount(), 3);
    EXPECT_EQ(table.getCellText(1, 1).text, "second");
    table.runAction(taDelete, 0); // "default" stays
    EXPECT_EQ(table.getRowsCount(), 3);
}
