// The parameter model: values, descriptions and paths, storage nodes, the
// conversion of a storage tree to ids, and the data window's axis.
#include "locatorControlProtocol/lcp/conns/clientTools/parameterModel.h"
#include "locatorControlProtocol/lcp/conns/clientTools/dataWindowHeader.h"
#include "locatorControlProtocol/lcp/conns/clientTools/storageTree.h"
#include "locatorControlProtocol/lcp/proto/transValue.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace lcp;

namespace {

// Checks the parameter model by building small storage trees in memory and comparing what comes
// out of them with expected ids, parents, paths and bytes. Most tests hang nodes under a root,
// hand that root to a converter and look up the numbered descriptions and value lists it yields.
// Others drive one node through bound variables and hooks, or fill raw header fields and map
// between sample index and axis value. Each test builds its own objects, so no order between them
// matters. The node helper reuses the name when the caption is empty.
std::shared_ptr<transParameter> node(const std::string& name, const std::string& caption = "",
                                     uint32_t type = valueType::none, uint8_t size = 0) {
    return std::make_shared<transParameter>(name, caption.empty() ? name : caption, type, size);
}

} // namespace

// The first argument decides whether the size is honoured: 2 gets its four bytes, while 5 and 0
// start empty although 10 and 4 bytes were asked for.
TEST(LcpTransValue, ConstructedSizes) {
    EXPECT_EQ(transValue(2, 4).data().size(), 4u);
    EXPECT_EQ(transValue(5, 10).data().size(), 0u);
    EXPECT_EQ(transValue(0, 4).data().size(), 0u);
    EXPECT_EQ(transValue(4, 0).data().size(), 0u);
}

TEST(LcpStorageConverter, NumbersDepthFirstWithParents) {
    auto root = node("#root_0");
    auto a = root->addChild(node("A"));
    a->addChild(node("A1"));
    a->addChild(node("A2"));
    root->addChild(node("B"));
    storageToIndexedConverter converter(root, operational);
    const auto d = converter.getDescriptions();
    ASSERT_EQ(d->descriptions.size(), 4u);
    EXPECT_EQ(d->getCfgType(), operational);
    const char* names[] = {"A", "A1", "A2", "B"};
    // 0xFFFF marks a node directly under the root, because the root itself gets no id. A1 and A2
    // carry 0, the id of A.
    const uint16_t parents[] = {0xFFFF, 0, 0, 0xFFFF};
    for (uint16_t id = 0; id < 4; ++id) {
        const auto description = d->find(id);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->getName(), names[id]);
        EXPECT_EQ(description->getParentId(), parents[id]) << names[id];
        EXPECT_EQ(description->getContainer(), d.get());
        EXPECT_EQ(d->idOf(description.get()), id);
    }
    // The link from description to storage node is weak, so it has to be locked before use. Id 1
    // is A1, the first child of A.
    EXPECT_EQ(d->find(1)->getNode().lock(), a->getChild(0));
    parameterDescription stranger(7);
    // The miss value is 32 bits wide, so it cannot be confused with any 16-bit id.
    EXPECT_EQ(d->idOf(&stranger), 0xFFFFFFFFu);
}

// A node added under two parents keeps the last as its parent: wherever it
// is met, its parent id is that parent's (0xFFFF while not numbered yet).
TEST(LcpStorageConverter, NodeUnderTwoParents) {
    auto root = node("#root_0");
    auto a = root->addChild(node("A"));
    auto b = root->addChild(node("B"));
    auto x = node("X");
    // X is one object in two child lists with a single parent link. Conversion numbers places, not
    // objects, so X and Y take two ids each and four nodes give six descriptions.
    a->addChild(x);
    b->addChild(x); // parent now B, numbered after X's first place
    auto y = node("Y");
    b->addChild(y);
    a->addChild(y); // parent now A, numbered before Y's second place
    storageToIndexedConverter converter(root, operational);
    const auto d = converter.getDescriptions();
    // A 0, X 1, Y 2, B 3, X 4, Y 5
    ASSERT_EQ(d->descriptions.size(), 6u);
    EXPECT_EQ(d->find(1)->getName(), "X");
    // X belongs to B, but B only gets id 3 after this first place has been numbered.
    EXPECT_EQ(d->find(1)->getParentId(), 0xFFFF);
    EXPECT_EQ(d->find(2)->getParentId(), 0);
    EXPECT_EQ(d->find(4)->getParentId(), 3);
    EXPECT_EQ(d->find(5)->getName(), "Y");
    // This place lies under B, yet the parent id is 0, since the node's own link names A.
    EXPECT_EQ(d->find(5)->getParentId(), 0);
}

