// The decoders registry: the built-in types, their codes, types added and
// removed at run time (also from inside a type's own functions), the decoder
// choices offered with and without a locator, and the status tracker.
#include "decoders/decodersRegistry.h"
#include "appCore/kvAppConfiguration.h"
#include "decoderTestSupport.h"
#include "decoders/decQuilm5QB2/decDecoderTelemetry5QB2.h"
#include "decoders/decQuilm5QT/decDecoderTelemetry5QT.h"
#include "decoders/decQuilmS7-NMEA/decDecoderTelemetryS7Nmea.h"
#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"
#include "decoders/decQuilmS8/decDecoderTelemetryS8.h"
#include "decoders/decoderStatusTracker.h"
#include "options/kvOptionDescriptor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using zmDecoders::decoderInfo_t;
using zmDecoders::decoderRegistration_t;
using zmDecoders::decodersRegistry;

namespace {

decoderRegistration_t customType(const std::string& id, int32_t needsLocator, int64_t code) {
    decoderRegistration_t r;
    r.factory = [](zmDecoders::decoderSession* session, bool) {
        zmDecoders::decoderRunOptions_t run;
        run.worker = false;
        return std::make_unique<zmDecoders::TelemetryDecoderS7>(session, run);
    };
    r.codes = [code](const std::string&) { return code; };
    r.title = dt::trString("Custom " + id, "zmDecoders");
    r.typeId = id;
    r.needsLocator = needsLocator;
    r.k1 = 0.0815;
    r.k2 = 0.0014;
    r.k3 = 0.038;
    return r;
}

} // namespace

TEST(decodersRegistry, BuiltInTypes) {
    decodersRegistry registry;
    struct typeRow {
        const char* id;
        const char* title;
        int32_t needsLocator;
    };
    const typeRow rows[] = {{"decTypeS7", "Quilm-S7", 0},
                            {"decTypeS7NM", "Quilm-S7-NMEA", 0},
                            {"decTypeS8", "Quilm-S8", 0},
                            {"decType5QT", "Quilm-5QT", 1},
                            {"decType5QB2", "Quilm-5QB2", 1}};
    ASSERT_EQ(registry.typesCount(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].id);
        const decoderInfo_t info = registry.typeInfoByIndex(i);
        EXPECT_EQ(info.typeId, rows[i].id);
        EXPECT_EQ(info.title, dt::trString(rows[i].title, "zmDecoders"));
        EXPECT_EQ(info.needsLocator, rows[i].needsLocator);
        EXPECT_EQ(registry.typeInfo(rows[i].id).title.text, rows[i].title);
    }
    for (const decoderInfo_t& empty : {registry.typeInfoByIndex(5), registry.typeInfo("nothing")}) {
        EXPECT_TRUE(empty.title.isEmpty());
        EXPECT_TRUE(empty.typeId.empty());
        EXPECT_EQ(empty.needsLocator, 0);
    }
}

