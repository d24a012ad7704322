// The formats registry: its order, lookups by id and by file name, and the
// formats registered while the program runs.
#include "appCore/kvAppConfiguration.h"
#include "formats/formatConfigurations.h"
#include "formats/formatsFactory.h"
#include "formats/formatsTestSupport.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using formats::fmtBasicInfo_t;
using formats::formatBase;

namespace {

class registeredFormat : public formatBase {
public:
    explicit registeredFormat(const fmtBasicInfo_t* info, std::atomic<int>* sessionsAsked)
        : info_(info), sessionsAsked_(sessionsAsked) {}
    const fmtBasicInfo_t& getBasicInfo() const override { return *info_; }
    void registerDefaultConfigs(const kvApp::sessionOptionsTarget&) override {
        ++*sessionsAsked_;
    }

private:
    const fmtBasicInfo_t* info_;
    std::atomic<int>* sessionsAsked_;
};

std::shared_ptr<fmtBasicInfo_t> makeInfo(const std::string& id, const std::string& extension, bool canLoad,
                                         std::atomic<int>* sessionsAsked) {
    auto info = std::make_shared<fmtBasicInfo_t>();
    info->id = id;
    info->name = "Scripted " + id;
    info->className = "scripted::" + id;
    info->extension = extension;
    info->canLoad = canLoad;
    const fmtBasicInfo_t* raw = info.get();
    info->factory = [raw, sessionsAsked] { return std::make_unique<registeredFormat>(raw, sessionsAsked); };
    return info;
}

class formatsRegistry : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        makeApp();
    }
    std::string idForFile(const std::string& path, bool loadableOnly) {
        auto format = registry().makeFormatForFile(path, loadableOnly);
        return format ? format->getBasicInfo().id : "<none>";
    }
    bool hasTable(const std::string& formatId) {
        return app_->getConfiguration()->findDescriptor(0, 0, "fmtc." + formatId + ".table") != nullptr;
    }
    std::atomic<int> sessionsAsked{0};
};

} // namespace

TEST_F(formatsRegistry, BuiltInsInRegistryOrder) {
    auto& formats = registry();
    const struct {
        const char* id;
        const char* name;
        const char* className;
        const char* extension;
        bool canSave, canLoad;
        int32_t textFormat;
        bool descriptions;
    } expected[] = {
        {"zoro", "Meteo Sounding Data File", "formats::crossMeteoDataFile", "zoro", true, true, 0, false},
        {"tae3", "TAE-03", "formats::tae3FileFormat", "TAE3", true, false, 1, true},
        {"tae16", "TAE-16", "formats::tae16FileFormat", "TAE16", true, false, 1, true},
        {"fm-35", "FM-35", "formats::fm35FileFormat", "FM35", true, false, 1, true},
        {"layer", "Layer", "formats::layerFileFormat", "LAYERS", true, false, 1, true},
        {"glayer", "Ground layer", "formats::gLayerFileFormat", "GROUND", true, false, 1, true},
        {"bufr", "BUFR file", "formats::bufrFileFormat", "bufr", true, false, 0, false},
        {"storm", "Storm", "formats::stormFileFormat", "STORM", true, false, 1, false},
        {"met-ac", "Meteo-actual", "formats::meteoActual", "mact", true, false, 1, true},
        {"met-11", "Meteo-average", "formats::meteoAverage", "m11", true, false, 1, true},
        {"met-44", "Meteo-44", "formats::meteo44", "m44", true, false, 1, true},
        {"met-sn", "Meteo-sound", "formats::meteoSound", "msnd", true, false, 1, true},
        {"raw.txt", "Raw in txt", "formats::rawText", "txt", true, false, 1, false},
        {"cliTmp", "Climat-temp", "formats::climatTemp", "climat", true, false, 1, false},
        {"isoJrn", "Isobars journal", "formats::isoJournal", "xlsx", true, false, 0, false},
        {"zmdf", "Z-Meteo Data File Legacy", "formats::zmdfLegacyFormat", "zmdf", false, true, 0, false},
        {"eol.info", "EOL info file format", "formats::eolInfoFormat", "info", true, false, 1, false},
        {"eol.tu", "EOL tu file format", "formats::eolTuFormat", "tu", true, false, 1, false},
        {"eol.crd", "EOL crd file format", "formats::eolCrdFormat", "crd", true, false, 1, false},
    };
    ASSERT_EQ(formats.count(), std::size(expected));
    EXPECT_EQ(formats.registeredCount(), 0u);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const fmtBasicInfo_t info = formats.getInfoByIndex(i);
        EXPECT_EQ(info.id, expected[i].id);
        EXPECT_EQ(info.name, expected[i].name);
        EXPECT_EQ(info.className, expected[i].className);
        EXPECT_EQ(info.extension, expected[i].extension);
        EXPECT_EQ(info.canSave, expected[i].canSave);
        EXPECT_EQ(info.canLoad, expected[i].canLoad);
        EXPECT_EQ(info.textFormat, expected[i].textFormat);
        EXPECT_FALSE(info.exportViaArchiver);
        EXPECT_EQ(info.descriptionsSupported, expected[i].descriptions);
        auto made = formats.makeFormat(info.id);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getBasicInfo().id, info.id);
        // The application tree has a configuration table for each, with "default" as its first row.
        ASSERT_TRUE(hasTable(info.id)) << info.id;
        auto table = app_->getConfiguration()->findDescriptor(0, 0, "fmtc." + info.id + ".table")->tableHandler();
        ASSERT_TRUE(dynamic_cast<formats::formatConfigurationsOptionsTableCtl*>(table.get()));
        EXPECT_EQ(table->getRowsCount(), 1);
        EXPECT_EQ(table->getCellText(1, 0).text, "default");
    }
    EXPECT_TRUE(formats.getInfoByIndex(std::size(expected)).id.empty());
    EXPECT_TRUE(formats.getInfoById("met-45").id.empty());
    EXPECT_FALSE(formats.makeFormat("met-45"));
    EXPECT_FALSE(formats.makeFormat("ZORO")); // ids compare byte for byte
    EXPECT_EQ(app_->formatExtension("raw.txt"), "txt");
    EXPECT_EQ(app_->formatExtension("unknown"), "");
}

