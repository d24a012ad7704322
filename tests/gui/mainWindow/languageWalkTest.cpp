// The station's window walked as a new operator walks it, in Russian and in
// English: the demo station (a tuner set, a session on it, formats, archive,
// reports) with the main window at 1600 x 1000, every pane, every menu and
// submenu, every page of the option tree, the About page and the windows of
// the Tools menu. Every text shown is gathered; the Russian window shows no
// Latin word outside what every language writes alike (unit symbols, codes,
// product names, file names, the station's own names) and no text of the
// catalogue as its English source, the English one no Cyrillic letter; in
// the panes, the pages and the windows every text whole and no widget one
// layout places over another. A failure names the window and the text.
#include "demoStationTest.h"

#include "gui/guiUtils/aboutWidget.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/mainWindow/featureOptionHooks.h"
#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/config/optionHooks.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelPreflyData.h"
#include "programStart/demoConfiguration.h"
#include "options/kvOptionDescriptor.h"
#include "programStart/programStart.h"
#include "support/shownTexts.h"
#include "support/wholeTexts.h"
#include "support/windowSizes.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const QString russianCatalogue = QStringLiteral(KV_SOURCE_DIR "/gui/guiUtils/translations/kvgui_ru.ts");
const QString englishCatalogue = QStringLiteral(KV_SOURCE_DIR "/gui/guiUtils/translations/kvgui_en.ts");

// What a Russian text may carry in Latin letters besides the common names:
// the demo station's names, the folders the file dialog shows.
kvTest::languageAllowances_t allowances(const std::filesystem::path& folder) {
    kvTest::languageAllowances_t allowed = kvTest::commonAllowances();
    allowed.phrases << "msess0" << "hw0";
    for (const QString& path : {QString::fromStdString(folder.string()), QDir::homePath()})
        for (const QString& name : path.split('/', Qt::SkipEmptyParts))
            allowed.words.insert(name);
    return allowed;
}

class languageWalk : public kvTest::demoStationTest {
protected:
    void TearDown() override {
        demoStationTest::TearDown();
        // The test process's own language back.
        translationInstaller::installTranslationForApp(kvTest::guiApplication(), *qApp);
    }

