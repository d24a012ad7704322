#include "options/fastOptionsBase.h"

#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace kvOptions;

namespace {

// A reader that caches one double, as decoders and handlers do.
class scaleReader : public fastOptionsBase {
public:
    using fastOptionsBase::fastOptionsBase;
    std::weak_ptr<optionsInterface> from;
    double scale = 0;
    int reloads = 0;
    void reload() override {
        ++reloads;
        if (auto f = from.lock())
            scale = f->getDouble("scale", -1.0);
    }
};

// Overrides the other name of the hook.
class changedReader : public fastOptionsBase {
public:
    using fastOptionsBase::fastOptionsBase;
    int calls = 0;
    void optionsChanged() override { ++calls; }
};

} // namespace

TEST(FastOptions, ReloadsOnlyWhenTheHolderCounterMoved) {
    auto h = std::make_shared<kvOptionsHolder>("app", nullptr);
    h->setDouble("scale", 2.0, false);
    scaleReader r(h);
    r.from = h;
    EXPECT_EQ(r.reloads, 0); // binding does not reload
    EXPECT_TRUE(r.checkUpdate());
    EXPECT_EQ(r.scale, 2.0);
    EXPECT_FALSE(r.checkUpdate());

    struct row {
        const char* what;
        std::function<void()> op;
        bool reloads;
    };
    const row rows[] = {
        {"set on any key", [&] { h->setDouble("other", 1, false); }, true},
        {"nothing", [] {}, false},
        {"remove", [&] { h->remove("other"); }, false},
        {"putValue", [&] { h->putValue("scale", std::make_shared<zmOptionValue>(ovtFloating, 3.0)); }, false},
        {"bumpChangeCounter", [&] { h->bumpChangeCounter(); }, true},
        {"refused set", [&] { h->setBool("none", true, true); }, false},
    };
    for (const row& step : rows) {
        step.op();
        EXPECT_EQ(r.checkUpdate(), step.reloads) << step.what;
        EXPECT_FALSE(r.checkUpdate()) << step.what;
    }
    EXPECT_EQ(r.scale, 3.0); // the putValue was picked up at the bump after it
}

TEST(FastOptions, ViewCounterDecides) {
    auto h = std::make_shared<kvOptionsHolder>("app", nullptr);
    auto view = std::make_shared<kvOptionsLinkedCollection>("msess0", h);
    scaleReader r(view);
    r.from = view;
    EXPECT_TRUE(r.checkUpdate());
    EXPECT_EQ(r.scale, -1.0);

    view->setDouble("scale", 4.0, false);
    EXPECT_TRUE(r.checkUpdate());
    EXPECT_EQ(r.scale, 4.0);

    h->setDouble("msess0.scale", 5.0, false); // behind the view's back
    EXPECT_FALSE(r.checkUpdate());
    EXPECT_EQ(r.scale, 4.0);

    auto snapshot = std::make_shared<kvOptionsHolder>("", nullptr);
    snapshot->setDouble("scale", 6.0, false);
    view->setOverlayHolder(snapshot);
    EXPECT_TRUE(r.checkUpdate());
    EXPECT_EQ(r.scale, 6.0);
}

TEST(FastOptions, FallsBackToHolderWhenCollectionDies) {
    auto h = std::make_shared<kvOptionsHolder>("app", nullptr);
    auto view = std::make_shared<kvOptionsLinkedCollection>("x", h);
    scaleReader r{std::weak_ptr<kvOptionsLinkedCollection>(view)};
    r.setSource(h); // reloads at once
    EXPECT_EQ(r.reloads, 1);
    EXPECT_TRUE(r.checkUpdate()); // collection counter 0 differs from -1
    EXPECT_EQ(r.reloads, 2);

    view.reset();
    // The holder's counter is 0 as well: the cached value already matches.
    EXPECT_FALSE(r.checkUpdate());
    h->setBool("k", true, false);
    EXPECT_TRUE(r.checkUpdate());

    scaleReader lonely(std::make_shared<kvOptionsLinkedCollection>("y", h)); // dies at once
    EXPECT_FALSE(lonely.checkUpdate());
    scaleReader unbound;
    EXPECT_FALSE(unbound.checkUpdate());
    EXPECT_EQ(unbound.reloads, 0);
}

TEST(FastOptions, SetSourceReloadsAndKeepsCachedCounter) {
    auto a = std::make_shared<kvOptionsHolder>("a", nullptr);
    auto b = std::make_shared<kvOptionsHolder>("b", nullptr);
    a->setBool("k", true, false); // counter 1
    b->setBool("k", true, false);
    b->setBool("k", true, false); // counter 2
    changedReader r(a);
    EXPECT_TRUE(r.checkUpdate());
    EXPECT_EQ(r.calls, 1);
    r.setSource(b);
    EXPECT_EQ(r.calls, 2);
    EXPECT_TRUE(r.checkUpdate()); // 2 differs from the cached 1
    EXPECT_EQ(r.calls, 3);

    auto view = std::make_shared<kvOptionsLinkedCollection>("v", a);
    r.bindCollection(view);
    EXPECT_EQ(r.calls, 4);
    EXPECT_TRUE(r.checkUpdate()); // view counter 0, cached 2
    EXPECT_FALSE(r.checkUpdate());
}
