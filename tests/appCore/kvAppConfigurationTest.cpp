#include "appCore/kvAppConfiguration.h"
#include "appCore/appGuiFlags.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "utilities/telemetryRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kvApp::kvAppConfiguration;
using kvOptions::kvOptionDescriptor;

namespace {

// The application: one options holder, and the configuration under test as
// its configuration trees.
class testApplication : public kvOptions::optionsApplication {
public:
    std::shared_ptr<kvOptions::kvOptionsHolder> getOptions() const override { return holder; }
    std::shared_ptr<kvOptions::optionsInterface> getOptionsHolder(int kind,
                                                                  const std::string& uid) const override {
        if (kind == kvOptions::ownerApplication)
            return holder;
        return std::make_shared<kvOptions::kvOptionsLinkedCollection>(uid, holder);
    }
    std::string getAppId() const override { return "kvtest"; }
    std::shared_ptr<kvOptions::configurationTree> getConfigurationTree() const override {
        return configuration;
    }

    std::shared_ptr<kvOptions::kvOptionsHolder> holder =
        std::make_shared<kvOptions::kvOptionsHolder>("app", this);
    std::shared_ptr<kvApp::kvAppConfiguration> configuration;
};

// Stand-in sessions and hardware sets: only their lifetime matters to the trees.
using ownerKeeper = std::shared_ptr<kvOptions::configurationOwner>;
ownerKeeper ownerToken(ownerKeeper& keeper) {
    keeper = std::make_shared<kvOptions::configurationOwner>();
    return keeper;
}

class configurationTest : public ::testing::Test {
protected:
    std::shared_ptr<kvAppConfiguration> makeConfiguration(kvApp::appTreeSources_t sources = {}) {
        app->configuration = std::make_shared<kvAppConfiguration>(app.get(), std::move(sources));
        return app->configuration;
    }

    kvApp::sessionTreeSources_t sessionSources(const std::string& uid, ownerKeeper& keeper) {
        kvApp::sessionTreeSources_t s;
        s.session = ownerToken(keeper);
        s.uid = uid;
        s.title = [uid] { return dt::trString("Session " + uid); };
        return s;
    }

    void addHardware(kvAppConfiguration& c, const std::string& uid, ownerKeeper& keeper) {
        c.buildConfigurationHardware(
            {ownerToken(keeper), uid, [uid] { return dt::trString("Hardware " + uid); }});
    }

    std::shared_ptr<testApplication> app = std::make_shared<testApplication>();
};

std::vector<std::string> choiceValues(const kvOptionDescriptor& d) {
    std::vector<std::string> values;
    for (const auto& [value, caption] : d.choices())
        values.push_back(value);
    return values;
}

TEST_F(configurationTest, ApplicationTreeStoresDeclaredDefaults) {
    auto c = makeConfiguration({"", "/tmp/kvapp/", false, {}});
    auto& h = *app->holder;
    EXPECT_EQ(h.getLLong("app.hardwares", int64_t(-7)), 1);
    EXPECT_EQ(h.getLLong("app.meteosessions", int64_t(-7)), 1);
    EXPECT_TRUE(h.getBool("app.recovery.use", false));
    EXPECT_EQ(h.getLLong("app.recovery.store.interval", int64_t(-7)), 5);
    EXPECT_EQ(h.getString("app.recovery.store.path", std::string("?")), "/tmp/kvapp/");
    EXPECT_EQ(h.getString("app.arch.path", std::string("?")), "archive/");
    EXPECT_EQ(h.getLLong("app.gui.fontsz", int64_t(0)), -1);
    EXPECT_EQ(h.getString("app.language", std::string("?")), "");
    EXPECT_EQ(h.getString("app.enc.archenc", std::string("?")), "utf8");
    EXPECT_EQ(h.getString("app.operator.id", std::string("?")), "---");
    EXPECT_EQ(h.getLLong("app.script.memory", int64_t(-7)), 256);
    EXPECT_EQ(h.getLLong("app.script.output", int64_t(-7)), 1024);
    EXPECT_EQ(h.getLLong("app.logs.fileLimit", int64_t(-7)), 100);
    EXPECT_EQ(h.getLLong("app.script.logOutput", int64_t(-7)), 1);
    EXPECT_EQ(h.getLLong("app.logs.folderLimit", int64_t(-7)), 1024);
    std::string unset;
    EXPECT_FALSE(h.getString("app.uac.button", unset)); // a button stores nothing

    auto set = c->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->size(), 30u);
    EXPECT_EQ(set->ownerId(), "kvtest");
    EXPECT_EQ(set->title(), dt::trString("Application", "kvApp::kvAppConfiguration"));
    auto fonts = set->findByShortKey("gui.fontsz");
    ASSERT_TRUE(fonts);
    EXPECT_EQ(fonts->key(), "app.gui.fontsz");
    EXPECT_EQ(fonts->choicesCount(), 8u);
}

