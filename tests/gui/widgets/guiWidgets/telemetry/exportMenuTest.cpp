// The export menu and the export itself with formats of the tests: which
// formats and configurations are offered, the file name rules, the error
// message, and which data an export writes.
#include "gui/widgets/guiWidgets/telemetry/qTelemetryToolBar.h"

#include "formats/formatConfigurations.h"
#include "gui/guiUtils/designConfig.h"
#include "options/kvOptionsHolder.h"
#include "support/defaultConfigurationNames.h"
#include "telemetryViewsTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QtTest/QTest>

#include <filesystem>
#include <string>

using telemetryViewsTest::answerBox;
using telemetryViewsTest::cancelDialog;
using telemetryViewsTest::chooseFile;
using telemetryViewsTest::feed;
using telemetryViewsTest::modalWatcher;
using telemetryViewsTest::readFile;

namespace {

class ExportMenu : public telemetryViewsTest::sessionViewsTest {
protected:
    void SetUp() override {
        sessionViewsTest::SetUp();
        ASSERT_TRUE(startSession(true));
        const auto host = hosts.formats();
        ASSERT_NE(host, nullptr);
        auto& registry = host->registry();
        using telemetryViewsTest::registerTestFormat;
        registerTestFormat(registry, "tft", "Test text format", 1);
        registerTestFormat(registry, "tfb", "Test binary format", 0);
        registerTestFormat(registry, "tfn", "Test format without exports", 1);
        registerTestFormat(registry, "tfs", "Test format that cannot save", 1, false);
        registerTestFormat(registry, "tfm", "Test monthly format", 1, true, true);
        registerTestFormat(registry, "tff", "Test failing format", 2, true, false, true);
        for (const char* id : {"tft", "tfs", "tfm", "tff"})
            exportable(id, "default");
        // Three configurations of the binary format.
        const auto& configurations = host->configurations();
        exportable("tfb", "default");
        for (const char* name : {"Second", "Third"}) {
            const int32_t index = configurations->addConfiguration("tfb");
            const std::string id = configurations->getId("tfb", index);
            app_->getOptions()->setString("fmtc.tfb." + id + ".name", name, false);
            exportable("tfb", id);
        }
        secondId = configurations->getId("tfb", 1);
        feed(*session, 0, 10);
    }
    void exportable(const std::string& format, const std::string& config) {
        app_->getOptions()->setBool("fmtc." + format + "." + config + ".exportable", true, false);
    }
    // The menu's entry with that text, in the menu or in a submenu of it.
    static QAction* entry(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    // Triggers the entry, the watcher answering its dialogs.
    void choose(QAction* action) {
        ASSERT_NE(action, nullptr);
        action->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(watcher.allHandled()) << "a dialog the test waited for did not open";
    }
    static QImage iconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
    std::filesystem::path path(const std::string& name) const { return std::filesystem::current_path() / name; }

    QWidget parent;
    QMenu menu;
    modalWatcher watcher;
    std::string secondId;
};

} // namespace

TEST_F(ExportMenu, OffersEveryExportableConfigurationOfTheFormatsThatSave) {
    QTelemetryToolBar::buildExportMenu(hosts, session, {}, &menu, &parent);
    const QImage textIcon = iconImage(QIcon(DesignConfig::instance().menuIconPath(QTelemetryToolBar::iconTextExport)));
    const QImage binaryIcon =
        iconImage(QIcon(DesignConfig::instance().menuIconPath(QTelemetryToolBar::iconBinaryExport)));
    ASSERT_NE(textIcon, binaryIcon);

    QAction* single = entry(menu, "Test text format");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->menu(), nullptr) << "one configuration: a plain entry";
    EXPECT_EQ(iconImage(single->icon()), textIcon);

    QAction* several = entry(menu, "Test binary format");
    ASSERT_NE(several, nullptr);
    ASSERT_NE(several->menu(), nullptr) << "three configurations: a submenu";
    EXPECT_EQ(iconImage(several->icon()), binaryIcon);
    QStringList names;
    for (QAction* action : several->menu()->actions()) {
        names << action->text();
        EXPECT_EQ(iconImage(action->icon()), binaryIcon);
    }
    EXPECT_EQ(names, (QStringList{"default", "Second", "Third"}));

    EXPECT_EQ(entry(menu, "Test format without exports"), nullptr);
    EXPECT_EQ(entry(menu, "Test format that cannot save"), nullptr);
    QAction* neither = entry(menu, "Test failing format");
    ASSERT_NE(neither, nullptr);
    EXPECT_TRUE(neither->icon().isNull()) << "neither text nor binary: no icon";

    // Without a live session the menu stays as it was.
    const int entries = menu.actions().size();
    QTelemetryToolBar::buildExportMenu(hosts, {}, {}, &menu, &parent);
    EXPECT_EQ(menu.actions().size(), entries);
}

