// The Options pane of the real main window: built on first selection with
// every configuration set, the search (short texts, choice captions, one hit
// per option, secrets never found by value), the jump to a hit, the save on
// leaving the pane and its failure message, the sizes saved at the close.
#include "mainWindowTestSupport.h"

#include "appCore/kvAppConfiguration.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "formats/fmtIOContext.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/config/optionHooks.h"
#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"
#include "gui/widgets/config/qOptionsTable.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QSplitter>
#include <QTest>
#include <QTreeWidgetItem>

#include <filesystem>

#include "support/defaultConfigurationNames.h"
#include "support/modalWatcher.h"

namespace {

class optionsPaneTest : public kvTest::mainWindowTest {
protected:
    // Options of the application on a page of their own.
    mainWindowWidget& openWithOptions() {
        configure([](kvOptions::kvOptionsHolder& h) {
            windowed(h);
            h.setString("zt.gauge", "temporal", false);
            h.setLLong("zt.mode", 1);
            h.setString("zt.secret", "qwertyzzz", false);
            h.setString("zt.plain", "nothing", false);
        });
        mainWindowWidget& window = open();
        const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
        const auto add = [&](const std::string& key, const std::string& caption, int type) -> auto& {
            auto d = set->newDescriptor(false);
            d->setPage("Zeta/Test").setKeyPrefix("").setKey(key).setCaption(caption).setValueType(type);
            return *d;
        };
        add("zt.gauge", "Temporal gauge", kvOptions::dvtString);
        add("zt.mode", "Zeta mode", kvOptions::dvtInteger).addChoice("0", "Nearby").addChoice("1", "Faraway");
        add("zt.secret", "Secret key", kvOptions::dvtString).setPassword(true);
        add("zt.plain", "Plain words", kvOptions::dvtString);
        return window;
    }
    optionsPane& pane(mainWindowWidget& window) {
        kvTest::selectPane(window, "Options");
        return *window.options();
    }
    static QStringList captionsOf(optionsPane& options) {
        QStringList captions;
        for (const auto& r : options.results())
            captions << r.caption;
        return captions;
    }
};

} // namespace

TEST_F(optionsPaneTest, BuiltWithEverySetBetweenStatusAndArchive) {
    auto& window = openWithOptions();
    QStringList titles;
    for (const auto& p : window.panes())
        titles << p.title;
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles[titles.size() - 2], "Options");
    EXPECT_EQ(titles.back(), "Archive");
    ASSERT_TRUE(window.options());
    EXPECT_EQ(window.options()->tree(), nullptr) << "built when first shown";

    auto& options = pane(window);
    ASSERT_TRUE(options.tree());
    const auto configuration = app_->getConfiguration();
    EXPECT_EQ(options.tree()->configSets().size(),
              1 + configuration->getConfigurationsCount(kvOptions::ownerMeteoSession) +
                  configuration->getConfigurationsCount(kvOptions::ownerHardware));
    auto* splitter = options.page()->findChild<QSplitter*>();
    ASSERT_TRUE(splitter);
    EXPECT_TRUE(options.resultPanel()->isHidden());

    // Chosen again: the tree keeps its folder and the page shows the current values.
    ASSERT_TRUE(options.tree()->selectConfigPath("Zeta/Test", ""));
    app_->getOptions()->setString("zt.plain", "changed", false);
    kvTest::selectPane(window, "Archive");
    kvTest::selectPane(window, "Options");
    bool shown = false;
    for (const auto& r : options.optionPage()->rows())
        if (r.descriptor->shortKey() == "zt.plain")
            shown = static_cast<QLineEdit*>(r.editor)->text() == "changed";
    EXPECT_TRUE(shown);
}

TEST_F(optionsPaneTest, SearchFindsCaptionsValuesAndChoices) {
    auto& window = openWithOptions();
    auto& options = pane(window);
    options.searchField()->setText("te");
    EXPECT_TRUE(options.results().empty()) << "two characters search nothing";
    EXPECT_TRUE(options.resultPanel()->isHidden());
    options.searchField()->setText("tem");
    EXPECT_TRUE(captionsOf(options).contains("Temporal gauge"));
    EXPECT_FALSE(options.resultPanel()->isHidden());

    struct searchCase {
        const char* text;
        QStringList zetaHits;
    };
    const searchCase cases[] = {
        {"tempor", {"Temporal gauge"}}, // caption and value both match: once
        {"faraway", {"Zeta mode"}},     // only a choice caption matches
        {"qwertyz", {}},                // a secret's value is never searched
        {"secret k", {"Secret key"}},   // its caption is
        {"nothing", {"Plain words"}},   // a plain value is
    };
    for (const searchCase& c : cases) {
        SCOPED_TRACE(c.text);
        options.searchField()->setText(c.text);
        QStringList zeta;
        for (const auto& r : options.results())
            if (r.page == "Zeta/Test")
                zeta << r.caption;
        EXPECT_EQ(zeta, c.zetaHits);
    }
    options.searchField()->setText("qwertyzzz");
    EXPECT_TRUE(options.resultPanel()->isHidden()) << "nothing found hides the panel";
    options.searchField()->clear();
    EXPECT_TRUE(options.resultPanel()->isHidden());
}