TEST_F(configurationTest, StoredValuesSurviveTheDefaults) {
    app->holder->setLLong("app.hardwares", 3);
    makeConfiguration();
    EXPECT_EQ(app->holder->getLLong("app.hardwares", int64_t(0)), 3);
}

TEST_F(configurationTest, UserLogonMakesOperatorAndTimeZoneReadOnly) {
    for (bool logon : {false, true}) {
        auto c = makeConfiguration({"", "", logon, {}});
        for (const char* key : {"operator.id", "tables-time-zone"}) {
            auto d = c->findDescriptor(0, kvOptions::ownerApplication, key);
            ASSERT_TRUE(d) << key;
            EXPECT_EQ(d->isReadOnly(), logon) << key;
        }
        EXPECT_FALSE(c->findDescriptor(0, kvOptions::ownerApplication, "uac.en.try")->isReadOnly());
    }
}

TEST_F(configurationTest, EncodingChoicesListTheRegisteredCoders) {
    auto c = makeConfiguration();
    for (const char* key : {"enc.archenc", "enc.expenc"}) {
        auto d = c->findDescriptor(0, kvOptions::ownerApplication, key);
        ASSERT_TRUE(d && d->rebuildChoices());
        EXPECT_EQ(choiceValues(*d), (std::vector<std::string>{"koi8r", "utf8", "win1251"}));
    }
}

TEST_F(configurationTest, ArchivePathChangeReachesTheArchiveHookOnly) {
    auto c = makeConfiguration();
    auto d = c->findDescriptor(0, kvOptions::ownerApplication, "arch.path");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->runChangeHandler(), 0); // no hook: nothing happens
    std::vector<std::string> paths;
    c->setArchivePathHook([&](const std::string& p) { paths.push_back(p); });
    app->holder->setString("app.arch.path", "/data/arch", false);
    EXPECT_EQ(d->runChangeHandler(), 0);
    EXPECT_EQ(paths, std::vector<std::string>{"/data/arch"});
}

TEST_F(configurationTest, FormatTablesAreAddedAndRemovedByUserData) {
    int registry = 0;
    kvApp::appTreeSources_t sources;
    sources.formats = {{"tac", "TAC", "formats::tac"}};
    auto c = makeConfiguration(sources);
    c->buildFormatConfigurationsTable({"bufr", "BUFR", "formats::bufr"}, &registry);
    auto set = c->getDescriptorsByUid("", kvOptions::ownerApplication);
    EXPECT_EQ(set->size(), 32u);
    auto bufr = set->findByShortKey("fmtc.bufr.table");
    ASSERT_TRUE(bufr);
    EXPECT_EQ(bufr->key(), "app.fmtc.bufr.table");
    EXPECT_EQ(bufr->page(), "Formats/BUFR");
    EXPECT_EQ(bufr->ownerClass(), "formats::bufr");
    EXPECT_EQ(bufr->ownerId(), "kvtest");
    EXPECT_EQ(bufr->accessMask(), 63u);
    c->removeByUserData(&registry);
    EXPECT_FALSE(set->findByShortKey("fmtc.bufr.table"));
    EXPECT_TRUE(set->findByShortKey("fmtc.tac.table"));
}

