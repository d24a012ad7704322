// The station's parameter set: the request chain of a tree load, value
// updates and writes, against a connection that hands each request to the
// test.
#include "fakeConnection.h"
#include "lcpTestSupport.h"

#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/proto/cmdCodes.h"
#include "locatorControlProtocol/lcp/proto/configCommands.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace lcpTest;
using namespace lcp;

namespace {

// One parameter as the fake locator reports it. It carries no id, because its index in
// scriptedTree::params is the id that answerOne looks it up by.
struct param_t {
    std::string name;
    uint16_t parent;
    uint8_t type;
    uint8_t size;
    bytes_t value;
};

// A locator tree as the test answers it.
struct scriptedTree {
    // Copied into the first byte of the replies built from this tree, so it has to match the tree
    // type the test asked the parameter set to load.
    cfgType_t cfgType = operational;
    std::vector<param_t> params;
    std::vector<std::vector<std::string>> lists;
};

// Five bytes: the tree type, then the parameter count and the list count as 16-bit numbers. These
// counts decide how many parameter requests follow and whether lists are asked for.
bytes_t descriptionAck(cfgType_t cfg, uint16_t parameters, uint16_t lists) {
    bytes_t p;
    putU8(p, uint8_t(cfg));
    putU16(p, parameters);
    putU16(p, lists);
    return p;
}

// The fields have to be written in this order, since the reply has no tags. The caption is derived
// from the name, and the last 19 bytes (2 + 16 + 1) are zero for each parameter.
bytes_t paramAck(cfgType_t cfg, uint16_t id, const param_t& param) {
    bytes_t p;
    putU8(p, uint8_t(cfg));
    putU16(p, id);
    putStr(p, param.name);
    putStr(p, "Caption " + param.name);
    putU16(p, param.parent);
    putU8(p, param.type);
    putU8(p, param.size);
    putU16(p, 0);
    p.insert(p.end(), 16, 0);
    putU8(p, 0);
    return p;
}

// The length is written in front of the bytes, so an empty value still gives a complete five-byte
// reply.
bytes_t valueAck(cfgType_t cfg, uint16_t id, const bytes_t& value) {
    bytes_t p;
    putU8(p, uint8_t(cfg));
    putU16(p, id);
    putU16(p, uint16_t(value.size()));
    p.insert(p.end(), value.begin(), value.end());
    return p;
}

// The item value is 100 + index, so a test can tell from the value which item it got: index 2
// gives 102. An empty name also gets an empty label, which makes the item that ends a list.
bytes_t listAck(cfgType_t cfg, uint16_t list, uint16_t index, const std::string& name) {
    bytes_t p;
    putU8(p, uint8_t(cfg));
    putU16(p, list);
    putU16(p, index);
    putU16(p, uint16_t(100 + index));
    putStr(p, name);
    putStr(p, name.empty() ? "" : "Label " + name);
    return p;
}

// The same five zero bytes whatever was subscribed. Tests that care about the subscription look at
// the request in c.sent instead.
bytes_t subscribeAck() {
    return {0, 0, 0, 0, 0};
}

// Answers one open request from the tree; false when none was open.
bool answerOne(fakeConnection& c, const scriptedTree& tree, uint16_t onlyCode = 0) {
    // The scan runs in sending order, so the oldest open request is answered first. An onlyCode of
    // 0 accepts each code; another value leaves the other requests open, which lets a test stop
    // the chain at a chosen stage.
    for (size_t i = 0; i < c.sent.size(); ++i) {
        const sentRequest& r = c.sent[i];
        if (r.done || (onlyCode && r.code != onlyCode))
            continue;
        switch (r.code) {
        case cmdConfigGetDescriptionCode:
            c.answer(i, cmdConfigGetDescriptionAckCode,
                     descriptionAck(tree.cfgType, uint16_t(tree.params.size()), uint16_t(tree.lists.size())));
            return true;
        case cmdConfigGetParamCode: {
            // The id stands behind the tree type byte, hence offset 1. The lookup with at() throws
            // for an id outside the tree, so a request for too many parameters fails the test
            // instead of reading past the vector.
            const uint16_t id = getU16(r.payload, 1);
            // The function returns right after the answer: handling a reply can send further
            // requests, which changes c.sent while r still refers into it.
            c.answer(i, cmdConfigGetParamAckCode, paramAck(tree.cfgType, id, tree.params.at(id)));
            return true;
        }
        case cmdConfigGetValueCode: {
            const uint16_t id = getU16(r.payload, 1);
            c.answer(i, cmdConfigGetValueAckCode, valueAck(tree.cfgType, id, tree.params.at(id).value));
            return true;
        }
        case cmdConfigGetListCode: {
            const uint16_t list = getU16(r.payload, 1), index = getU16(r.payload, 3);
            const auto& items = tree.lists.at(list);
            // The index one past the last name gets an empty item, so the lists in scriptedTree
            // are written without their terminator.
            c.answer(i, cmdConfigGetListAckCode,
                     listAck(tree.cfgType, list, index, index < items.size() ? items[index] : ""));
            return true;
        }
        case cmdConfigSubscribeCode:
            c.answer(i, cmdConfigSubscribeAckCode, subscribeAck());
            return true;
        // A request with another code stays open and the scan goes on to the next one.
        default:
            break;
        }
    }
    return false;
}

void answerAll(fakeConnection& c, const scriptedTree& tree) {
    // The bound keeps a request chain that never ends from hanging the test run; the tests then
    // fail on their own expectations.
    for (int i = 0; i < 100000 && answerOne(c, tree); ++i) {
    }
}

// Type 2 with two value bytes. The default parent 0xFFFF stands for no parent, so the parameter is
// at the top of the tree.
param_t valued(const std::string& name, uint16_t parent = 0xFFFF) {
    return {name, parent, 2, 2, {0x01, 0x00}};
}

// Type 0 and size 0 make a group node, for which no value request is expected.
param_t group(const std::string& name, uint16_t parent = 0xFFFF) {
    return {name, parent, 0, 0, {}};
}

// The tree type stays operational; a test of another tree sets cfgType itself before answering.
scriptedTree treeOf(std::vector<param_t> params, std::vector<std::vector<std::string>> lists = {}) {
    scriptedTree tree;
    tree.params = std::move(params);
    tree.lists = std::move(lists);
    return tree;
}

} // namespace

