#include "utilities/textMacros.h"

#include "utilities/buildInfo.h"
#include "utilities/numericUtils.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using kvApp::formatContext_t;
using kvApp::formatStrings;
using kvApp::textFormatter;

namespace {

std::string versionText() {
    return std::to_string(kvUtils::softwareVersionMajor()) + "." +
           std::to_string(kvUtils::softwareVersionMinor()) + "." +
           std::to_string(kvUtils::softwareVersionBuild());
}

struct expandCase {
    const char* name;
    std::string text;
    std::string expected;
    std::string errors;
};

// Without an application: nothing is translated, no sessions or hardware.
class TextMacros : public ::testing::Test {
protected:
    std::string expand(const std::string& text, formatContext_t& context) {
        return registry.expand(text, context.openChar, context.closeChar, context);
    }
    formatStrings registry{nullptr};
};

} // namespace

TEST_F(TextMacros, TemplateToOutput) {
    const expandCase cases[] = {
        {"plain text", "no macros", "no macros", ""},
        {"empty template", "", "", ""},
        {"doubled opener", "100%%", "100%", ""},
        {"escaped macro", "%%Software.Name%%", "%Software.Name%", ""},
        {"three openers", "%%%", "%%", ""},
        {"lone opener at the end", "abc%", "abc%", ""},
        {"no closing character", "%abc", "%abc", ""},
        {"unclosed macro after text", "x%Software.Name", "x%Software.Name", ""},
        {"software name", "%Software.Name%", "Kestrovin", ""},
        {"software version", "v%Software.Version%.", "v" + versionText() + ".", ""},
        {"software platform", "%Software.Platform%", kvUtils::platformText(), ""},
        {"unknown key", "a%Software.Nam%b", "ab", "Wrong parameter"},
        {"group without key", "%Software%", "", "Wrong parameter"},
        {"two errors joined", "%Software.Nam%%now.day%", "", "Wrong parameter\r\nWrong parameter"},
        {"unregistered group", "[%unknown.key%]", "[]", ""},
        {"unregistered group without key", "%unknown%", "", ""},
        {"empty group name", "%.Name%", "", "Format identification error"},
        {"key is case-sensitive", "%Software.name%", "", "Wrong parameter"},
        {"group is case-sensitive", "%software.Name%", "", ""},
        {"fmt without application", "%fmt.ext%", "", ""},
        {"fmt other key", "%fmt.name%", "", ""},
        {"hardware missing", "%hw.index%", "", "Empty hardware"},
        {"fly-out time without telemetry",
         "%ftime.yyyy%-%ftime.mm%-%ftime.dd% %ftime.hr%:%ftime.min%:%ftime.sec%", "1970-01-01 00:00:00", ""},
        {"meteo time without telemetry", "%mtime.yy%", "70", ""},
        {"time key unknown", "%ftime.day%", "", "Wrong parameter"},
    };
    for (const auto& c : cases) {
        formatContext_t context;
        EXPECT_EQ(expand(c.text, context), c.expected) << c.name;
        EXPECT_EQ(context.errorText, c.errors) << c.name;
    }
}

TEST_F(TextMacros, NowGivesTodaysLocalDate) {
    formatContext_t context;
    const std::string before = kvUtils::timeFormat("%Y%m%d", kvUtils::timeNow());
    const std::string text = expand("%Software.Name%_%now.yyyy%%now.mm%%now.dd%", context);
    const std::string after = kvUtils::timeFormat("%Y%m%d", kvUtils::timeNow());
    ASSERT_EQ(before.size(), 8u);
    EXPECT_TRUE(text == "Kestrovin_" + before || text == "Kestrovin_" + after) << text;
    EXPECT_TRUE(context.errorText.empty());
}

TEST_F(TextMacros, OtherOpenAndCloseCharacters) {
    formatContext_t context;
    context.openChar = '{';
    context.closeChar = '}';
    EXPECT_EQ(expand("{Software.Name} 100% {} {x", context), "Kestrovin 100% { {x");
    EXPECT_TRUE(context.errorText.empty());
}