TEST(LcpStorageConverter, EmptyRootAndSharedLists) {
    auto empty = node("#root_1");
    storageToIndexedConverter none(empty, configuration);
    EXPECT_TRUE(none.getDescriptions()->descriptions.empty());
    EXPECT_EQ(none.getLists()->size(), 0u);

    auto root = node("#root_0");
    auto shared = std::make_shared<valueList>();
    shared->addItem({1, "one", "One"});
    auto equalButOther = std::make_shared<valueList>();
    equalButOther->addItem({1, "one", "One"});
    // A temporary copy of the pointer is handed over, so both nodes refer to the same list object
    // and the local one stays usable for the next call.
    root->addChild(node("x", "x", valueType::signedInteger, 2))->setList(std::shared_ptr<valueList>(shared));
    root->addChild(node("y"))->setList(std::shared_ptr<valueList>(shared));
    root->addChild(node("z"))->setList(std::move(equalButOther));
    storageToIndexedConverter converter(root, operational);
    const auto d = converter.getDescriptions();
    EXPECT_EQ(d->find(0)->getListId(), 0);
    EXPECT_EQ(d->find(1)->getListId(), 0);
    // Lists are told apart by object, not by content: z's list holds the same item as the shared
    // one and still gets an index of its own.
    EXPECT_EQ(d->find(2)->getListId(), 1);
    EXPECT_EQ(d->find(0)->getValueType(), valueType::listChoice) << "setList makes the node a list choice";
    EXPECT_EQ(converter.getLists()->size(), 2u);
    transLists lists;
    EXPECT_EQ(lists.indexOf(nullptr), 0xFFFFFFFFu);
}

TEST(LcpStorageConverter, ListProvidersAreAskedOnConversion) {
    auto root = node("#root_0");
    int asked = 0;
    auto list = std::make_shared<valueList>([&](std::vector<listItem_t>& items) {
        ++asked;
        items = {{5, "five", "Five"}, {6, "six", "Six"}};
        return true;
    });
    root->addChild(node("choice"))->setList(std::move(list));
    storageToIndexedConverter converter(root, operational);
    // Checked before the lists are fetched, which shows that the provider runs while the converter
    // is constructed, and only once for its one node.
    EXPECT_EQ(asked, 1);
    const auto converted = converter.getLists()->at(0);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->count(), 2u);
    EXPECT_EQ(converted->getItem(1).getLabel(), "Six");
    EXPECT_EQ(converted->getItem(2).getName(), "") << "past the end: the default item";
}

// A chain deeper than any call stack would take converts without recursion.
TEST(LcpStorageConverter, DeepChainAndTheIdLimit) {
    auto root = node("#root_0");
    auto tail = root;
    // 70000 nodes overrun the id range on purpose: 65531 are numbered and the remaining 4469 get
    // no description.
    for (int i = 0; i < 70000; ++i)
        tail = tail->addChild(node("n"));
    storageToIndexedConverter converter(root, operational);
    const auto d = converter.getDescriptions();
    EXPECT_EQ(d->descriptions.size(), 65531u) << "ids 0 to 65530";
    EXPECT_EQ(d->find(65530)->getParentId(), 65529);
    // Release the chain from its end, not by a recursive destruction.
    while (root->childCount()) {
        // The child must be held here before it is detached. Moving root on to it then drops a
        // parent that no longer has children, so no destructor has to walk down the chain.
        auto child = root->getChild(0);
        root->removeChild(child.get());
        root = child;
    }
}

