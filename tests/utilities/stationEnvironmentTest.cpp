/*
 * Checks the stored station values and the access to them by session index. A stringValue offers
 * one stored text through several views, text(), raw() and iface(), and the tests write through
 * one view and read through another. Each value also carries the source that wrote it, and the
 * views differ in how they treat a value without one. The last test lets several threads share a
 * single value.
 */
#include "utilities/stationEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace envi;

TEST(StationEnvironment, NewStorage) {
    enviStorage storage(nullptr);
    stringValue& v = storage.synIndex();
    EXPECT_EQ(v.key(), "station.synindex");
    EXPECT_EQ(v.title(), "Station synoptical index");
    EXPECT_EQ(v.kind(), 3);
    EXPECT_EQ(storage.application(), nullptr);

    // The stale text shows that both reads overwrite the output. On a value never written, text()
    // succeeds with an empty text and sourceNone, while iface() returns false but still clears the
    // text.
    std::string text = "stale";
    valueSource_t source = -1;
    EXPECT_TRUE(v.text().get(text, &source));
    EXPECT_EQ(text, "");
    EXPECT_EQ(source, sourceNone);

    text = "stale";
    EXPECT_FALSE(v.iface().get(text, &source));
    EXPECT_EQ(text, "");
}

TEST(StationEnvironment, PartsShareOneStorage) {
    stringValue v("k", "t", kindText);
    v.text().set("27612", sourceControllerApi);

    std::string text;
    valueSource_t source = 0;
    stringInterface& iface = v; // as a holder of the interface sees it
    ASSERT_TRUE(iface.get(text, &source));
    EXPECT_EQ(text, "27612");
    EXPECT_EQ(source, 3);
    std::vector<uint8_t> raw;
    ASSERT_TRUE(v.raw().get(raw));
    EXPECT_EQ(std::string(raw.begin(), raw.end()), "27612");

    // A shorter value replaces the whole text.
    iface.set("12", 5);
    ASSERT_TRUE(v.text().get(text, &source));
    EXPECT_EQ(text, "12");
    EXPECT_EQ(source, 5);

    // An empty value written by someone is a value.
    v.raw().set(nullptr, 0, 3);
    text = "x";
    // The source decides whether a value counts as written, not its length, so this empty text
    // with source 3 reads as present.
    EXPECT_TRUE(v.iface().get(text, nullptr));
    EXPECT_EQ(text, "");

    // Written with source 0 it reads as never written through the interface.
    v.text().set("99", sourceNone);
    EXPECT_FALSE(v.iface().get(text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(v.text().get(text));
    EXPECT_EQ(text, "99");

    // Deleting through the interface releases the whole value.
    std::unique_ptr<stringInterface> owned = std::make_unique<stringValue>("a", "b", kindText);
    // The value is destroyed through a pointer to its base, which C++ permits only if the base has
    // a virtual destructor.
    owned->set("x", 3);
}

TEST(StationEnvironment, ControllerAccessBySessionIndex) {
    enviStorage app(nullptr), s0(nullptr), s1(nullptr);
    // Index -1 stands for the application's storage, 0 and 1 for sessions, and any other index
    // yields null.
    const storageLookup_t lookup = [&](int index) -> enviStorage* {
        switch (index) {
        case -1:
            return &app;
        case 0:
            return &s0;
        case 1:
            return &s1;
        default:
            return nullptr;
        }
    };

    EXPECT_TRUE(setSynopticIndex(lookup, 1, "27612"));
    std::string text;
    valueSource_t source = 0;
    ASSERT_TRUE(getSynopticIndex(lookup, 1, text, &source));
    EXPECT_EQ(text, "27612");
    EXPECT_EQ(source, sourceControllerApi);
    ASSERT_TRUE(s1.synIndex().iface().get(text, &source));
    EXPECT_EQ(text, "27612");

    // Only the addressed storage changes.
    ASSERT_TRUE(getSynopticIndex(lookup, -1, text, &source));
    // The write to session 1 did not spread to the application's storage.
    EXPECT_EQ(source, sourceNone);

    text = "keep";
    EXPECT_FALSE(setSynopticIndex(lookup, 5, "11111"));
    EXPECT_FALSE(getSynopticIndex(lookup, 5, text, &source));
    // With an unknown index the output stays untouched, whereas an unwritten value clears it.
    EXPECT_EQ(text, "keep");
    EXPECT_FALSE(setSynopticIndex(nullptr, 0, "1"));
}

TEST(StationEnvironment, ConcurrentWritersNeverTearAValue) {
    stringValue v("k", "t", kindText);
    // The lengths differ, so a mixture of the two would match neither.
    const std::string a(64, 'a'), b(3, 'b');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::string got;
            for (int i = 0; i < 2000; ++i) {
                // Adding t makes even and odd threads write opposite texts at the same step.
                v.text().set((i + t) % 2 ? a : b, 3);
                v.text().get(got);
                // Another thread may write between the set and the get, so either text is right.
                EXPECT_TRUE(got == a || got == b);
            }
        });
    }
    // The threads use v, a and b by reference, so they must end before these go out of scope.
    for (auto& th : threads)
        th.join();
}
