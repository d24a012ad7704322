#include "extControllerApiV1/controllerApiV1Comp.h"

#include "application/notificationElement.h"
#include "application/notifications.h"
#include "comPort/comport.h"
#include "components/comPortEnumeration.h"
#include "controllerPeer.h"
#include "controllerTestSupport.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsHost.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/pipedChild.h"
#include "support/soundingFlight.h"
#include "support/waitUntil.h"
#include "utilities/buildInfo.h"
#include "utilities/numericUtils.h"
#include "utilities/stationEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using ctlTest::controllerPeer;
using ctlTest::frameSpec;

constexpr const char* endpointPath = "app:\\comp.sysCport\\Line";

// Every notification of the centre with the text, remembered by id while
// the test looks, so that one that has expired since still counts.
class notificationTally {
public:
    notificationTally(kvApp::kvApplication& app, std::string text) : app_(app), text_(std::move(text)) {}
    size_t look() {
        notifications::notifications* centre = app_.getNotifications();
        for (size_t i = 0; centre && i < centre->count(); ++i)
            if (auto e = centre->getElement(i).lock(); e && e->getText().text == text_) {
                seen_.insert(e->getId());
                lastArg_ = e->getTextArg();
            }
        return seen_.size();
    }
    const std::string& lastArg() const { return lastArg_; }

private:
    kvApp::kvApplication& app_;
    std::string text_;
    std::set<int32_t> seen_;
    std::string lastArg_;
};

class controllerClientTest : public ctlTest::controllerAppTest {
protected:
    void SetUp() override { ASSERT_TRUE(peer.start()); }

    // The station with a system serial port on the client's line and the
    // controller, whose endpoint is stored first when given.
    void startStation(int sessions, int sets, const std::string& connection = std::string()) {
        std::vector<std::pair<std::string, std::string>> texts = {{"compOpts.P1.path", peer.slavePath()}};
        if (!connection.empty())
            texts.emplace_back("compOpts.C1.connection", connection);
        makeApp(sessions, sets, texts);
        setRows({{"comp.sysCport", "P1", "Line"}, {"comp.extCtlApi1", "C1", "Controller"}});
    }
    void setOption(const std::string& key, const std::string& text) {
        auto set = controller().getComponentDescriptors("C1");
        ASSERT_TRUE(set);
        auto d = set->findByShortKey(key);
        ASSERT_TRUE(d) << key;
        set->setValueFromText(d, text);
    }

    controllerPeer peer;
};

