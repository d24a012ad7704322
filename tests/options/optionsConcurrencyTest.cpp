// Several readers and one writer on one holder, its view and a cached
// reader. Bounded in iterations; meant to run under ThreadSanitizer too.
#include "options/fastOptionsBase.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace kvOptions;

namespace {

// Holds the view's "d" in an atomic, because reload() may store it on one reader thread while
// another is loading it in scale().
class cachedScale : public fastOptionsBase {
public:
    explicit cachedScale(const std::shared_ptr<kvOptionsLinkedCollection>& view)
        : fastOptionsBase(view), view_(view) {}
    double scale() {
        checkUpdate();
        return scale_.load();
    }

private:
    void reload() override { scale_.store(view_->getDouble("d", 0.0)); }
    std::shared_ptr<kvOptionsLinkedCollection> view_;
    std::atomic<double> scale_{0.0};
};

} // namespace

TEST(OptionsConcurrency, ReadersAndOneWriter) {
    constexpr int writes = 1500;
    constexpr int readers = 4;
    constexpr int maxReads = 20000;

    auto holder = std::make_shared<kvOptionsHolder>("app", nullptr);
    auto view = std::make_shared<kvOptionsLinkedCollection>("c", holder);
    holder->setDouble("c.d", 0.0, false);
    holder->setString("c.s", "0", false);
    holder->setDouble("c.auto", 0.5, false);
    holder->setLLong("c.x", 1);
    holder->setLLong("c.y", 2);
    auto shared = holder->getValue("c.s");
    cachedScale cached(view);

    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < readers; ++t) {
        // The loop variable t is captured by value since it changes and ends before the threads
        // do; the other locals outlive them because of the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < maxReads && !done.load(); ++i) {
                // The writer stores only whole numbers from 0 to 1500 here, so a fraction or a
                // value out of range is a torn read. The fallback -1.0 also lies outside, which
                // makes a lost key count as a fault.
                const double d = holder->getDouble("c.d", -1.0);
                if (d < 0 || d > writes || d != std::floor(d))
                    ++faults;
                // The imported texts never change the option's type.
                if (holder->getDouble("c.auto", -1.0) < 0)
                    ++faults;
                const std::string s = holder->getString("c.s", "x");
                if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
                    ++faults;
                // This value object was fetched before the threads started, and the writer changes
                // it in place with fromString().
                if (shared->toString().empty())
                    ++faults;
                const double v = view->getDouble("d", -1.0);
                if (v < 0)
                    ++faults;
                if (cached.scale() < 0)
                    ++faults;
                // The key does not exist until the writer's first putValue(), so null is a normal
                // answer here.
                if (auto p = holder->getValue("c.p"))
                    p->toBool();
                int64_t x = 0;
                holder->getLLong("c.x", x);
                // The swap exchanges 1 and 2, so both are right. A failed read leaves 0 and is
                // counted.
                if (x != 1 && x != 2)
                    ++faults;
                // Keeps the calls that walk the whole holder rare and staggered: thread 0 makes
                // them at i = 0, 97, 194, thread 3 at 3, 100, 197.
                if (i % 97 == t) {
                    std::ostringstream out;
                    uint64_t bytes = 0;
                    uint32_t records = 0;
                    if (!holder->writeToStream(out, bytes, records))
                        ++faults;
                    holder->extractByPrefix("c.");
                    kvOptionsHolder::makeCopy(holder);
                    holder->keys();
                    view->extractHolder({{"c.d", "d"}});
                }
            }
        });
    }
    threads.emplace_back([&] {
        auto snapshot = std::make_shared<kvOptionsHolder>("", nullptr);
        snapshot->setDouble("d", 1.0, false);
        for (int i = 1; i <= writes; ++i) {
            holder->setDouble("c.d", i, false);
            holder->setString("c.s", std::to_string(i), false);
            holder->insertValueAuto("c.auto", i % 2 ? "7" : "1.5");
            holder->putValue("c.p", std::make_shared<zmOptionValue>(ovtBoolean, i % 2 == 0));
            holder->swapValues("c.x", "c.y");
            holder->setBool("c.tmp", true, false);
            holder->remove("c.tmp");
            shared->fromString(std::to_string(i));
            view->setDouble("d", i, false);
            // Round 50 installs the snapshot, round 100 takes it away again. Its "d" is 1.0, so
            // the view's readers can only check for a negative value.
            if (i % 50 == 0)
                view->setOverlayHolder(i % 100 == 0 ? nullptr : snapshot);
        }
        done.store(true);
    });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(faults.load(), 0);
    // Round 1500 writes the holder directly, so the end value is exact whichever overlay the view
    // has.
    EXPECT_EQ(holder->getDouble("c.d", 0.0), writes);
}