TEST_F(configurationTest, SessionTreeUsesTheUidPrefix) {
    auto c = makeConfiguration();
    ownerKeeper hw0, hw1, session;
    addHardware(*c, "hw0", hw0);
    addHardware(*c, "hw1", hw1);
    c->setHardwareUidsSource([] { return std::vector<std::string>{"hw0", "hw1"}; });
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> archTable;
    auto s = sessionSources("msess0", session);
    s.storeArchiveFormatsTable = [&](auto handler) { archTable = handler; };
    c->buildConfigurationSession(s);

    auto& h = *app->holder;
    EXPECT_EQ(h.getString("msess0.msname", std::string("?")), "");
    EXPECT_EQ(h.getString("msess0.hardware", std::string("?")), "hw0");
    EXPECT_EQ(h.getLLong("msess0.tunerchannel", int64_t(-1)), 0);
    EXPECT_EQ(h.getLLong("msess0.station.type", int64_t(-1)), 0);
    EXPECT_EQ(h.getString("msess0.decoder", std::string("?")), "decTypeS7");
    EXPECT_DOUBLE_EQ(h.getDouble("msess0.station.pos.lat", 0.0), 55.180178);

    auto set = c->getDescriptorsByUid("msess0", kvOptions::ownerMeteoSession);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->size(), 56u); // with the sea-level height shown beside the station height
    EXPECT_EQ(set->ownerKind(), kvOptions::ownerMeteoSession);
    EXPECT_EQ(set->title().text, "Session msess0");
    EXPECT_FALSE(set->findByShortKey("sea.wather.temp"));
    auto hardware = set->findByShortKey("hardware");
    EXPECT_EQ(hardware->key(), "msess0.hardware");
    EXPECT_EQ(choiceValues(*hardware), (std::vector<std::string>{"hw0", "hw1"}));
    EXPECT_EQ(hardware->choicesContext(), "kvApp::kvAppConfiguration");
    EXPECT_EQ(set->findByShortKey("tunerchannel")->choicesCount(), 4u);
    EXPECT_EQ(set->findByShortKey("surface.height")->flags(), 13u);
    EXPECT_EQ(set->findByShortKey("surface.pressure")->flags(), 13u);
    EXPECT_EQ(set->findByShortKey("decoder")->flags(), 21u);
    for (const char* key : {"station.pos.lat", "station.pos.lon", "station.pos.alt"})
        EXPECT_EQ(set->findByShortKey(key)->flags(), 5u) << key;
    EXPECT_EQ(set->findByShortKey("station.pos.setbtn")->flags(), 1u);
    EXPECT_EQ(set->findByShortKey("station.synindex")->maxLength(), 5u);
    EXPECT_EQ(set->findByShortKey("surface.clouds")->fillText(), "/");
    auto arch = set->findByShortKey("arch");
    ASSERT_TRUE(arch && archTable);
    EXPECT_EQ(arch->tableHandler(), archTable);
    EXPECT_EQ(arch->ownerId(), "msess0");
    EXPECT_EQ(archTable->getColumnsCount(), 3);
}

TEST_F(configurationTest, SessionFlagsFollowTheStoredValues) {
    struct caseRow {
        int64_t stationType;
        bool onPrefly;
        bool heightShown;
        bool seaTemp;
        uint64_t heightFlags;
        uint64_t latFlags;
        uint64_t buttonFlags;
    };
    for (const caseRow& row :
         {caseRow{2, true, true, true, 13, 5, 1}, caseRow{3, true, true, false, 13, 5, 1},
          caseRow{0, false, true, false, 12, 4, 0}, caseRow{0, true, false, false, 5, 5, 1}}) {
        app->holder = std::make_shared<kvOptions::kvOptionsHolder>("app", app.get());
        app->holder->setLLong("msess0.station.type", row.stationType);
        app->holder->setBool("msess0.station.pos.onprefly", row.onPrefly, false);
        app->holder->setBool("msess0.surface.height.show", row.heightShown, false);
        auto c = makeConfiguration();
        ownerKeeper session;
        c->buildConfigurationSession(sessionSources("msess0", session));
        auto set = c->getDescriptorsByUid("msess0", kvOptions::ownerMeteoSession);
        SCOPED_TRACE(row.stationType);
        EXPECT_EQ(set->size(), row.seaTemp ? 57u : 56u);
        EXPECT_EQ(set->findByShortKey("surface.height")->flags(), row.heightFlags);
        EXPECT_EQ(set->findByShortKey("station.pos.lat")->flags(), row.latFlags);
        EXPECT_EQ(set->findByShortKey("station.pos.setbtn")->flags(), row.buttonFlags);
        if (row.seaTemp) {
            // Declared between the temperature and the humidity.
            const auto all = set->snapshot();
            for (size_t i = 0; i < all.size(); ++i)
                if (all[i]->shortKey() == "sea.wather.temp") {
                    EXPECT_EQ(all[i - 1]->shortKey(), "surface.temp");
                    EXPECT_EQ(all[i + 1]->shortKey(), "surface.humidity");
                }
            EXPECT_DOUBLE_EQ(app->holder->getDouble("msess0.sea.wather.temp", 0.0), 3.0);
        }
    }
}