TEST_F(controllerClientTest, NineCommandsByteForByte) {
    startStation(2, 1);
    app_->run();
    setOption("connection", endpointPath);
    ASSERT_TRUE(peer.waitForSpeed(115200));

    EXPECT_TRUE(peer.exchange(frameSpec(0xF001),
                              frameSpec(0xC001)
                                  .u16(kvUtils::softwareVersionMajor())
                                  .u16(kvUtils::softwareVersionMinor())
                                  .u32(static_cast<uint32_t>(kvUtils::softwareVersionBuild()))
                                  .str8("kv " + kvUtils::fullVersionText())));
    // Two sessions, one set present (bit 4) and online (bit 0), two system parameters.
    EXPECT_TRUE(peer.exchange(frameSpec(0xF002), frameSpec(0xC002).u8(2).u8(0x11).u8(2)));

    const auto states = app_->getSession(1)->getStateController();
    ASSERT_TRUE(states);
    EXPECT_TRUE(peer.exchange(frameSpec(0xF004).u8(1), frameSpec(0xC004)
                                                            .u8(1)
                                                            .i32(static_cast<int32_t>(states->stateFlags()))
                                                            .u8(5)
                                                            .str8(states->currentStateId())));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF004).u8(9), frameSpec(0xC004).u8(9).i32(0).u8(5).str8("invalid_session")));

    EXPECT_TRUE(peer.exchange(frameSpec(0xF00D).u8(0xA0), frameSpec(0xC00D).u8(0xA0).u8(0).str8("gwskid al!")));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF00B).u8(0xA0).str8("x"), frameSpec(0xC00B).u8(0xA0).u8(0).str8("x")));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF00D).u8(0xA0), frameSpec(0xC00D).u8(0xA0).u8(0).str8("x")));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF00D).u8(0xA1), frameSpec(0xC00D).u8(0xA1).u8(0).str8("SysP - 2")));

    // The synoptic index goes into the session's station values, source 3.
    EXPECT_TRUE(peer.exchange(frameSpec(0xF007).u8(0).u8(0xA5).str8("26063"),
                              frameSpec(0xC007).u8(0).u8(0xA5).u8(3).str8("26063")));
    EXPECT_TRUE(
        peer.exchange(frameSpec(0xF008).u8(0).u8(0xA5), frameSpec(0xC008).u8(0).u8(0xA5).u8(3).str8("26063")));
    std::string stored;
    envi::valueSource_t source = 0;
    ASSERT_TRUE(app_->getEnviStorage(0)->synIndex().text().get(stored, &source));
    EXPECT_EQ(stored, "26063");
    EXPECT_EQ(source, 3);
    EXPECT_TRUE(peer.exchange(frameSpec(0xF008).u8(1).u8(0xA4), frameSpec(0xC008).u8(1).u8(0xA4).u8(0).str8("tdllsu")));

    // Descriptions: selector 0 is a session, 0xFF the system table.
    const std::string synopticName = "C" "иноптический индекс станции";
    ASSERT_EQ(synopticName[0], 0x43); // the Latin C
    EXPECT_TRUE(peer.exchange(frameSpec(0xF010).u8(0).u8(3),
                              frameSpec(0xC010).u8(0).u8(3).u8(0xA5).str8("<str> [#####]").str8(synopticName)));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF010).u8(0xFF).u8(1),
                              frameSpec(0xC010)
                                  .u8(0xFF)
                                  .u8(1)
                                  .u8(0xA1)
                                  .str8("<str> [dd.mm.yyyy hh:mm:ss ±hh:mm]")
                                  .str8("Оперативное время: Дата, Время, Часовой пояс (от UTC)")));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF010).u8(0xFF).u8(2),
                              frameSpec(0xC010).u8(0xFF).u8(2).u8(0).str8("-NONE-").str8("-PARAM-NOT-EXIST-")));

    // 0xF003 is no command: the next frame on the line answers the request after it.
    peer.sendOnly(frameSpec(0xF003));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF002), frameSpec(0xC002).u8(2).u8(0x11).u8(2)));

    EXPECT_TRUE(peer.exchange(frameSpec(0xF00E).u8(0).u8(0).str8(""),
                              frameSpec(0xC00E).u8(0).u8(0).str8("").str16("ERR: Empty format id (wrong code?): code=0")));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF00E).u8(5).u8(0xB5).str8("x"),
                              frameSpec(0xC00E).u8(5).u8(0xB5).str8("x").str16("ERR: invalid session requested: idx=5")));
}

TEST_F(controllerClientTest, TelegramOfAFinishedFlightIsTheFormatsOwnExport) {
    startStation(1, 0, endpointPath);
    // The operator accepted the format's default configuration.
    app_->getOptions()->setBool("fmtc.fm-35.default.configured", true, false);
    const auto session = app_->getSession(0);
    const auto table = session->getTelemetryData();
    {
        const soundingTest::flight_t flight;
        table->setOptions(soundingTest::makeAttributes(flight), meteoSession::noLockHeld);
        auto lock = table->lockWrite();
        for (int i = 0; i < 3600; i += 2)
            table->appendRecord(soundingTest::recordAt(flight, static_cast<double>(i)), &lock);
        table->startIndex(0, &lock);
    }
    app_->run();
    ASSERT_TRUE(peer.waitForSpeed(115200));

    // The format's own export of the session, configuration "default".
    const auto host = hosts_.formats();
    ASSERT_TRUE(host);
    auto format = host->registry().makeFormat("fm-35");
    ASSERT_TRUE(format);
    formats::fmtIOContext_t context(meteoSession::sourceOfSession(session), table, 1, format.get(),
                                    app_->formatIO(), "default");
    ASSERT_TRUE(context.isConfigured());
    std::stringstream out;
    ASSERT_TRUE(format->saveToStream(out, context, nullptr));
    const std::string telegram = out.str();
    ASSERT_NE(telegram.find("TTAA"), std::string::npos) << telegram;

    EXPECT_TRUE(peer.exchange(frameSpec(0xF00E).u8(0).u8(0xB5).str8("default"),
                              frameSpec(0xC00E).u8(0).u8(0xB5).str8("default").str16(telegram)));
    // An empty text matches the first configuration with a name.
    EXPECT_TRUE(peer.exchange(frameSpec(0xF00E).u8(0).u8(0xB5).str8(""),
                              frameSpec(0xC00E).u8(0).u8(0xB5).str8("").str16(telegram)));
    // An unknown configuration falls back to "default" and keeps the text asked for.
    EXPECT_TRUE(peer.exchange(frameSpec(0xF00E).u8(0).u8(0xB5).str8("no such configuration"),
                              frameSpec(0xC00E).u8(0).u8(0xB5).str8("no such configuration").str16(telegram)));
}