TEST(LcpConnParameters, EmptyTreeCompletesAndLoads) {
    fakeConnection c;
    // The row names a parameter the tree does not have, so the load must finish without a
    // subscription request even though a row is stored.
    c.storeDataRow({{{"unknown", 50}}, 0});
    c.params.doGetDescriptionRequest(operational);
    EXPECT_FALSE(c.isCompleted());
    answerAll(c, treeOf({}));
    EXPECT_TRUE(c.isCompleted());
    EXPECT_TRUE(c.params.isLoaded());
    EXPECT_EQ(c.count(cmdConfigSubscribeCode), 0u);
    EXPECT_EQ(c.count(cmdConfigGetValueCode), 0u);
}

TEST(LcpConnParameters, GroupNodesAskNoValuesAndEndTheStageOnce) {
    fakeConnection c;
    c.storeDataRow({{{"a", 50}, {"b", 10}}, 0});
    c.params.doGetDescriptionRequest(operational);
    // Both names in the row are known, so they fit one subscription request. Had each of the three
    // groups ended the value stage by itself, more than one chain would have started.
    answerAll(c, treeOf({group("a"), group("b", 0), group("c")}));
    EXPECT_EQ(c.count(cmdConfigGetValueCode), 0u);
    EXPECT_EQ(c.count(cmdConfigSubscribeCode), 1u) << "one subscription chain";
    EXPECT_TRUE(c.params.isLoaded());
}

TEST(LcpConnParameters, UpToFourValueRequestsInFlight) {
    struct windowCase {
        size_t valuedParameters;
        size_t firstWindow;
    };
    // The expected window is the smaller of the number of valued parameters and 4, so the cases
    // cover one, fewer than four and more than four.
    for (const windowCase w : {windowCase{1, 1}, windowCase{3, 3}, windowCase{10, 4}}) {
        fakeConnection c;
        // The group takes id 0 and is the parent of the others, so the valued parameters start at
        // id 1.
        std::vector<param_t> params = {group("top")};
        for (size_t i = 0; i < w.valuedParameters; ++i)
            params.push_back(valued("v" + std::to_string(i), 0));
        const scriptedTree tree = treeOf(params);
        c.params.doGetDescriptionRequest(operational);
        // Only the description and then the parameter requests are answered here. The value
        // requests stay open, so the first window can be counted before a reply changes it.
        for (int i = 0; i < 1000 && answerOne(c, tree, cmdConfigGetDescriptionCode); ++i) {
        }
        for (int i = 0; i < 1000 && answerOne(c, tree, cmdConfigGetParamCode); ++i) {
        }
        EXPECT_EQ(c.open(cmdConfigGetValueCode).size(), w.firstWindow) << w.valuedParameters;
        size_t most = 0;
        for (int i = 0; i < 1000 && !c.open(cmdConfigGetValueCode).empty(); ++i) {
            // Measured before each reply. With ten parameters a reply makes room for the next
            // request, so the peak must stay at 4 and never climb above it.
            most = std::max(most, c.open(cmdConfigGetValueCode).size());
            EXPECT_FALSE(c.isCompleted()) << "the stage ends on the last reply";
            answerOne(c, tree, cmdConfigGetValueCode);
        }
        EXPECT_EQ(most, w.firstWindow);
        EXPECT_EQ(c.count(cmdConfigGetValueCode), w.valuedParameters);
        EXPECT_TRUE(c.isCompleted());
        EXPECT_TRUE(c.params.isLoaded());
    }
}