// The default configuration without a name of its own is called by the
// program's word in the interface's language; a name the operator gave is
// shown as written, even that word.
TEST_F(ExportMenu, NamesTheDefaultConfigurationInTheInterfacesLanguage) {
    const std::string nameKey = "fmtc.tfb.default.name";
    kvTest::forEachDefaultConfigurationName([&](const kvTest::defaultNameCase_t& c) {
        kvTest::storeName(*app_->getOptions(), nameKey, c.stored);
        QMenu shown;
        QTelemetryToolBar::buildExportMenu(hosts, session, {}, &shown, &parent);
        QAction* several = entry(shown, "Test binary format");
        ASSERT_NE(several, nullptr);
        ASSERT_NE(several->menu(), nullptr);
        QStringList names;
        for (QAction* action : several->menu()->actions())
            names << action->text();
        EXPECT_EQ(names, (QStringList{c.shown, "Second", "Third"}));
    });
}

TEST_F(ExportMenu, WritesTheSessionsDataUnderTheNameWithItsExtension) {
    QTelemetryToolBar::buildExportMenu(hosts, session, {}, &menu, &parent);

    QString filters;
    watcher.expect(chooseFile(path("out"), &filters));
    choose(entry(menu, "Test text format"));
    EXPECT_EQ(filters, "Test text format (*.tft)");
    const std::string first = readFile(path("out.tft"));
    EXPECT_EQ(first, "records=10 mode=1 config=default");

    // "out" again names out.tft, which exists: "No" keeps its bytes, "Yes" replaces them.
    feed(*session, 10, 5);
    QString question;
    watcher.expect(chooseFile(path("out")));
    watcher.expect(answerBox(&question, "No"));
    choose(entry(menu, "Test text format"));
    EXPECT_TRUE(question.contains("out.tft")) << question.toStdString();
    EXPECT_EQ(readFile(path("out.tft")), first);
    watcher.expect(chooseFile(path("out")));
    watcher.expect(answerBox(nullptr, "Yes"));
    choose(entry(menu, "Test text format"));
    EXPECT_EQ(readFile(path("out.tft")), "records=15 mode=1 config=default");

    // A submenu entry writes with its own configuration; a cancelled dialog writes nothing.
    watcher.expect(chooseFile(path("second.tfb")));
    choose(entry(*entry(menu, "Test binary format")->menu(), "Second"));
    EXPECT_EQ(readFile(path("second.tfb")), "records=15 mode=1 config=" + secondId);
    watcher.expect(cancelDialog());
    choose(entry(menu, "Test text format"));
    EXPECT_FALSE(std::filesystem::exists(path(".tft")));
}

TEST_F(ExportMenu, AFormatThatCannotWriteTellsWhy) {
    QTelemetryToolBar::buildExportMenu(hosts, session, {}, &menu, &parent);
    QString error;
    watcher.expect(chooseFile(path("broken")));
    watcher.expect(answerBox(&error));
    choose(entry(menu, "Test failing format"));
    EXPECT_EQ(error, "Error while saving file: \r\nthe disk says no");
    EXPECT_FALSE(std::filesystem::exists(path("broken.tff")));
}

TEST_F(ExportMenu, AnEntryBuiltWithOtherDataWritesThatData) {
    // An archived flight of 3 records, as the archive view has it loaded.
    auto archived = std::make_shared<meteoSession::telemetryDataClass>(true, true);
    for (int i = 0; i < 3; ++i) {
        auto record = telemetryViewsTest::decodedRecord(i);
        archived->appendRecord(record, meteoSession::noLockHeld);
    }
    QTelemetryToolBar::buildExportMenu(hosts, session, archived, &menu, &parent);

    watcher.expect(chooseFile(path("entry")));
    choose(entry(menu, "Test text format"));
    EXPECT_EQ(readFile(path("entry.tft")), "records=3 mode=0 config=default");

    // The monthly format's writing runs in the archiver's task, over the same data.
    app_->run();
    watcher.expect(chooseFile(path("month")));
    choose(entry(menu, "Test monthly format"));
    ASSERT_TRUE(kvTest::waitUntil([&] { return !readFile(path("month.tfm")).empty(); }, 60));
    EXPECT_EQ(readFile(path("month.tfm")).substr(0, 10), "records=3 ");

    // Once the entry's data is gone (the archiver's run let it go too) the session's own is written.
    const std::weak_ptr<meteoSession::telemetryDataClass> watch = archived;
    archived.reset();
    ASSERT_TRUE(kvTest::waitUntil([&] { return watch.expired(); }, 60));
    watcher.expect(chooseFile(path("gone")));
    choose(entry(menu, "Test text format"));
    EXPECT_EQ(readFile(path("gone.tft")), "records=10 mode=1 config=default");
}

TEST_F(ExportMenu, TheToolBarsExportButtonFillsItsMenuAfresh) {
    QTelemetryToolBar bar(nullptr, session, hosts);
    QToolButton* button = bar.exportButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(bar.exportMenu(), nullptr) << "made on the first click";
    for (int click = 0; click < 2; ++click) {
        button->click();
        QMenu* popup = bar.exportMenu();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->isVisible());
        int entries = 0;
        for (QAction* action : popup->actions())
            entries += action->text() == "Test text format";
        EXPECT_EQ(entries, 1) << "click " << click;
        popup->hide();
    }
}