TEST_F(controllerClientTest, ReconnectsAndTellsEachFailureStreakOnce) {
    startStation(1, 0, endpointPath);
    notificationTally refused(*app_, "Cannot open connection endpoint. Err: %1");
    notificationTally missing(*app_, "Connection endpoint not found!");
    // Another client holds the line when the controller starts.
    auto port = helpers::findEndpointByPath(*app_, endpointPath);
    ASSERT_TRUE(port);
    auto held = port->acquire(dt::trString("Local weather station", "comps::weatherStationKMMIK"), nullptr);
    ASSERT_TRUE(held);
    app_->run();
    ASSERT_TRUE(kvTest::waitUntil([&] { return refused.look() == 1; }, 30));
    EXPECT_EQ(refused.lastArg(), "Local weather station");
    held.reset();
    port.reset();
    ASSERT_TRUE(peer.waitForSpeed(115200));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF002), frameSpec(0xC002).u8(1).u8(0).u8(2)));
    EXPECT_EQ(refused.look(), 1u);

    // A new rate: the line is given up, taken again and set to it.
    setOption("baud", "9600");
    ASSERT_TRUE(peer.waitForSpeed(9600));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF002), frameSpec(0xC002).u8(1).u8(0).u8(2)));

    // No endpoint: told once, however long it lasts.
    setOption("connection", "-none-");
    ASSERT_TRUE(kvTest::waitUntil([&] { return missing.look() == 1; }, 30));
    setOption("connection", "app:\\comp.sysCport\\Nothing");
    // Setting the line flushes it: the client waits for the new rate.
    setOption("baud", "19200");
    setOption("connection", endpointPath);
    ASSERT_TRUE(peer.waitForSpeed(19200));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF002), frameSpec(0xC002).u8(1).u8(0).u8(2)));
    EXPECT_EQ(missing.look(), 1u);
    EXPECT_EQ(refused.look(), 1u);
}

// A new controller names no endpoint: one notification, then silence until
// an endpoint serves.
TEST_F(controllerClientTest, DefaultEndpointIsToldOnce) {
    startStation(1, 0);
    notificationTally missing(*app_, "Connection endpoint not found!");
    app_->run();
    ASSERT_TRUE(kvTest::waitUntil([&] { return missing.look() == 1; }, 30));
    setOption("connection", endpointPath);
    ASSERT_TRUE(peer.waitForSpeed(115200));
    EXPECT_TRUE(peer.exchange(frameSpec(0xF002), frameSpec(0xC002).u8(1).u8(0).u8(2)));
    EXPECT_EQ(missing.look(), 1u);
}

TEST_F(controllerClientTest, OptionsAndChoices) {
    startStation(1, 0);
    std::shared_ptr<extCtl::controllerApiV1Comp> component;
    controller().forEachComponent([&](const auto& loaded) {
        if (auto c = std::dynamic_pointer_cast<extCtl::controllerApiV1Comp>(loaded.component))
            component = c;
        return component != nullptr;
    });
    ASSERT_TRUE(component);
    EXPECT_EQ(component->getComponentDescription().typeId, "comp.extCtlApi1");
    EXPECT_EQ(component->getComponentDescription().title, dt::trString("External control API v1",
                                                                       "extCtl::controllerApiV1Comp"));
    std::vector<std::pair<std::string, std::string>> choices;
    component->fillComPortChoices(choices);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0], std::make_pair(std::string(endpointPath),
                                         std::string("System serial port [") + endpointPath + "]"));
    component->fillEncodingChoices(choices);
    std::set<std::string> ids;
    for (const auto& [id, caption] : choices)
        ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::string>{"utf8", "koi8r", "win1251"}));

    auto set = controller().getComponentDescriptors("C1");
    ASSERT_TRUE(set);
    struct expected_t {
        const char* key;
        const char* page;
        int32_t order;
        size_t choices;
    };
    const expected_t table[] = {{"connection", "Connection", 0, 1}, {"baud", "Connection", 1, 7},
                                {"dbits", "Connection", 3, 2},      {"sbits", "Connection", 4, 3},
                                {"parity", "Connection", 4, 1},     {"encoding", "Protocol", 50, 3}};
    for (const expected_t& e : table) {
        SCOPED_TRACE(e.key);
        auto d = set->findByShortKey(e.key);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->page(), e.page);
        EXPECT_EQ(d->order(), e.order);
        d->rebuildChoices();
        EXPECT_EQ(d->choicesCount(), e.choices);
    }
    EXPECT_EQ(component->getEncodingName(), "utf8");
    set->setValueFromText(set->findByShortKey("baud"), "256000");
    EXPECT_EQ(component->getOptions()->getLLong("baud", 0), 256000);
}

} // namespace