TEST_F(optionsPaneTest, AHitSelectsItsPageAndMarksTheOption) {
    auto& window = openWithOptions();
    auto& options = pane(window);
    options.searchField()->setText("faraway");
    ASSERT_EQ(options.resultList()->count(), 1);
    QListWidgetItem* hit = options.resultList()->item(0);
    EXPECT_TRUE(hit->text().endsWith("  >> Zeta mode"));
    EXPECT_EQ(hit->data(optionsPane::keyRole).toString(), "zt.mode");
    options.resultList()->setCurrentItem(hit);
    EXPECT_EQ(options.tree()->itemConfigPath(options.tree()->currentConfigItem()), "Zeta/Test");
    bool marked = false;
    for (const auto& r : options.optionPage()->rows())
        if (r.descriptor->shortKey() == "zt.mode")
            marked = r.editor->styleSheet().contains("#FF2020") && r.label->styleSheet().contains("#FF2020");
    EXPECT_TRUE(marked);
    EXPECT_TRUE(options.pathLabel()->text().endsWith("/Zeta/Test"));
}

TEST_F(optionsPaneTest, LeavingThePaneSavesTheConfiguration) {
    auto& window = openWithOptions();
    pane(window);
    app_->getOptions()->setString("zt.plain", "saved on leaving", false);
    kvTest::selectPane(window, "Archive");
    kvOptions::kvOptionsHolder saved("app");
    ASSERT_TRUE(saved.loadFromFile(app_->makeConfigurationPath(false)));
    std::string text;
    EXPECT_TRUE(saved.getString("zt.plain", text));
    EXPECT_EQ(text, "saved on leaving");

    // A configuration that cannot be written: the operator is told, the pane is left anyway.
    pane(window);
    const std::string blocked = app_->makeConfigurationPath(false) + ".new";
    std::filesystem::create_directories(blocked);
    std::filesystem::create_directories(blocked + "/keep");
    QStringList messages;
    kvTest::modalWatcher watcher(true);
    watcher.expect([&messages](QWidget& box) {
        messages = kvTest::labelTexts(box);
        box.close();
    });
    kvTest::selectPane(window, "Archive");
    EXPECT_TRUE(messages.contains("Can not save options")) << messages.join("|").toStdString();
    EXPECT_TRUE(watcher.allHandled());
    std::filesystem::remove_all(blocked);
}

TEST_F(optionsPaneTest, SizesAreSavedOnceAtTheClose) {
    auto& window = openWithOptions();
    auto& options = pane(window);
    auto* splitter = options.page()->findChild<QSplitter*>();
    ASSERT_TRUE(splitter);
    splitter->setSizes({250, 550});
    const QList<int> sizes = splitter->sizes();
    options.saveOptionsPaneSizes();
    EXPECT_TRUE(options.sizesSaved());
    EXPECT_EQ(app_->getOptions()->getLLong(optionsPane::treeWidthKey, 0), sizes[0]);
    EXPECT_EQ(app_->getOptions()->getLLong(optionsPane::pageWidthKey, 0), sizes[1]);
}

TEST_F(optionsPaneTest, EveryRestartOptionChangeIsAnnounced) {
    auto& window = openWithOptions();
    const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    app_->getOptions()->setString("zt.restart", "a", false);
    auto d = set->newDescriptor(false);
    d->setPage("Zeta/Test")
        .setKeyPrefix("")
        .setKey("zt.restart")
        .setCaption("Port")
        .setUnits("n")
        .setValueType(kvOptions::dvtString)
        .setFlags(kvOptions::dfNeedsRestart);
    auto& options = pane(window);
    ASSERT_TRUE(options.tree()->selectConfigPath("Zeta/Test", ""));
    const auto countRestarts = [this] {
        int n = 0;
        auto* centre = app_->getNotifications();
        for (size_t i = 0; i < centre->count(); ++i)
            if (const auto note = centre->getElement(i).lock();
                note && note->getTitle().text == "Need to restart") {
                EXPECT_EQ(note->getTextArg(), "Port, n");
                ++n;
            }
        return n;
    };
    const int before = countRestarts();
    for (const char* value : {"b", "c"}) {
        for (const auto& r : options.optionPage()->rows())
            if (r.descriptor->shortKey() == "zt.restart") {
                static_cast<QLineEdit*>(r.editor)->setText(value);
                emit static_cast<QLineEdit*>(r.editor)->editingFinished();
            }
    }
    EXPECT_EQ(countRestarts(), before + 2);
}