TEST_F(configurationTest, DecoderChoicesFollowTheLocator) {
    auto c = makeConfiguration();
    bool locator = false;
    int reinits = 0;
    ownerKeeper session;
    auto s = sessionSources("msess0", session);
    s.hasLocator = [&] { return locator; };
    s.reinitDecoder = [&] { ++reinits; };
    c->buildConfigurationSession(s);
    auto decoder = c->findDescriptor(0, kvOptions::ownerMeteoSession, "decoder");
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->rebuildChoices());
    EXPECT_EQ(decoder->choicesCount(), 0u); // no decoders registry yet
    c->setDecoderTypesSource([] {
        return std::vector<zmDecoders::decoderInfo_t>{
            {"Radio sonde", "radio", 0}, {"Locator sonde", "loc", 1}, {"Odd flag", "odd", 2}};
    });
    decoder->rebuildChoices();
    EXPECT_EQ(choiceValues(*decoder), std::vector<std::string>{"radio"});
    locator = true;
    decoder->rebuildChoices();
    EXPECT_EQ(choiceValues(*decoder), std::vector<std::string>{"loc"});
    EXPECT_EQ(decoder->runChangeHandler(), 0);
    EXPECT_EQ(c->findDescriptor(0, kvOptions::ownerMeteoSession, "sonde.serial")->runChangeHandler(), 0);
    EXPECT_EQ(reinits, 2);
}

TEST_F(configurationTest, SetBySondeStoresTheBestValidPosition) {
    auto c = makeConfiguration();
    kvBaseTypes::zmTelemetryRecordStruct last{};
    bool haveRecord = false;
    int invalidations = 0;
    ownerKeeper session;
    auto s = sessionSources("msess0", session);
    s.options = std::make_shared<kvOptions::kvOptionsLinkedCollection>("msess0", app->holder);
    s.lastRecord = [&](kvBaseTypes::zmTelemetryRecordStruct& r) {
        r = last;
        return haveRecord;
    };
    s.invalidateStationPosition = [&] { ++invalidations; };
    c->buildConfigurationSession(s);
    auto button = c->findDescriptor(0, kvOptions::ownerMeteoSession, "station.pos.setbtn");
    ASSERT_TRUE(button);
    auto& h = *app->holder;

    EXPECT_EQ(button->runChangeHandler(), 0); // no telemetry yet
    haveRecord = true;
    last.coord.wgs84 = {10, 20, 300};
    last.coord.wgs84Valid = true;
    EXPECT_EQ(button->runActionHandler(), 0); // unfiltered height not valid
    EXPECT_DOUBLE_EQ(h.getDouble("msess0.station.pos.lat", 0.0), 55.180178);
    EXPECT_EQ(invalidations, 0);

    last.coord.heightCorrectedValid = true;
    last.coordFilt.wgs84 = {11, 21, 301};
    last.coordFilt.wgs84Valid = true; // filtered height still invalid: unfiltered wins
    EXPECT_EQ(button->runChangeHandler(), 1);
    EXPECT_DOUBLE_EQ(h.getDouble("msess0.station.pos.lat", 0.0), 10);
    last.coordFilt.heightCorrectedValid = true;
    EXPECT_EQ(button->runActionHandler(), 1);
    EXPECT_DOUBLE_EQ(h.getDouble("msess0.station.pos.lat", 0.0), 11);
    EXPECT_DOUBLE_EQ(h.getDouble("msess0.station.pos.lon", 0.0), 21);
    EXPECT_DOUBLE_EQ(h.getDouble("msess0.station.pos.alt", 0.0), 301);
    EXPECT_EQ(invalidations, 2);

    s.options.reset(); // the session's options gone: nothing is stored
    EXPECT_EQ(button->runChangeHandler(), 0);
}