TEST(LcpParameterDescription, PathOfAncestors) {
    auto root = node("#root_0");
    auto tuning = root->addChild(node("tun", "Tuning"));
    auto receiver = tuning->addChild(node("rx", "Receiver"));
    receiver->addChild(node("gain", "Gain", valueType::floatingPoint, 4));
    storageToIndexedConverter converter(root, operational);
    const auto d = converter.getDescriptions();
    // A path lists the ancestors only, built from captions rather than names, so a top-level entry
    // has an empty one.
    EXPECT_EQ(d->find(0)->getPath(), "");
    EXPECT_EQ(d->find(1)->getPath(), "/Tuning");
    EXPECT_EQ(d->find(2)->getPath(), "/Tuning/Receiver");

    parameterDescription loose(3);
    loose.setParentId(2);
    EXPECT_EQ(loose.getPath(), "") << "no container";
    // The entry is not registered in the container; its parent id 2 is enough to climb through
    // Gain, Receiver and Tuning.
    EXPECT_EQ(loose.getPath(d.get()), "/Tuning/Receiver/Gain");

    // A parent chain that loops (as a peer may send) ends.
    parametersDescriptions looping(operational);
    auto x = std::make_shared<parameterDescription>("x", "X", 0, 1, 0, 0, 0, nullptr, nullptr, false);
    auto y = std::make_shared<parameterDescription>("y", "Y", 1, 0, 0, 0, 0, nullptr, nullptr, false);
    looping.descriptions[0] = x;
    looping.descriptions[1] = y;
    // Entries 0 and 1 lead back to each other, so a walk that stopped only at 0xFFFF would never
    // return. The exact text is left open; what counts is that the call ends.
    EXPECT_FALSE(x->getPath(&looping).empty());
}

TEST(LcpTransParameter, ReadAndWriteThroughVariablesAndHooks) {
    int32_t number = 5;
    auto bound = node("n", "n", valueType::signedInteger, 4);
    // The node works on the variable itself, so the variable must outlive every read or write made
    // through the node.
    bound->bindVariable(number);
    transValue v;
    ASSERT_TRUE(bound->getValue(v));
    EXPECT_EQ(v.toText(), "5");
    const int32_t seven = 7;
    EXPECT_TRUE(bound->setValue(&seven, 4));
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(bound->setValue(&seven, 2)) << "size mismatch";
    EXPECT_FALSE(bound->setValue(&seven, -1)) << "no size without a hook";
    EXPECT_EQ(number, 7);

    std::string text;
    // Declared with size 0, the text node has no fixed length to match; the length comes from each
    // call.
    auto textNode = node("t", "t", valueType::text, 0);
    textNode->bindVariable(text);
    const std::string long300(300, 'q');
    EXPECT_TRUE(textNode->setValue(long300.data(), 300));
    EXPECT_EQ(text.size(), 300u) << "a bound text keeps every byte";

    transValue hooked;
    auto hookNode = node("h", "h", valueType::text, 0);
    hookNode->setWriteHook([&](transValue& value) {
        hooked = value;
        return true;
    });
    // The surplus 45 bytes are cut and the write still reports success, so the caller is not told
    // of the shortening.
    EXPECT_TRUE(hookNode->setValue(long300.data(), 300));
    EXPECT_EQ(hooked.data().size(), 255u) << "through a hook at most 255 bytes";
    EXPECT_TRUE(hookNode->setValue(std::string("abc")));
    EXPECT_EQ(hooked.toText(), "abc");

    // With neither variable nor hook there is nowhere to read from or write to, so both fail even
    // though the size matches.
    auto unbound = node("u", "u", valueType::flag, 1);
    EXPECT_FALSE(unbound->getValue(v));
    const uint8_t one = 1;
    EXPECT_FALSE(unbound->setValue(&one, 1));
    auto group = node("g");
    // The hook would accept anything, so the refusal below comes from the node's type, which the
    // helper leaves at none.
    group->setWriteHook([](transValue&) { return true; });
    EXPECT_FALSE(group->setValue(&one, 1)) << "a group node takes no value";
}

TEST(LcpTransParameter, ChildrenAndRoots) {
    auto parent = node("p");
    auto child = parent->addChild(node("c"));
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_EQ(parent->getChild(5), nullptr);
    // Adding the same child twice must not leave a second entry behind: one removal brings the
    // count to zero.
    parent->addChild(child);
    parent->removeChild(child.get());
    EXPECT_EQ(parent->childCount(), 0u);

    rootTrees_t roots;
    initRootTrees(roots);
    EXPECT_EQ(roots[0]->getName(), "#root_0");
    EXPECT_EQ(roots[1]->getDescription(), "#root_1");
    EXPECT_EQ(roots[1]->getFlags(), 1);
    EXPECT_EQ(roots[0]->getParent(), nullptr);
}