    // The windows the action opens: a modal one is read and closed from its
    // own loop, new top-level windows after it returns.
    void walkOpened(QAction& action, const std::string& where) {
        QSet<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            before.insert(w);
        bool modalSeen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            modalSeen = true;
            texts_.addWidget(*modal, where + " / " + modal->windowTitle().toStdString());
            // The file dialog lists whatever folder it was last left in: its own tests walk it.
            if (!qobject_cast<QFileDialog*>(modal))
                noteWindowCut(*modal, where + " / " + modal->windowTitle().toStdString());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        poll.start();
        action.trigger();
        poll.stop();
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (before.contains(w) || !w->isVisible() || qobject_cast<QMenu*>(w))
                continue;
            texts_.addWidget(*w, where + " / " + w->windowTitle().toStdString());
            noteWindowCut(*w, where + " / " + w->windowTitle().toStdString());
            w->close();
            modalSeen = true;
        }
        EXPECT_TRUE(modalSeen) << where << ": no window opened";
    }

    // The Preparing table's labels and descriptions are the program's texts,
    // its values the operator's: a table's cells are otherwise left as data.
    void addPreflyTexts(QWidget& root, const std::string& where) {
        for (QPreflyTableView* table : root.findChildren<QPreflyTableView*>()) {
            if (!table->isVisible() || !table->model())
                continue;
            const QAbstractItemModel& model = *table->model();
            for (int row = 0; row < model.rowCount(); ++row)
                for (const int column : {qmodelPreflyData::colLabel, qmodelPreflyData::colCaption})
                    texts_.add(where + ": Preparing table", model.index(row, column).data().toString());
            preflyRowsRead_ += model.rowCount();
        }
    }

    void walk(mainWindowWidget& window) {
        // Every pane as its button shows it.
        for (const auto& pane : window.panes()) {
            pane.button->click();
            QCoreApplication::processEvents();
            texts_.addWidget(window, "pane " + pane.title.toStdString());
            addPreflyTexts(window, "pane " + pane.title.toStdString());
            noteCut(window, "pane " + pane.title.toStdString());
        }
        EXPECT_GT(preflyRowsRead_, 0) << "the walk reads the Preparing table";
        // Every page of the option tree, as a click shows it.
        kvTest::selectPane(window, window.options()->title());
        widgetConfigTreeWidget* tree = window.options()->tree();
        EXPECT_NE(tree, nullptr);
        if (tree) {
            std::vector<QTreeWidgetItem*> items;
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                items.push_back(*it);
            for (QTreeWidgetItem* item : items) {
                tree->selectItem(item);
                QCoreApplication::processEvents();
                const std::string where = "option page " + window.options()->pathLabel()->text().toStdString();
                texts_.addWidget(*window.options()->page(), where);
                // A page's fields take at most a share of their screen's width:
                // the offscreen platform's screen is 800 x 600, narrower than
                // the window, and the display entries check them on a
                // station's screen.
                noteWindowCut(*window.options()->page(), where);
            }
        }
        // Every menu and submenu.
        for (QMenu* menu : {window.applicationMenu(), window.viewMenu(), window.toolsMenu(), window.hardwareMenu(),
                            window.telemetryMenu(), window.sessionMenu()})
            if (menu)
                texts_.addMenu(*menu, "menu " + menu->title().toStdString());
        // The windows of the Tools menu.
        QMenu& tools = kvTest::openMenu(window.toolsMenu());
        std::vector<QAction*> openers;
        for (QAction* action : tools.actions()) {
            if (action->isSeparator() || qobject_cast<QWidgetAction*>(action))
                continue;
            if (action->menu()) {
                for (QAction* inner : kvTest::openMenu(action->menu()).actions())
                    if (!inner->isSeparator() && !qobject_cast<QWidgetAction*>(inner))
                        openers.push_back(inner);
            } else {
                openers.push_back(action);
            }
        }
        EXPECT_GE(openers.size(), 5u);
        for (QAction* action : openers)
            walkOpened(*action, "Tools > " + action->text().toStdString());
        // The About page.
        window.showAboutApp(true);
        QCoreApplication::processEvents();
        if (window.about())
            texts_.addWidget(*window.about(), "About page");
    }

    // A window's texts as the display draws them: the offscreen platform's
    // font is another, in which the windows are not fitted (the walks' display
    // entries look at them).
    void noteWindowCut(QWidget& window, const std::string& where) {
        if (QGuiApplication::platformName() != "offscreen")
            noteCut(window, where);
    }

    // Texts cut, and widgets one layout places over each other.
    void noteCut(QWidget& root, const std::string& where) {
        std::vector<std::string> found = kvTest::cutTexts(root);
        for (std::string& line : kvTest::overlappingChildren(root))
            found.push_back(std::move(line));
        for (const std::string& line : found)
            if (std::find(cut_.begin(), cut_.end(), where + ": " + line) == cut_.end())
                cut_.push_back(where + ": " + line);
    }

    kvTest::shownTexts texts_;
    std::vector<std::string> cut_;
    int preflyRowsRead_ = 0;
};

} // namespace