TEST_F(configurationTest, HardwareTreeDeclaresTheTypeAndTheDevice) {
    auto c = makeConfiguration();
    ownerKeeper keepers[3];
    for (int i = 0; i < 3; ++i)
        addHardware(*c, "hw" + std::to_string(i), keepers[i]);
    EXPECT_EQ(c->getConfigurationsCount(kvOptions::ownerHardware), 3u);
    EXPECT_EQ(app->holder->getString("hw0.tunertype", std::string("?")), "ostra-sb-eth");
    auto second = c->getDescriptorsByUid("hw1", kvOptions::ownerHardware);
    ASSERT_TRUE(second);
    EXPECT_EQ(second, c->getDescriptorsByIndex(1, kvOptions::ownerHardware));
    EXPECT_EQ(second->title().text, "Hardware hw1");
    auto type = second->findByShortKey("tunertype");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->key(), "hw1.tunertype");
    EXPECT_EQ(type->flags(), kvOptions::dfNeedsRestart);
    EXPECT_EQ(choiceValues(*type), (std::vector<std::string>{"ostra-sb-eth", "tesse-line"}));
    // A fresh set binds to no device until one is picked.
    auto device = second->findByShortKey("tuneruid");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->key(), "hw1.tuneruid");
    EXPECT_EQ(device->valueType(), kvOptions::dvtString);
    EXPECT_EQ(app->holder->getString("hw1.tuneruid", std::string("?")), "");
}

TEST_F(configurationTest, LookupsByKindIndexAndUid) {
    auto c = makeConfiguration();
    auto app = c->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    EXPECT_EQ(c->getConfigurationsCount(kvOptions::ownerApplication), 1u);
    EXPECT_EQ(c->getConfigurationsCount(kvOptions::ownerInterface), 0u);
    EXPECT_EQ(c->getDescriptorsByIndex(42, kvOptions::ownerApplication), app);
    EXPECT_EQ(c->getDescriptorsByUid("", kvOptions::ownerApplication), app);

    ownerKeeper first, second;
    auto s0 = sessionSources("msess0", first);
    auto s1 = sessionSources("msess1", second);
    auto e0 = c->getSessionDescriptors(s0.session, s0.uid);
    EXPECT_EQ(c->getSessionDescriptors(s0.session, s0.uid), e0);
    auto e1 = c->getSessionDescriptors(s1.session, s1.uid);
    EXPECT_NE(e0, e1);
    EXPECT_EQ(c->getConfigurationsCount(kvOptions::ownerMeteoSession), 2u);
    EXPECT_FALSE(c->getDescriptorsByIndex(2, kvOptions::ownerMeteoSession));

    // A gone session keeps its tree by index, not by uid.
    s0.session.reset();
    first.reset();
    EXPECT_FALSE(c->getDescriptorsByUid("msess0", kvOptions::ownerMeteoSession));
    EXPECT_EQ(c->getDescriptorsByIndex(0, kvOptions::ownerMeteoSession), e0->descriptors);
    EXPECT_EQ(c->getDescriptorsByUid("msess1", kvOptions::ownerMeteoSession), e1->descriptors);
}

TEST_F(configurationTest, MakeDescriptorNeedsAnOwnerTreeAndCommitAddsIt) {
    auto c = makeConfiguration();
    EXPECT_FALSE(c->makeDescriptor("hw0", kvOptions::ownerHardware));
    ownerKeeper hw0;
    addHardware(*c, "hw0", hw0);
    auto d = c->makeDescriptor("hw0", kvOptions::ownerHardware);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->keyPrefix(), "hw0.");
    auto set = c->getDescriptorsByUid("hw0", kvOptions::ownerHardware);
    d->setKey("log.en").setValueType(kvOptions::dvtBool);
    EXPECT_EQ(set->size(), 2u); // the tree's own: type and device uid
    d->commit(c, d);
    EXPECT_EQ(set->size(), 3u);
    EXPECT_EQ(set->findByShortKey("log.en"), d);
    c->removeDescriptor(d);
    EXPECT_EQ(set->size(), 2u);
}

