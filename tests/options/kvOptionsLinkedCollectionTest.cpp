#include "options/kvOptionsLinkedCollection.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kvOptions;

namespace {

struct LinkedCollectionView : ::testing::Test {
    std::shared_ptr<kvOptionsHolder> holder = std::make_shared<kvOptionsHolder>("app", nullptr);
    std::shared_ptr<kvOptionsLinkedCollection> view =
        std::make_shared<kvOptionsLinkedCollection>("hw0", holder);
    std::shared_ptr<kvOptionsHolder> overlay = std::make_shared<kvOptionsHolder>("", nullptr);
};

} // namespace

TEST_F(LinkedCollectionView, SetThroughViewCreatesPrefixedKeyAndBumpsBoth) {
    EXPECT_EQ(view->name(), "hw0.");
    EXPECT_EQ(view->getKeyPrefix(), "hw0.");
    EXPECT_TRUE(view->setBool("k", true, false));
    EXPECT_TRUE(holder->getBool("hw0.k", false));
    EXPECT_EQ(holder->changeCounter(), 1);
    EXPECT_EQ(view->changeCounter(), 1);
    EXPECT_TRUE(view->getBool("k", false));

    // onlyIfExists is not passed on: the source always creates.
    EXPECT_TRUE(view->setString("s", "x", true));
    EXPECT_EQ(holder->getString("hw0.s", ""), "x");

    // A direct change on the holder does not move the view's counter.
    holder->setBool("hw0.k", false, false);
    EXPECT_EQ(view->changeCounter(), 2);
    EXPECT_FALSE(view->getBool("k", true));
}

TEST_F(LinkedCollectionView, RemoveKeyTakesTheExactPrefixedKey) {
    holder->setBool("hw0.k", true, false);
    holder->setBool("hw0.kk", true, false);
    holder->setBool("k", true, false);
    view->removeKey("k");
    EXPECT_FALSE(holder->getValue("hw0.k"));
    EXPECT_TRUE(holder->getValue("hw0.kk"));
    EXPECT_TRUE(holder->getValue("k"));
}

TEST_F(LinkedCollectionView, OverlayWithoutTheKey) {
    holder->setDouble("hw0.d", 4.5, false);
    holder->setLLong("hw0.n", 3);
    view->setOverlayHolder(overlay);
    const int32_t c0 = view->changeCounter();
    EXPECT_EQ(c0, 1);

    EXPECT_EQ(view->getDouble("d", 0.0), 4.5);    // falls through to the source
    EXPECT_TRUE(view->setDouble("d", 5.5, true)); // overlay refuses, source takes it
    EXPECT_EQ(holder->getDouble("hw0.d", 0.0), 5.5);
    EXPECT_FALSE(overlay->getValue("d"));

    EXPECT_FALSE(view->setLLong("n", 9)); // the overlay only writes keys it has
    EXPECT_EQ(holder->getLLong("hw0.n", int64_t{0}), 3);
    EXPECT_EQ(view->changeCounter(), c0 + 2); // yet the counter moved for both writes

    EXPECT_TRUE(view->setBool("b", true, false)); // with an overlay only the overlay is written
    EXPECT_TRUE(overlay->getBool("b", false));
    EXPECT_FALSE(holder->getValue("hw0.b"));
}

TEST_F(LinkedCollectionView, OverlayWithTheKeyWinsAndMarksAttributes) {
    holder->setString("hw0.s", "live", false);
    overlay->setString("s", "frozen", false);
    view->setOverlayHolder(overlay);
    EXPECT_EQ(view->getString("s", ""), "frozen");
    optionValueAttributes_t a;
    auto v = view->getValue("s", &a);
    ASSERT_TRUE(v);
    EXPECT_TRUE(a.fromOverlay);
    EXPECT_EQ(v->toString(), "frozen");

    holder->setString("hw0.only", "src", false);
    optionValueAttributes_t b;
    b.fromOverlay = true;
    EXPECT_EQ(view->getValue("only", &b)->toString(), "src");
    EXPECT_FALSE(b.fromOverlay);

    EXPECT_TRUE(view->swapValues("s", "s"));
    view->remove("s"); // the overlay only
    EXPECT_FALSE(overlay->getValue("s"));
    EXPECT_TRUE(holder->getValue("hw0.s"));

    const int32_t before = view->changeCounter();
    view->setDescriptors(nullptr); // detaching restores plain forwarding
    EXPECT_EQ(view->changeCounter(), before + 1);
    EXPECT_FALSE(view->overlayHolder());
    EXPECT_EQ(view->getString("s", ""), "live");
}