TEST_F(TextMacros, BuiltInGroupsAndKeys) {
    struct groupRow {
        const char* name;
        const char* title;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> timeKeys = {".dd", ".mm", ".yy", ".yyyy", ".hr", ".min", ".sec"};
    const groupRow rows[] = {
        {"Software", "Software info", {".Name", ".Version", ".Platform"}},
        {"hw", "Hardware info", {".index"}},
        {"ftime", "Fly-out time", timeKeys},
        {"mtime", "Meteorogical fly-out time", timeKeys},
        {"now", "Current time", timeKeys},
        {"fmt", "File format info", {".ext"}},
    };
    ASSERT_EQ(registry.groupsCount(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto g = registry.getGroup(i);
        EXPECT_EQ(g.name, rows[i].name);
        EXPECT_EQ(g.title, dt::trString(rows[i].title, "kvApp::formatStrings"));
        EXPECT_TRUE(g.handler);
        std::vector<std::string> keys;
        for (const auto& k : g.keys) {
            keys.push_back(k.key);
            EXPECT_EQ(k.title.context, "kvApp::formatStrings");
        }
        EXPECT_EQ(keys, rows[i].keys) << rows[i].name;
    }
    EXPECT_EQ(registry.getGroup(1).keys[0].title.text, "Hardware set index");
    EXPECT_EQ(registry.getGroup(4).keys[3].title.text, "Year number (4 digits)");
}

TEST_F(TextMacros, RegistrationIsOpenAndIgnoresDuplicates) {
    formatContext_t context;
    registry.addGroup(
        "st",
        [](const std::string& group, const std::string& key, formatContext_t&) {
            return dt::trString(group + ":" + key);
        },
        "Station");
    registry.addGroup(
        "st", [](const std::string&, const std::string&, formatContext_t&) { return dt::trString("second"); },
        "Other");
    registry.addKey("st", ".id", "Station id");
    registry.addKey("st", ".id", "Again");
    registry.addKey("nosuch", ".id", "Ignored");
    registry.addKeyToGroups({"st", "nosuch", "fmt"}, ".name", "Name");

    ASSERT_EQ(registry.groupsCount(), 7u);
    const auto st = registry.getGroup(6);
    EXPECT_EQ(st.title.text, "Station");
    ASSERT_EQ(st.keys.size(), 2u);
    EXPECT_EQ(st.keys[0].title.text, "Station id");
    EXPECT_EQ(st.keys[1].key, ".name");
    EXPECT_EQ(registry.getGroup(5).keys.size(), 2u);
    // The key is everything after the first dot.
    EXPECT_EQ(expand("%st.a.b%|%st%", context), "st:a.b|st:");

    const auto none = registry.getGroup(registry.groupsCount());
    EXPECT_TRUE(none.name.empty());
    EXPECT_FALSE(none.handler);
    EXPECT_TRUE(none.title.isEmpty());
    EXPECT_TRUE(none.keys.empty());

    registry.removeGroup("st");
    EXPECT_EQ(registry.groupsCount(), 6u);
    EXPECT_EQ(expand("%st.id%", context), "");
    EXPECT_TRUE(context.errorText.empty());
}

// A handler that throws must not leave the registry locked.
TEST_F(TextMacros, ThrowingHandlerReleasesTheLock) {
    registry.addGroup(
        "boom",
        [](const std::string&, const std::string&, formatContext_t&) -> dt::trString {
            throw std::runtime_error("handler failed");
        },
        "Throws");
    formatContext_t context;
    EXPECT_THROW(expand("%boom.x%", context), std::runtime_error);
    registry.removeGroup("boom");
    EXPECT_EQ(registry.groupsCount(), 6u);
}

// ---------------------------------------------------------------------------
// With an application: sessions, hardware sets, telemetry data, formats and
// translation, through the interfaces they implement.

namespace {

struct fakeApp;
struct fakeHardware : kvApp::textMacroHardware {
    kvApp::textMacroApp* getApp() const override;
    int32_t getIndex() const override { return index; }
    fakeApp* app = nullptr;
    int32_t index = 0;
};
struct fakeData : kvApp::textMacroData {
    explicit fakeData(double flyBegin = 0, double meteoFlyBegin = 0)
        : flyBegin(flyBegin), meteoFlyBegin(meteoFlyBegin) {}
    double flyBeginTime() const override { return flyBegin; }
    double meteoFlyBeginTime() const override { return meteoFlyBegin; }
    double flyBegin;
    double meteoFlyBegin;
};
struct fakeSession : kvApp::textMacroSession {
    kvApp::textMacroApp* getApp() const override;
    std::shared_ptr<kvApp::textMacroHardware> getMacroHardware() const override { return hardware; }
    std::shared_ptr<kvApp::textMacroData> getMacroData() const override { return data; }
    fakeApp* app = nullptr;
    std::shared_ptr<fakeHardware> hardware;
    std::shared_ptr<fakeData> data = std::make_shared<fakeData>();
};
struct fakeApp : kvApp::textMacroApp {
    formatStrings* getTextMacros() const override { return registry; }
    // Marks what went through the translation.
    std::string translate(const dt::trString& text) const override {
        return text.context == "kvApp::formatStrings" ? "<" + text.text + ">" : text.text;
    }
    std::string formatExtension(const std::string& formatId) const override {
        return formatId == "zoro" ? ".zoro" : "." + formatId + "x";
    }
    size_t sessionsCount() const override { return sessions.size(); }
    kvApp::textMacroSession* getMacroSession(size_t index) const override { return sessions.at(index); }

    formatStrings* registry = nullptr;
    std::vector<fakeSession*> sessions;
};

kvApp::textMacroApp* fakeHardware::getApp() const {
    return app;
}
kvApp::textMacroApp* fakeSession::getApp() const {
    return app;
}

class TextMacrosInApp : public ::testing::Test {
protected:
    void SetUp() override {
        app.registry = &registry;
        hw0->app = &app;
        hw1->app = &app;
        hw1->index = 1;
        s0.app = s1.app = s2.app = &app;
        s1.hardware = hw1;
        s2.hardware = hw1;
        app.sessions = {&s0, &s1, &s2};
        // 2024-03-05 07:08:09 and its meteorological hour.
        s1.data->flyBegin = kvUtils::dateToTime(2024, 3, 5) + 7 * 3600 + 8 * 60 + 9;
        s1.data->meteoFlyBegin = kvUtils::dateToTime(2024, 3, 5) + 7 * 3600;
    }
    fakeApp app;
    formatStrings registry{&app};
    std::shared_ptr<fakeHardware> hw0 = std::make_shared<fakeHardware>();
    std::shared_ptr<fakeHardware> hw1 = std::make_shared<fakeHardware>();
    fakeSession s0, s1, s2;
};

} // namespace

TEST_F(TextMacrosInApp, FormatterNeedsAnApplication) {
    formatContext_t context;
    textFormatter formatter(context);
    EXPECT_EQ(formatter.format("%Software.Name%_%.x%"), "%Software.Name%_%.x%");
    EXPECT_EQ(formatter.errorText(), "");

    context.setApp(&app);
    EXPECT_EQ(formatter.format("%Software.Name%_%.x%"), "Kestrovin_");
    // Error messages are translated through the application.
    EXPECT_EQ(formatter.errorText(), "<Format identification error>");
    EXPECT_EQ(formatter.openChar(), '%');
    EXPECT_EQ(formatter.closeChar(), '%');

    fakeApp withoutRegistry;
    context.setApp(&withoutRegistry);
    EXPECT_EQ(formatter.format("%Software.Name%"), "%Software.Name%");
}

TEST_F(TextMacrosInApp, FlyTimesFromTheSessionsTelemetry) {
    formatContext_t context;
    context.setSession(&s1);
    textFormatter formatter(context);
    EXPECT_EQ(formatter.format("%ftime.yyyy%.%ftime.mm%.%ftime.dd%_%ftime.hr%-%ftime.min%-%ftime.sec%"),
              "2024.03.05_07-08-09");
    EXPECT_EQ(formatter.format("%mtime.yy%%mtime.mm%%mtime.dd%%mtime.hr%%mtime.min%"), "2403050700");
    EXPECT_EQ(formatter.errorText(), "");

    // Not set yet: dashes, and no error even for a key the group lacks.
    s1.data->flyBegin = -1;
    s1.data->meteoFlyBegin = -1;
    EXPECT_EQ(formatter.format("%ftime.yyyy%|%ftime.hr%|%mtime.yyyy%|%mtime.sec%|%ftime.day%"),
              "----|--|----|--|--");
    EXPECT_EQ(formatter.errorText(), "");
}

TEST_F(TextMacrosInApp, FormatExtension) {
    formatContext_t context;
    context.setApp(&app);
    textFormatter formatter(context);
    EXPECT_EQ(formatter.format("a%fmt.ext%"), "a.zoro");
    context.formatId = "temp";
    EXPECT_EQ(formatter.format("a%fmt.ext%|%fmt.name%|%fmt%"), "a.tempx||");
    EXPECT_EQ(formatter.errorText(), "");
}

TEST_F(TextMacrosInApp, HardwareIndexAndContextLinks) {
    // A session with a linked hardware set brings it, its data and the application.
    formatContext_t fromSession;
    fromSession.setSession(&s1);
    EXPECT_EQ(fromSession.getApp(), &app);
    EXPECT_EQ(fromSession.getHardware(), hw1.get());
    EXPECT_EQ(fromSession.telemetryData, s1.data.get());
    EXPECT_EQ(textFormatter(fromSession).format("hw%hw.index%"), "hw1");

    // A session without one: the hardware macro fails.
    formatContext_t noHardware;
    noHardware.setSession(&s0);
    EXPECT_EQ(textFormatter(noHardware).format("%hw.index%%hw.x%"), "");
    EXPECT_EQ(noHardware.errorText, "<Empty hardware>\r\n<Empty hardware>");

    formatContext_t wrongKey;
    wrongKey.setHardware(hw1.get());
    EXPECT_EQ(textFormatter(wrongKey).format("%hw.idx%"), "");
    EXPECT_EQ(wrongKey.errorText, "<Wrong parameter>");

    // A hardware set picks the first session linked to it.
    formatContext_t fromHardware;
    fromHardware.setHardware(hw1.get());
    EXPECT_EQ(fromHardware.session, &s1);
    EXPECT_EQ(fromHardware.application, &app);
    formatContext_t unlinked;
    unlinked.setHardware(hw0.get());
    EXPECT_EQ(unlinked.session, nullptr);
    unlinked.setHardware(nullptr);
    EXPECT_EQ(unlinked.hardware, hw0.get());

    // getApp and getHardware fall back on the session.
    formatContext_t bare;
    bare.session = &s2;
    EXPECT_EQ(bare.getApp(), &app);
    EXPECT_EQ(bare.getHardware(), hw1.get());
}

TEST_F(TextMacrosInApp, SessionDataSetters) {
    fakeData other(100, 200);
    formatContext_t context;
    context.setSessionData(&s1, &other);
    EXPECT_EQ(context.telemetryData, &other);
    EXPECT_EQ(context.hardware, hw1.get());
    EXPECT_EQ(context.application, &app);
    EXPECT_EQ(textFormatter(context).format("%ftime.sec%"), "40");

    auto kept = std::make_shared<fakeData>(-5, -5);
    formatContext_t shared;
    shared.hardware = hw0.get();
    shared.setSessionSharedData(&s1, kept);
    EXPECT_EQ(shared.hardware, hw0.get()); // left as it was
    EXPECT_EQ(shared.application, &app);
    EXPECT_EQ(shared.telemetryData, kept.get());
    EXPECT_EQ(kept.use_count(), 2);
    EXPECT_EQ(textFormatter(shared).format("%ftime.yyyy%"), "----");

    formatContext_t unchanged;
    unchanged.setSession(nullptr);
    EXPECT_EQ(unchanged.session, nullptr);
    EXPECT_EQ(unchanged.application, nullptr);
}