TEST_F(languageWalk, TheRussianWindowShowsNoEnglishText) {
    auto& window = openStation("ru");
    walk(window);
    EXPECT_GT(texts_.texts().size(), 500u) << "the walk gathers the window's texts";
    const auto foreign = kvTest::foreignTexts(texts_.texts(), true, allowances(dir_));
    EXPECT_TRUE(foreign.empty()) << foreign.size() << " English texts:\n" << kvTest::joinedTextLines(foreign);
    kvTest::englishSources sources;
    QString error;
    ASSERT_TRUE(sources.read(russianCatalogue, error)) << error.toStdString();
    const auto english = kvTest::sourceTexts(texts_.texts(), sources, allowances(dir_));
    EXPECT_TRUE(english.empty()) << english.size() << " texts shown as their English source:\n"
                                 << kvTest::joinedTextLines(english);
    EXPECT_TRUE(cut_.empty()) << cut_.size() << " texts cut at 1600 x 1000:\n" << kvTest::joinedTextLines(cut_);
}

// A text of the Russian window equal to its English source in the catalogue
// fails, a source's placeholders filled in too, though each of its words may
// be one every language writes alike; what the catalogue writes the same in
// Russian and the test's own data pass.
TEST(languageCheck, ATextShownAsItsEnglishSourceFails) {
    kvTest::englishSources sources;
    sources.add("Export data", QString::fromUtf8("Экспорт данных"));
    sources.add("Meteo session %1", QString::fromUtf8("Метеосессия %1"));
    sources.add("&Close", QString::fromUtf8("&Закрыть"));
    sources.add("GPS", QString::fromUtf8("ГНСС"));
    sources.add("Not yet translated", "");
    sources.add("UTC+3", "UTC+3");
    sources.add("Kestrovin %1.%2", "Kestrovin %1.%2");
    sources.add("%1 (%2)", "%1 (%2)");
    kvTest::languageAllowances_t allowed = kvTest::commonAllowances();
    allowed.phrases << "TAE text";
    struct case_t {
        const char* shown;
        bool fails;
    };
    const case_t cases[] = {
        {"Export data", true},
        {"Экспорт данных", false},
        {"Meteo session 1", true},
        {"Meteo session 12", true},
        {"Метеосессия 1", false},
        {"Close", true},
        {"GPS", true},
        {"Not yet translated", true},
        {"UTC+3", false},
        {"Kestrovin 5.15", false},
        {"Export data (2)", false},
        {"Export data now", false},
        {"TAE text", false},
    };
    for (const case_t& c : cases) {
        QWidget window;
        auto* label = new QLabel(QString::fromUtf8(c.shown), &window);
        label->show();
        kvTest::shownTexts texts;
        texts.addWidget(window, "window");
        const auto lines = kvTest::sourceTexts(texts.texts(), sources, allowed);
        EXPECT_EQ(lines, c.fails ? std::vector<std::string>{std::string("window: QLabel: '") + c.shown + "'"}
                                 : std::vector<std::string>{})
            << c.shown;
    }
    // The program's own catalogue: the session title made of its source.
    kvTest::englishSources catalogue;
    QString error;
    ASSERT_TRUE(catalogue.read(russianCatalogue, error)) << error.toStdString();
    EXPECT_TRUE(catalogue.english("Meteo session 1"));
    EXPECT_FALSE(catalogue.english(QString::fromUtf8("Метеосессия 1")));
    EXPECT_FALSE(catalogue.english("OK")) << "the same in Russian";
}

// The option tree at the window's minimum size, every folder open: each
// page name shows whole, in either language.
TEST_F(languageWalk, TheOptionTreeShowsWholeNamesAtTheMinimumSize) {
    for (const char* language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        controller_.reset();
        app_.reset();
        auto& window = openStation(language);
        kvTest::selectPane(window, window.options()->title());
        window.options()->tree()->expandAll();
        window.resize(window.minimumSize());
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(),
                  QSize(mainWindowWidget::minimumWindowWidth, mainWindowWidget::minimumWindowHeight));
        const auto cut = kvTest::cutTreeItems(*window.options()->page());
        EXPECT_TRUE(cut.empty()) << kvTest::joinedLines(cut);
    }
}