// Two views deep, each with an overlay: a key is looked up in the inner
// overlay (short key), the outer overlay (inner prefix + key), then the
// holder (outer prefix + inner prefix + key).
TEST(LinkedCollection, NestedViewsFallThroughOverlays) {
    auto holder = std::make_shared<kvOptionsHolder>("app", nullptr);
    auto session = std::make_shared<kvOptionsLinkedCollection>("msess0", holder);
    auto step = std::make_shared<kvOptionsLinkedCollection>(
        std::static_pointer_cast<optionsInterface>(session), "rep1");
    auto sessionOverlay = std::make_shared<kvOptionsHolder>("", nullptr);
    auto stepOverlay = std::make_shared<kvOptionsHolder>("", nullptr);
    session->setOverlayHolder(sessionOverlay);
    step->setOverlayHolder(stepOverlay);

    holder->setString("msess0.rep1.a", "holder", false);
    holder->setString("msess0.rep1.b", "holder", false);
    holder->setString("msess0.rep1.c", "holder", false);
    sessionOverlay->setString("rep1.b", "session overlay", false);
    sessionOverlay->setString("rep1.c", "session overlay", false);
    stepOverlay->setString("c", "step overlay", false);

    struct row {
        const char* key;
        const char* expected;
        bool fromOverlay;
    };
    const row rows[] = {
        {"a", "holder", false},
        {"b", "session overlay", true},
        {"c", "step overlay", true},
        {"missing", "default", false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(step->getString(r.key, "default"), r.expected) << r.key;
        optionValueAttributes_t attr;
        auto v = step->getValue(r.key, &attr);
        EXPECT_EQ(static_cast<bool>(v), std::string(r.expected) != "default") << r.key;
        EXPECT_EQ(attr.fromOverlay, r.fromOverlay) << r.key;
    }
    EXPECT_EQ(step->name(), "rep1.");

    // Without overlays the key reaches the holder with both prefixes.
    step->setOverlayHolder(nullptr);
    session->setOverlayHolder(nullptr);
    EXPECT_TRUE(step->setDouble("x", 1.5, false));
    EXPECT_EQ(holder->getDouble("msess0.rep1.x", 0.0), 1.5);
    EXPECT_EQ(step->getDouble("x", 0.0), 1.5);
    step->remove("x");
    EXPECT_FALSE(holder->getValue("msess0.rep1.x"));
    EXPECT_FALSE(step->extractHolder({{"msess0.rep1.a", "a"}})); // no holder of its own
}

TEST_F(LinkedCollectionView, ExtractHolderCopiesPresentValuesUnderShortKeys) {
    holder->setDouble("hw0.a", 1.0, false);
    holder->setString("hw0.c", "c", false);
    auto e = view->extractHolder({{"hw0.a", "a"}, {"hw0.b", "b"}, {"hw0.c", "c"}});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name(), "app");
    EXPECT_EQ(e->count(), 2u);
    EXPECT_EQ(e->changeCounter(), 0);
    EXPECT_EQ(e->getDouble("a", 0.0), 1.0);
    e->setString("c", "changed", false);
    EXPECT_EQ(holder->getString("hw0.c", ""), "c");
}

TEST_F(LinkedCollectionView, FrozenCopyReadsAsTheViewDidAndFollowsNothing) {
    holder->setDouble("hw0.a", 1.0, false);
    holder->setString("hw0.b", "below", false);
    holder->setString("other.a", "outside", false);
    overlay->setString("b", "over", false);
    view->setOverlayHolder(overlay);
    auto frozenOverlay = kvOptionsHolder::makeCopy(overlay);
    auto frozen = view->frozenCopy(frozenOverlay);
    ASSERT_TRUE(frozen);
    EXPECT_EQ(frozen->name(), "hw0.");
    EXPECT_EQ(frozen->overlayHolder(), frozenOverlay);

    holder->setDouble("hw0.a", 2.0, false);
    holder->setString("hw0.c", "later", false);
    overlay->setString("b", "changed", false);
    EXPECT_EQ(frozen->getDouble("a", 0.0), 1.0);
    EXPECT_EQ(frozen->getString("b", std::string()), "over");
    EXPECT_FALSE(frozen->getValue("c"));
    // The overlay is asked first, the copy below it only for the type it lacks.
    frozenOverlay->setString("a", "text over a number", false);
    EXPECT_EQ(frozen->getDouble("a", 0.0), 1.0);

    frozen->setDouble("a", 3.0, false);
    EXPECT_EQ(holder->getDouble("hw0.a", 0.0), 2.0) << "writes stay in the copy";

    kvOptionsLinkedCollection onParent(std::shared_ptr<optionsInterface>(view), "rep1");
    EXPECT_FALSE(onParent.frozenCopy(nullptr)) << "no holder of its own";
}

TEST(LinkedCollection, WithoutSourceAnswersNothing) {
    kvOptionsLinkedCollection orphan(std::shared_ptr<kvOptionsHolder>(), "p");
    EXPECT_FALSE(orphan.setBool("k", true, false));
    EXPECT_FALSE(orphan.setLLong("k", 1));
    EXPECT_EQ(orphan.changeCounter(), 0);
    EXPECT_EQ(orphan.getLLong("k", int64_t{8}), 8);
    EXPECT_EQ(orphan.application(), nullptr);
}