TEST(LcpConnParameters, TimedOutValueIsAskedAgainAndTheStageWaitsForIt) {
    fakeConnection c;
    const scriptedTree tree = treeOf({valued("a"), valued("b")});
    c.params.doGetDescriptionRequest(operational);
    for (int i = 0; i < 100 && answerOne(c, tree, cmdConfigGetDescriptionCode); ++i) {
    }
    for (int i = 0; i < 100 && answerOne(c, tree, cmdConfigGetParamCode); ++i) {
    }
    auto open = c.open(cmdConfigGetValueCode);
    ASSERT_EQ(open.size(), 2u);
    // The time-out closes the request for id 0 and a new one is sent. The new request is appended
    // behind the one for id 1, so open[1] is the repeated one.
    c.expire(open[0]);
    open = c.open(cmdConfigGetValueCode);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(getU16(c.sent[open[1]].payload, 1), 0) << "the same parameter again";
    // Two replies are still needed, for id 1 and for the repeated id 0. The stage must not count
    // the time-out as an answer.
    answerOne(c, tree, cmdConfigGetValueCode);
    EXPECT_FALSE(c.isCompleted());
    answerOne(c, tree, cmdConfigGetValueCode);
    EXPECT_TRUE(c.isCompleted());
}

TEST(LcpConnParameters, ParentsMustComeBeforeTheirChildren) {
    fakeConnection c;
    c.params.doGetDescriptionRequest(configuration);
    // Parent 1 of "a" comes after it, and parent 2 of "c" is "c" itself, so both end up at the top
    // with 0xFFFF. Only "b" names an earlier node, id 0, and keeps it.
    scriptedTree tree = treeOf({group("a", 1), group("b", 0), group("c", 2)});
    tree.cfgType = configuration;
    answerAll(c, tree);
    parametersDescriptions got(configuration);
    ASSERT_TRUE(c.params.getDescriptions(got, configuration));
    EXPECT_EQ(got.find(0)->getParentId(), 0xFFFF);
    EXPECT_EQ(got.find(1)->getParentId(), 0);
    EXPECT_EQ(got.find(2)->getParentId(), 0xFFFF);
    EXPECT_FALSE(c.isCompleted()) << "only the operational tree completes the connection";
}

TEST(LcpConnParameters, ValueListsAreReadToTheirEmptyItem) {
    fakeConnection c;
    c.params.doGetDescriptionRequest(operational);
    answerAll(c, treeOf({group("g")}, {{"one", "two", "three"}, {"x"}}));
    // Three names and their empty item take four requests; one name and its empty item take two.
    EXPECT_EQ(c.count(cmdConfigGetListCode), 4u + 2u);
    std::vector<listItem_t> items;
    ASSERT_TRUE(c.params.getListItems(operational, 0, items));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].getName(), "three");
    EXPECT_EQ(items[2].getValue(), 102);
    ASSERT_TRUE(c.params.getListItems(operational, 1, items));
    EXPECT_EQ(items[0].getLabel(), "Label x") << "the next list starts at item 0";

    // An unknown list in a loaded tree empties the output vector. For a tree that was never loaded
    // the vector is not touched, which is why one item is put in before the second call.
    EXPECT_FALSE(c.params.getListItems(operational, 7, items));
    EXPECT_TRUE(items.empty());
    items = {listItem_t()};
    EXPECT_FALSE(c.params.getListItems(configuration, 0, items));
    EXPECT_EQ(items.size(), 1u) << "no list store: left as it was";
}

TEST(LcpConnParameters, SubscriptionChunks) {
    struct chunkCase {
        const char* name;
        size_t rowLength;
        size_t firstKnown; // names before this index are unknown to the tree
        std::vector<uint32_t> flags;
        std::vector<size_t> counts;
    };
    // A request holds at most 100 records, so 250 names give 100, 100 and 50, with flag 1 on the
    // first only. In the last case the 100 unknown names cause no request, and the one for the
    // other 50 carries flag 0.
    const chunkCase cases[] = {
        {"30 known names", 30, 0, {1}, {30}},
        {"250 known names", 250, 0, {1, 0, 0}, {100, 100, 50}},
        {"first 100 unknown", 150, 100, {0}, {50}},
    };
    for (const auto& cc : cases) {
        fakeConnection c;
        std::vector<param_t> params;
        lcp::dataRow_t row;
        row.row = 0;
        for (size_t i = 0; i < cc.rowLength; ++i) {
            const std::string name = "p" + std::to_string(i);
            // Unknown names go into the row but not into the tree, so ids and row positions
            // differ: in the last case p100 has id 0.
            if (i >= cc.firstKnown)
                params.push_back(valued(name));
            row.items.push_back({name, 10});
        }
        c.storeDataRow(std::move(row));
        c.params.doGetDescriptionRequest(operational);
        answerAll(c, treeOf(params));
        std::vector<uint32_t> flags;
        std::vector<size_t> counts;
        for (const auto& s : c.sent) {
            if (s.code != cmdConfigSubscribeCode)
                continue;
            // The record count follows the tree type byte, and the 32-bit flags follow the count.
            counts.push_back(getU16(s.payload, 1));
            flags.push_back(getU32(s.payload, 3));
        }
        EXPECT_EQ(flags, cc.flags) << cc.name;
        EXPECT_EQ(counts, cc.counts) << cc.name;
        EXPECT_TRUE(c.params.isLoaded()) << cc.name;
    }
}