// In the language of a locale that is not Russian (also run under "C", which
// names none): the English texts, none of them as the internal name the
// English catalogue words.
TEST_F(languageWalk, TheEnglishWindowShowsNoRussianText) {
    auto& window = openStation(QLocale::system().language() == QLocale::Russian ? "en" : "");
    walk(window);
    EXPECT_GT(texts_.texts().size(), 500u) << "the walk gathers the window's texts";
    const auto foreign = kvTest::foreignTexts(texts_.texts(), false, allowances(dir_));
    EXPECT_TRUE(foreign.empty()) << foreign.size() << " Russian texts:\n" << kvTest::joinedTextLines(foreign);
    kvTest::englishSources names;
    names.setUntranslatedShown(true);
    QString error;
    ASSERT_TRUE(names.read(englishCatalogue, error)) << error.toStdString();
    const auto internal = kvTest::sourceTexts(texts_.texts(), names, allowances(dir_));
    EXPECT_TRUE(internal.empty())
        << internal.size() << " texts shown as their source, not as the English catalogue words them:\n"
        << kvTest::joinedTextLines(internal);
    EXPECT_TRUE(cut_.empty()) << cut_.size() << " texts cut at 1600 x 1000:\n" << kvTest::joinedTextLines(cut_);
}

// On a station with a tuner and a locator set (16 tasks) the task list the
// Tools menu opens names every task in the window's language, each whole at
// the list's opening size, which is its least.
TEST_F(languageWalk, TheTaskListBesideALocatorSetIsWholeAndInTheWindowsLanguage) {
    for (const bool russian : {true, false}) {
        SCOPED_TRACE(russian ? "ru" : "en");
        texts_ = kvTest::shownTexts();
        cut_.clear();
        auto& window = openStation(russian ? "ru" : "en", kvTest::addLocatorSet);
        ASSERT_GE(settledTaskCount(16), 16u);
        QAction* tasks = kvTest::entryNamed(kvTest::openMenu(window.toolsMenu()),
                                            mainWindowWidget::tr("Executing tasks list"));
        ASSERT_TRUE(tasks);
        walkOpened(*tasks, "task list");
        EXPECT_GE(texts_.texts().size(), 16u) << "the walk reads the task list";
        const auto foreign = kvTest::foreignTexts(texts_.texts(), russian, allowances(dir_));
        EXPECT_TRUE(foreign.empty()) << foreign.size() << " texts in another language:\n"
                                     << kvTest::joinedTextLines(foreign);
        kvTest::englishSources sources;
        sources.setUntranslatedShown(!russian);
        QString error;
        ASSERT_TRUE(sources.read(russian ? russianCatalogue : englishCatalogue, error)) << error.toStdString();
        const auto source = kvTest::sourceTexts(texts_.texts(), sources, allowances(dir_));
        EXPECT_TRUE(source.empty()) << source.size() << " texts shown as their source:\n"
                                    << kvTest::joinedTextLines(source);
        EXPECT_TRUE(cut_.empty()) << cut_.size() << " texts cut:\n" << kvTest::joinedTextLines(cut_);
    }
}

// The hardware set's device uid has its button to pick a board, named in the
// window's language.
TEST_F(languageWalk, TheDeviceUidHasANamedSelectButton) {
    auto& window = openStation("ru");
    kvTest::selectPane(window, window.options()->title());
    widgetConfigTreeWidget* tree = window.options()->tree();
    ASSERT_NE(tree, nullptr);
    bool found = false;
    for (QTreeWidgetItemIterator it(tree); *it && !found; ++it) {
        if (!tree->hasOptions(*it))
            continue;
        tree->selectItem(*it);
        for (const auto& row : window.options()->optionPage()->rows())
            if (row.descriptor && row.descriptor->shortKey() == "tuneruid") {
                found = true;
                ASSERT_NE(row.actionButton, nullptr);
                EXPECT_EQ(row.actionButton->text(), QString::fromUtf8("Выбрать..."));
            }
    }
    EXPECT_TRUE(found) << "no page of the hardware set shows its device uid";
}