TEST(decodersRegistry, SondeCodes) {
    decodersRegistry registry;
    struct codeRow {
        const char* type;
        const char* key;
        int64_t code;
    };
    const codeRow rows[] = {
        {"decTypeS7", "0-02-011b", 119}, {"decTypeS7NM", "0-02-011fm", 19}, {"decTypeS8", "0-02-097", 4},
        {"decType5QT", "0-02-015", 255}, {"decType5QT", "0-02-011fm", 62},  {"decType5QB2", "0-02-011fm", 89},
        {"decTypeS8", "x", 0},           {"decType5QT", "x", 255},          {"nothing", "0-02-011fm", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(registry.getCode(row.type, row.key), row.code) << row.type << " " << row.key;

    std::map<std::string, int64_t> codes{{"stale", 1}};
    EXPECT_TRUE(registry.fillCodes("decType5QB2", codes));
    const std::map<std::string, int64_t> expected{{"0-02-011fm", 89}, {"0-02-011b", 190}, {"0-02-015", 255},
                                                  {"0-02-095", 255},  {"0-02-096", 255},  {"0-02-097", 255},
                                                  {"0-02-191", 255}};
    EXPECT_EQ(codes, expected);
    EXPECT_FALSE(registry.fillCodes("nothing", codes));
    EXPECT_TRUE(codes.empty());
}

TEST(decodersRegistry, CreatesTheDecoderOfTheType) {
    decodersRegistry registry;
    kvTest::fakeDecoderSession session;
    auto s7 = registry.createDecoder("decTypeS7", &session, true);
    auto s7n = registry.createDecoder("decTypeS7NM", &session, true);
    auto s8 = registry.createDecoder("decTypeS8", &session, true);
    EXPECT_TRUE(dynamic_cast<zmDecoders::TelemetryDecoderS7*>(s7.get()));
    EXPECT_TRUE(dynamic_cast<zmDecoders::TelemetryDecoderS7Nmea*>(s7n.get()));
    EXPECT_TRUE(dynamic_cast<zmDecoders::TelemetryDecoderS8*>(s8.get()));
    auto qt = registry.createDecoder("decType5QT", &session, true);
    EXPECT_TRUE(dynamic_cast<zmDecoders::TelemetryDecoder5QT*>(qt.get()));
    auto qb2 = registry.createDecoder("decType5QB2", &session, true);
    EXPECT_TRUE(dynamic_cast<zmDecoders::TelemetryDecoder5QB2*>(qb2.get()));
    EXPECT_FALSE(registry.createDecoder("nothing", &session, true));
}

TEST(decodersRegistry, AddedTypes) {
    decodersRegistry registry;
    kvTest::fakeDecoderSession session;
    EXPECT_TRUE(registry.addType(customType("custom", 1, 7)));
    EXPECT_TRUE(registry.addType(customType("custom", 0, 8)));    // a second one with that id stays behind
    EXPECT_TRUE(registry.addType(customType("decTypeS7", 1, 9))); // unreachable: built-ins come first
    auto missing = customType("broken", 0, 1);
    missing.codes = nullptr;
    EXPECT_FALSE(registry.addType(missing));
    missing = customType("broken", 0, 1);
    missing.factory = nullptr;
    EXPECT_FALSE(registry.addType(missing));

    EXPECT_EQ(registry.typesCount(), 8u);
    EXPECT_EQ(registry.typeInfoByIndex(5).needsLocator, 1);
    EXPECT_EQ(registry.typeInfoByIndex(6).needsLocator, 0);
    EXPECT_EQ(registry.typeInfo("custom").needsLocator, 1);
    EXPECT_EQ(registry.getCode("custom", "0-02-011b"), 7);
    EXPECT_EQ(registry.getCode("decTypeS7", "0-02-011b"), 119);

    auto live = registry.createDecoder("custom", &session, true);
    ASSERT_TRUE(live);
    registry.removeType("custom");
    registry.removeType("decTypeS7"); // built-ins stay; the added one of that id goes
    EXPECT_EQ(registry.typesCount(), 5u);
    EXPECT_FALSE(registry.createDecoder("custom", &session, true));
    EXPECT_EQ(registry.getCode("custom", "0-02-011b"), 0);
    EXPECT_EQ(registry.typeInfo("decTypeS7").needsLocator, 0);
    // The decoder made before the removal still works.
    kvTest::recordCollector receiver;
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    const auto samples = kvTest::framed({kvTest::sonde::buildS7({})});
    live->putData(samples.data(), static_cast<uint32_t>(samples.size()), &receiver, {}, &attributes);
    static_cast<zmDecoders::TelemetryDecoderS7*>(live.get())->decodeBuffered();
    EXPECT_EQ(receiver.count(), 1u);
}

// A type's functions run without the registry's locks: a component's code
// function may take a lock under which another component removes its type.
TEST(decodersRegistry, TypeFunctionsMayCallTheRegistry) {
    decodersRegistry registry;
    kvTest::fakeDecoderSession session;
    ASSERT_TRUE(registry.addType(customType("other", 1, 1)));
    auto reentrant = customType("reentrant", 1, 0);
    reentrant.codes = [&registry](const std::string& key) -> int64_t {
        registry.removeType("other");
        return static_cast<int64_t>(registry.typesCount()) + (key == "0-02-011b" ? 100 : 0);
    };
    reentrant.factory = [&registry](zmDecoders::decoderSession* s, bool declare) {
        return registry.createDecoder("decTypeS7", s, declare);
    };
    ASSERT_TRUE(registry.addType(reentrant));
    EXPECT_EQ(registry.getCode("reentrant", "0-02-011b"), 106);
    std::map<std::string, int64_t> codes;
    EXPECT_TRUE(registry.fillCodes("reentrant", codes));
    EXPECT_EQ(codes["0-02-011fm"], 6);
    EXPECT_TRUE(registry.createDecoder("reentrant", &session, true));
}

// The session's "decoder" choices as the application builds them from the registry.
TEST(decodersRegistry, ChoicesFollowTheLocator) {
    decodersRegistry registry;
    ASSERT_TRUE(registry.addType(customType("analogue", 1, 1)));
    ASSERT_TRUE(registry.addType(customType("withCoordinates", 0, 1)));
    kvApp::kvAppConfiguration configuration(nullptr);
    configuration.setDecoderTypesSource([&registry] {
        std::vector<decoderInfo_t> types;
        for (size_t i = 0; i < registry.typesCount(); ++i)
            types.push_back(registry.typeInfoByIndex(i));
        return types;
    });
    bool locator = false;
    auto owner = std::make_shared<kvOptions::configurationOwner>();
    kvApp::sessionTreeSources_t sources;
    sources.session = owner;
    sources.uid = "msess0";
    sources.title = [] { return dt::trString("Session"); };
    sources.hasLocator = [&locator] { return locator; };
    configuration.buildConfigurationSession(sources);
    auto decoder = configuration.findDescriptor(0, kvOptions::ownerMeteoSession, "decoder");
    ASSERT_TRUE(decoder);
    const auto values = [&] {
        decoder->rebuildChoices();
        std::vector<std::string> ids;
        for (const auto& choice : decoder->choices())
            ids.push_back(choice.first);
        return ids;
    };
    EXPECT_EQ(values(),
              (std::vector<std::string>{"decTypeS7", "decTypeS7NM", "decTypeS8", "withCoordinates"}));
    locator = true;
    EXPECT_EQ(values(), (std::vector<std::string>{"decType5QT", "decType5QB2", "analogue"}));
    EXPECT_EQ(decoder->choices()[0].second, "Quilm-5QT");
}

TEST(decoderStatusTracker, StatusFromTheLastPacketAndFrameStart) {
    struct trackerCase {
        uint64_t frameStart; // after the packet at t
        uint64_t evaluated;
        int32_t status;
    };
    const trackerCase cases[] = {
        {1300, 3200, zmDecoders::decoderPackets},  {1300, 3201, zmDecoders::decoderFrameStarts},
        {1200, 3201, zmDecoders::decoderNoSignal}, {1201, 3201, zmDecoders::decoderFrameStarts},
        {0, 0, zmDecoders::decoderPackets},
    };
    const uint64_t t = 50000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frameStart) + " " + std::to_string(c.evaluated));
        zmDecoders::decoderStatusTracker tracker([] { return uint64_t(0); });
        tracker.init(3200, 2000);
        EXPECT_EQ(tracker.state(), zmDecoders::decoderNoSignal);
        tracker.mark(zmDecoders::decoderStatusTracker::markPacket, t);
        tracker.mark(zmDecoders::decoderStatusTracker::markFrameStart, t + c.frameStart);
        tracker.mark(7, t + 100000); // no such kind: nothing changes
        tracker.mark(zmDecoders::decoderStatusTracker::markEvaluate, t + c.evaluated);
        EXPECT_EQ(tracker.state(), c.status);
        tracker.init(3200, 2000);
        EXPECT_EQ(tracker.state(), zmDecoders::decoderNoSignal);
    }
}