TEST_F(optionsPaneTest, AfterTheLaunchOnlySoundingOptionsAreLocked) {
    auto& window = openWithOptions();
    auto session = app_->getSession(0);
    ASSERT_TRUE(session);
    const auto set =
        app_->getConfiguration()->getDescriptorsByUid(session->getUid(), kvOptions::ownerMeteoSession);
    ASSERT_TRUE(set);
    for (const auto& [key, flags] :
         {std::pair<const char*, uint64_t>{"zs.sounding", kvOptions::dfSoundingParameter},
          std::pair<const char*, uint64_t>{"zs.free", 0}}) {
        auto d = set->newDescriptor(false);
        d->setPage("Zeta/S").setKey(key).setCaption(key).setValueType(kvOptions::dvtString).setFlags(flags);
    }
    auto& options = pane(window);
    const auto enabled = [&] {
        std::map<std::string, bool> out;
        for (const auto& r : options.optionPage()->rows())
            out[r.descriptor->shortKey()] = r.editor->isEnabled();
        return out;
    };
    options.optionPage()->rebuildPage(set, "Zeta/S");
    EXPECT_FALSE(options.optionPage()->isRestricted());
    EXPECT_EQ(enabled(), (std::map<std::string, bool>{{"zs.free", true}, {"zs.sounding", true}}));
    kvTest::forceState(*session, "flyup");
    options.optionPage()->rebuildPage(set, "Zeta/S");
    EXPECT_TRUE(options.optionPage()->isRestricted());
    EXPECT_EQ(enabled(), (std::map<std::string, bool>{{"zs.free", true}, {"zs.sounding", false}}));
}

TEST_F(optionsPaneTest, AFormatConfigurationRowIsConfiguredOnlyWhenAccepted) {
    keepStationHosts(false);
    auto& window = openWithOptions();
    const auto formats = hosts_.formats();
    ASSERT_TRUE(formats);
    // A click in the tree gives the format tables their row editor.
    ASSERT_TRUE(pane(window).tree()->selectConfigPath("Zeta/Test", ""));
    const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);

    bool accept = false;
    int edits = 0;
    const optionsDescriptorsSetEditDialog::seam_t seam([&](auto session, auto edited, int& refresh) {
        EXPECT_FALSE(session);
        EXPECT_TRUE(edited);
        EXPECT_EQ(refresh, 0);
        ++edits;
        return accept;
    });
    bool tested = false;
    for (size_t i = 0; i < formats->registry().count() && !tested; ++i) {
        const std::string id = formats->registry().getInfoByIndex(i).id;
        std::shared_ptr<kvOptions::kvOptionDescriptor> table;
        for (const auto& d : set->snapshot())
            if (d->key() == "fmtc." + id + ".table" || d->shortKey() == "fmtc." + id + ".table")
                table = d;
        auto format = formats->registry().makeFormat(id);
        if (!table || !table->tableHandler() || !format)
            continue;
        const std::string configId = formats->configurations()->getId(id, 0);
        const auto configured = [&] {
            return formats::fmtIOContext_t(nullptr, nullptr, 1, format.get(), app_->formatIO(), configId)
                .isConfigured();
        };
        if (configured())
            continue;
        SCOPED_TRACE(id);
        tested = true;
        accept = false;
        EXPECT_FALSE(table->tableHandler()->editCell(0, 0));
        EXPECT_FALSE(configured()) << "cancelled";
        accept = true;
        EXPECT_TRUE(table->tableHandler()->editCell(0, 0));
        EXPECT_TRUE(configured()) << "accepted";
        EXPECT_EQ(edits, 2);
    }
    EXPECT_TRUE(tested) << "no unconfigured format table";
    EXPECT_EQ(optionHooks::attachFormatTables(*app_, *formats),
              static_cast<int>(formats->registry().count()));
}