TEST_F(formatsRegistry, FormatForFile) {
    const struct {
        const char* path;
        bool loadableOnly;
        const char* id;
    } cases[] = {
        {"archive/2024/10.05.2024.ZoRo", true, "zoro"},
        {"archive/flight.ZORO", false, "zoro"},
        {"x.zoro", true, "zoro"},
        {"report.txt", false, "raw.txt"},
        {"report.TXT", false, "raw.txt"},
        {"report.txt", true, "<none>"}, // the dump cannot load, no registered format can either
        {"old.zoro/flight", true, "<none>"},
        {"old.zoro\\flight", true, "<none>"},
        {"flight.zoro.bak", true, "<none>"},
        {"flight", true, "<none>"},
        {"", false, "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idForFile(c.path, c.loadableOnly), c.id) << c.path << (c.loadableOnly ? " loadable" : "");

    // A registered format that can load takes what the built-ins pass over.
    ASSERT_TRUE(registry().registerFormat(makeInfo("lua.csv", "txt", true, &sessionsAsked)));
    EXPECT_EQ(idForFile("report.txt", true), "lua.csv");
    EXPECT_EQ(idForFile("report.txt", false), "raw.txt");
}

TEST_F(formatsRegistry, RegisteredFormats) {
    auto& formats = registry();
    const size_t builtIns = formats.count();
    EXPECT_FALSE(formats.registerFormat(makeInfo("", "x", false, &sessionsAsked)));
    EXPECT_FALSE(formats.registerFormat(makeInfo("zoro", "x", false, &sessionsAsked)));
    EXPECT_EQ(formats.count(), builtIns);

    auto first = makeInfo("lua.one", "one", false, &sessionsAsked);
    EXPECT_TRUE(formats.registerFormat(first));
    EXPECT_FALSE(formats.registerFormat(makeInfo("lua.one", "one", false, &sessionsAsked)));
    auto second = makeInfo("lua.two", "two", true, &sessionsAsked);
    EXPECT_TRUE(formats.registerFormat(second));
    EXPECT_EQ(formats.count(), builtIns + 2);
    EXPECT_EQ(formats.registeredCount(), 2u);
    EXPECT_EQ(formats.getInfoByIndex(builtIns).id, "lua.one");
    EXPECT_EQ(formats.getInfoByIndex(builtIns + 1).id, "lua.two");
    EXPECT_EQ(formats.getInfoById("lua.two").extension, "two");
    EXPECT_TRUE(formats.getInfoByIndex(builtIns + 1).factory);
    ASSERT_TRUE(formats.makeFormat("lua.one"));
    EXPECT_TRUE(hasTable("lua.one"));
    EXPECT_TRUE(hasTable("lua.two"));

    // The sessions' options are declared by the built-ins only.
    formats.registerDefaultConfigs({});
    EXPECT_EQ(sessionsAsked.load(), 0);

    // Unregistering takes that format's table away and keeps the other's.
    EXPECT_TRUE(formats.unregisterFormat(first.get()));
    EXPECT_FALSE(formats.unregisterFormat(first.get()));
    EXPECT_FALSE(hasTable("lua.one"));
    EXPECT_TRUE(hasTable("lua.two"));
    EXPECT_TRUE(hasTable("zoro"));
    EXPECT_EQ(formats.count(), builtIns + 1);
    EXPECT_EQ(formats.getInfoByIndex(builtIns).id, "lua.two");
    EXPECT_FALSE(formats.makeFormat("lua.one"));
}