TEST(LcpParameterValues, CopiesAndMissingIds) {
    parameterValues values(operational);
    EXPECT_EQ(values.getValueCopy(3), nullptr);
    auto v = std::make_shared<transValue>(2, 2);
    // The low byte comes first: 0x12 * 256 + 0x34 is 4608 + 52, or 4660.
    v->data() = {0x34, 0x12};
    values.setValue(3, std::move(v));
    const auto copy = values.getValueCopy(3);
    ASSERT_NE(copy, nullptr);
    // The copy is a separate object, so changing it leaves the stored value alone.
    EXPECT_NE(copy, values.getValue(3));
    EXPECT_EQ(copy->toText(), "4660");
}

// ---- Data window axis ---------------------------------------------------------

TEST(LcpDataWindowHeader, ValueAtAndIndexOf) {
    struct axisCase {
        uint16_t start, stop, points;
        size_t index;
        double value; // valueAt(index)
    };
    // Raw limits are tenths of a unit: 0 to 1000 over 101 points is a step of 1.0, so index 50
    // lies at 50.0. 0xFF9C with stop 100 reads as -100, hence -10.0, whereas 0x8000 with stop
    // 0x9000 stays 32768, so the top bit alone does not make a start negative.
    const axisCase values[] = {
        {0, 1000, 101, 50, 50.0},  {0xFF9C, 100, 3, 0, -10.0},     {0xFF9C, 100, 3, 1, 0.0},
        {0xFF9C, 100, 3, 2, 10.0}, {0x8000, 0x9000, 5, 0, 3276.8},
    };
    for (const auto& c : values) {
        dataWindowHeader_t h;
        h.start = c.start;
        h.stop = c.stop;
        h.points = c.points;
        EXPECT_NEAR(h.valueAt(c.index), c.value, 1e-9) << c.start << " " << c.index;
    }
    struct indexCase {
        uint16_t start, stop, points;
        double value;
        int index;
    };
    // The nearest sample wins and a half goes up: 50.4 gives 50, 50.5 gives 51. Values off the
    // axis give -1 rather than the end sample, even when only 0.1 outside.
    const indexCase indexes[] = {
        {0, 1000, 101, 50.0, 50},  {0, 1000, 101, 50.4, 50}, {0, 1000, 101, 50.5, 51},
        {0, 1000, 101, 100.1, -1}, {0, 1000, 101, -0.1, -1}, {0xFF9C, 100, 3, -10.0, 0},
    };
    for (const auto& c : indexes) {
        dataWindowHeader_t h;
        h.start = c.start;
        h.stop = c.stop;
        h.points = c.points;
        EXPECT_EQ(h.indexOf(c.value), c.index) << c.value;
    }
}

// The header comes from the network: a window without a scale must give no
// index and no number, never a division by zero.
TEST(LcpDataWindowHeader, NoScaleGivesNoIndexAndNoValue) {
    struct degenerateCase {
        uint16_t start, stop, points;
        bool hasValues; // valueAt is defined: at least two points
    };
    const degenerateCase cases[] = {
        {0, 100, 1, false}, {0, 100, 0, false}, {50, 50, 10, true}, {0, 0, 2, true}};
    for (const auto& c : cases) {
        dataWindowHeader_t h;
        h.start = c.start;
        h.stop = c.stop;
        h.points = c.points;
        // The start value is the likeliest to be on the axis, and even that gets no index. One
        // point leaves no interval to divide by, and equal limits make the step zero.
        EXPECT_EQ(h.indexOf(c.start / 10.0), -1) << c.start << " " << c.stop << " " << c.points;
        // Index 3 is past the end of the two-point case, yet a zero step still leads to the start
        // value.
        if (c.hasValues)
            EXPECT_DOUBLE_EQ(h.valueAt(3), c.start / 10.0) << "a zero-width axis: every sample at its start";
        else
            EXPECT_TRUE(std::isnan(h.valueAt(0))) << c.start << " " << c.stop << " " << c.points;
    }
}