// Without a name of its own the default configuration's row and the name
// field of its editor show the program's word in the interface's language; a
// name the operator gave is shown as written, even that word. Opening the
// editor and closing it stores nothing either way.
TEST_F(optionsPaneTest, OpeningTheDefaultFormatConfigurationAndClosingItChangesNothing) {
    keepStationHosts(false);
    auto& window = openWithOptions();
    // The hook through which the core's texts reach the window, as at the program's start.
    app_->setTranslator([](const dt::trString& text) { return trStringToQString(text).toStdString(); });
    const auto formats = hosts_.formats();
    ASSERT_TRUE(formats);
    auto& options = pane(window);
    ASSERT_TRUE(options.tree()->selectConfigPath("Zeta/Test", ""));
    const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
    ASSERT_TRUE(set);
    const auto appOptions = app_->getOptions();
    size_t opened = 0;
    kvTest::forEachDefaultConfigurationName([&](const kvTest::defaultNameCase_t& c) {
        for (size_t i = 0; i < formats->registry().count(); ++i) {
            const std::string id = formats->registry().getInfoByIndex(i).id;
            std::shared_ptr<kvOptions::kvOptionDescriptor> table;
            for (const auto& d : set->snapshot())
                if (d->key() == "fmtc." + id + ".table" || d->shortKey() == "fmtc." + id + ".table")
                    table = d;
            if (!table || !table->tableHandler())
                continue;
            SCOPED_TRACE(id);
            const std::string nameKey = "fmtc." + id + ".default.name";
            kvTest::storeName(*appOptions, nameKey, c.stored);
            const auto storedName = [&] {
                const auto value = appOptions->getValue(nameKey);
                return value ? value->toString() : std::string("<none>");
            };
            const std::string before = storedName();

            // The row as the format's page shows it.
            options.optionPage()->rebuildPage(set, table->page());
            QString row = "<no table>";
            for (const auto& r : options.optionPage()->rows())
                if (r.descriptor == table && r.tableModel)
                    row = r.tableModel->data(r.tableModel->index(0, 1), Qt::DisplayRole).toString();
            EXPECT_EQ(row, QString(c.shown));

            // The operator opens the row in its editor and closes it without a change.
            QString shown = "<no name field>";
            kvTest::modalWatcher watcher(true);
            watcher.expect([&](QWidget& w) {
                auto* dialog = qobject_cast<optionsDescriptorsSetEditDialog*>(&w);
                ASSERT_NE(dialog, nullptr);
                const auto nameField = [dialog]() -> QLineEdit* {
                    for (const auto& row : dialog->page()->rows())
                        if (row.descriptor && row.descriptor->shortKey() == "name")
                            return qobject_cast<QLineEdit*>(row.editor);
                    return nullptr;
                };
                QLineEdit* line = nameField();
                while (!line && dialog->tree()->hasNextPage()) {
                    dialog->tree()->selectNextPage();
                    line = nameField();
                }
                if (line) {
                    shown = line->text();
                    // The operator leaves the field as it is.
                    QMetaObject::invokeMethod(line, "editingFinished");
                }
                QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
            });
            table->tableHandler()->editCell(0, 0);
            ASSERT_TRUE(watcher.allHandled());
            ++opened;
            EXPECT_EQ(shown, QString(c.shown));
            EXPECT_EQ(formats->configurations()->getName(id, 0), "default") << "the core's name stays";
            EXPECT_EQ(storedName(), before);
            EXPECT_EQ(storedName(), c.stored ? c.stored : "<none>");
        }
    });
    EXPECT_GT(opened, 0u);
}

// The pane opens on a page, and the arrow keys show the page they move to,
// as a click does.
TEST_F(optionsPaneTest, OpensOnAPageAndTheArrowKeysShowThePageTheyReach) {
    auto& window = openWithOptions();
    auto& options = pane(window);
    ASSERT_TRUE(options.tree());
    EXPECT_FALSE(options.optionPage()->rows().empty()) << "the first page shows at the opening";
    EXPECT_FALSE(options.pathLabel()->text().isEmpty());
    widgetConfigTreeWidget& tree = *options.tree();
    tree.setFocus();
    int pagesSeen = 0;
    for (int step = 0; step < 6; ++step) {
        const QString before = options.pathLabel()->text();
        QTest::keyClick(&tree, Qt::Key_Down);
        QCoreApplication::processEvents();
        QTreeWidgetItem* reached = tree.currentItem();
        ASSERT_NE(reached, nullptr);
        EXPECT_EQ(tree.currentConfigItem(), reached) << "the key's item is the page's";
        if (tree.hasOptions(reached)) {
            ++pagesSeen;
            EXPECT_NE(options.pathLabel()->text(), before);
            EXPECT_FALSE(options.optionPage()->rows().empty());
        }
    }
    EXPECT_GT(pagesSeen, 0);
}