TEST(LcpConnParameters, ValueUpdatesAndTheTrap) {
    fakeConnection c;
    auto wide =
        std::make_shared<parameterDescription>("wide", "Wide", 0, 0xFFFF, 2, 8, 0, nullptr, nullptr, false);
    auto text =
        std::make_shared<parameterDescription>("text", "Text", 1, 0xFFFF, 5, 0, 0, nullptr, nullptr, false);
    auto node =
        std::make_shared<parameterDescription>("node", "Node", 2, 0xFFFF, 0, 0, 0, nullptr, nullptr, false);
    // The descriptions are stored directly, so no request chain is needed to test the value
    // updates.
    c.params.storeDescription(wide, operational);
    c.params.storeDescription(text, operational);
    c.params.storeDescription(node, operational);

    EXPECT_TRUE(c.params.injectValue(0, operational, bytes_t(8, 0x11)));
    EXPECT_TRUE(c.params.injectValue(0, operational, bytes_t(4, 0x22)))
        << "a short value is refused, not the update";
    ASSERT_EQ(c.traps.size(), 2u) << "the trap is called also when the bytes were not taken";
    // The second trap call still shows the eight bytes of the first update, so the four-byte value
    // did not overwrite part of them.
    EXPECT_EQ(c.traps[1].bytes, bytes_t(8, 0x11));

    // Text has no fixed size, so the update is taken but cut to 255 bytes.
    EXPECT_TRUE(c.params.injectValue(1, operational, bytes_t(300, 'x')));
    EXPECT_EQ(c.traps.back().bytes.size(), 255u);
    EXPECT_FALSE(c.params.injectValue(2, operational, {1})) << "group node";
    EXPECT_FALSE(c.params.injectValue(9, operational, {1})) << "unknown id";

    c.params.reset();
    EXPECT_FALSE(c.params.injectValue(0, operational, bytes_t(8, 0))) << "no descriptions after a reset";
}

TEST(LcpConnParameters, FailedParsesEndTheLoad) {
    fakeConnection c;
    c.params.doGetDescriptionRequest(operational);
    // The reply ends after one byte of the 16-bit parameter count. The parse fails and no further
    // request is sent, neither a repeat nor the next stage.
    c.answer(0, cmdConfigGetDescriptionAckCode, {0x00, 0x02}); // cut
    EXPECT_EQ(c.sent.size(), 1u);

    // A wrong reply code, a time-out and a cancellation: asked again, asked
    // again, ended.
    fakeConnection d;
    d.params.doGetDescriptionRequest(operational);
    // The payload is well formed, but the code belongs to another request. This sends request 1,
    // whose time-out sends request 2, so the three description requests have indices 0 to 2.
    d.answer(0, cmdConfigGetValueAckCode, valueAck(operational, 0, {}));
    d.expire(1);
    ASSERT_EQ(d.count(cmdConfigGetDescriptionCode), 3u);
    d.ready = false;
    d.cancel(2);
    EXPECT_EQ(d.sent.size(), 3u);
}

TEST(LcpConnParameters, WritesWaitForTheReadyConnection) {
    fakeConnection c;
    auto value = std::make_shared<transValue>(2, 2);
    c.ready = false;
    // A refused write is not kept for later: once the connection is ready, only the second call
    // shows up in c.sent.
    EXPECT_FALSE(c.params.sendValueUpdateRequest(value, 3, configuration));
    EXPECT_TRUE(c.sent.empty());
    c.ready = true;
    value->data() = {0x34, 0x12};
    EXPECT_TRUE(c.params.sendValueUpdateRequest(value, 3, configuration));
    ASSERT_EQ(c.sent.size(), 1u);
    EXPECT_EQ(c.sent[0].code, cmdConfigSetValueCode);
    // Tree type 01, id 3, length 2 and then the value bytes unchanged, with the 16-bit numbers low
    // byte first.
    EXPECT_EQ(hexText(c.sent[0].payload), "01 03 00 02 00 34 12");
}