TEST_F(configurationTest, ApplyToDescriptorsVisitsLiveOwnersInOrder) {
    auto c = makeConfiguration();
    ownerKeeper k0, k1, k2;
    c->buildConfigurationSession(sessionSources("msess0", k0));
    c->buildConfigurationSession(sessionSources("msess1", k1));
    // A second "decoder" descriptor in the first tree, as a decoder would add.
    int marker = 0;
    auto extra = c->makeDescriptor("msess0", kvOptions::ownerMeteoSession);
    extra->setKey("decoder").setUserData(&marker);
    extra->commit(c, extra);

    std::vector<std::string> seen;
    c->applyToDescriptors(kvOptions::ownerMeteoSession, "decoder",
                          [&](const auto&, const std::string& uid, int kind) {
                              EXPECT_EQ(kind, kvOptions::ownerMeteoSession);
                              seen.push_back(uid);
                              return false; // ends only this set's pass
                          });
    EXPECT_EQ(seen, (std::vector<std::string>{"msess0", "msess1"}));

    c->removeOwnerDescriptors(kvOptions::ownerMeteoSession, &marker);
    seen.clear();
    c->applyToDescriptors(kvOptions::ownerMeteoSession, "decoder",
                          [&](const auto&, const std::string& uid, int) {
                              seen.push_back(uid);
                              return true;
                          });
    EXPECT_EQ(seen, (std::vector<std::string>{"msess0", "msess1"}));

    auto all = c->getAllDescriptors();
    EXPECT_EQ(all->size(), 30u + 56u + 56u);
}

TEST_F(configurationTest, TableHandlerHookIsCalledOnlyOnceInstalled) {
    auto c = makeConfiguration();
    auto set = c->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    EXPECT_FALSE(c->registerTableHandler(set));
    std::shared_ptr<kvOptions::kvOptDescriptors> got;
    c->setTableHandlerHook([&](std::weak_ptr<kvOptions::kvOptDescriptors> s) { got = s.lock(); });
    EXPECT_TRUE(c->registerTableHandler(set));
    EXPECT_EQ(got, set);
}

// GUI layout flags.

TEST_F(configurationTest, GuiFlagsDefaultsWithoutOptions) {
    kvApp::appGuiFlags flags(app.get());
    EXPECT_FALSE(flags.addFlyPage());
    EXPECT_EQ(flags.timePanel(), 0);
    EXPECT_TRUE(flags.showMProfile());
    EXPECT_TRUE(flags.showWind());
    EXPECT_FALSE(flags.showTranscvr());
    EXPECT_TRUE(flags.addTlgPage());
    EXPECT_TRUE(flags.addBSStatPage());
    EXPECT_TRUE(flags.addPauseSearchBox());
}

TEST_F(configurationTest, GuiFlagsReadEachCallAnew) {
    kvApp::appGuiFlags flags(app.get());
    auto& h = *app->holder;
    h.setBool("app.gui.addFlyPage", true, false);
    h.setBool("app.gui.showWindTab", false, false);
    EXPECT_TRUE(flags.addFlyPage());
    EXPECT_FALSE(flags.showWind());
    h.setBool("app.gui.addFlyPage", false, false);
    EXPECT_FALSE(flags.addFlyPage());

    struct caseRow {
        int64_t stored;
        int32_t expected;
    };
    for (const caseRow& row : {caseRow{0, 0}, caseRow{1, 1}, caseRow{3, 3}, caseRow{4, 0}, caseRow{-1, 0},
                               caseRow{int64_t(1) << 32 | 2, 0}}) {
        h.setLLong("app.gui.timepanel", row.stored);
        EXPECT_EQ(flags.timePanel(), row.expected) << row.stored;
    }
}

TEST_F(configurationTest, GuiFlagsMatchTheTreeDefaults) {
    makeConfiguration();
    kvApp::appGuiFlags flags(app.get());
    app->holder->setBool("app.gui.addPauseSearchBox", false, false);
    makeConfiguration(); // stored values are kept
    EXPECT_FALSE(flags.addPauseSearchBox());
    EXPECT_TRUE(flags.addTlgPage());
}

} // namespace
