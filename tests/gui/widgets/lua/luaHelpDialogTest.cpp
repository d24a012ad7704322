// The help dialog: links, history, lists, search, its stored window state,
// the browser's mouse side buttons, and a screenshot.
#include "gui/widgets/lua/luaHelpDialog.h"
#include "appCore/kvApplication.h"
#include "gui/widgets/lua/QTextBrowserEx.h"
#include "luaHelpBindings.h"
#include "luaHelpTestRegistry.h"
#include "options/kvOptionsHolder.h"
#include "support/guiTestApp.h"
#include "support/modalWatcher.h"
#include "support/screenshotCheck.h"
#include "support/waitUntil.h"
#include "support/windowShots.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Catches what the dialog hands to the system's browser: a browser of our
// own takes the https links (it keeps the last as its source).
class urlCatcher {
public:
    urlCatcher() {
        QDesktopServices::setUrlHandler("https", &browser_, "setSource");
        QObject::connect(&browser_, &QTextBrowser::sourceChanged,
                         [this](const QUrl& url) { opened.append(url); });
    }
    ~urlCatcher() { QDesktopServices::unsetUrlHandler("https"); }
    QList<QUrl> opened;

private:
    QTextBrowser browser_;
};

// Counts the mouse presses that reach a widget.
class pressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

class LuaHelpDialog : public ::testing::Test {
protected:
    LuaHelpDialog() : dialog_(&kvTest::guiApplication(), luaHelpTest::smallRegistry(), nullptr) {
        dialog_.setHelpTexts(luaHelpTest::smallRegistryTexts());
    }
    QToolButton* button(const QString& text) {
        for (QToolButton* b : dialog_.findChildren<QToolButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QTextBrowserEx* browser() { return dialog_.findChild<QTextBrowserEx*>("text"); }
    void click(const QString& link) { dialog_.browserLinkClicked(QUrl(link)); }
    QStringList objectListTexts() {
        QStringList texts;
        auto* list = dialog_.findChild<QListWidget*>("objList");
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    luaHelpDialog dialog_;
};

const char* const indexHeading = "<h1>Modules</h1>";

} // namespace

TEST_F(LuaHelpDialog, OpensOnTheIndexPageWithBothButtonsDisabled) {
    EXPECT_TRUE(dialog_.page().contains(indexHeading));
    ASSERT_TRUE(button("Back") && button("Forward"));
    EXPECT_FALSE(button("Back")->isEnabled());
    EXPECT_FALSE(button("Forward")->isEnabled());
    EXPECT_EQ(dialog_.history(), std::vector<QString>{"mod:idx=-2"});
    EXPECT_EQ(dialog_.windowTitle(), "Lua integrated objects description");
    EXPECT_FALSE(dialog_.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(browser()->openLinks());
    // Back at the first entry changes nothing.
    button("Back")->click();
    EXPECT_EQ(dialog_.historyIndex(), 0u);
    EXPECT_FALSE(button("Back")->isEnabled());
}

TEST_F(LuaHelpDialog, LinkTable) {
    urlCatcher catcher;
    kvTest::modalWatcher watcher(true);
    QString boxTitle;
    QString boxText;
    watcher.expect([&](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_TRUE(box);
        boxTitle = box->windowTitle();
        boxText = box->text();
        box->accept();
    });

    struct link_t {
        const char* text;
        bool internal;
        const char* shows; // a text of the page shown after it
    };
    const link_t links[] = {
        {"mod:idx=0", true, "<h1><a href=\"mod:idx=0\">alpha</a> module</h1>"},
        {"mod:idx=-2", true, indexHeading},
        {"class:claname=box,mod=0", true, " class</h1>"},
        {"grp:idx=0", true, "<h1>Const group box.color</h1>"},
        {"obj:name=paint,mod=0,claidx=0", true, ":paint method</h1>"},
        {"mod:x=1", true, "<h1>&lt;No module&gt; module</h1>"}, // no index: the global context
        {"mod:", false, nullptr},                               // one part only
        {"mod:idx=7", true, indexHeading},                      // past the module list
        {"grp:idx=9", true, indexHeading},                      // past the group list
        {"obj:name=a:b,mod=0,claidx=0", false, nullptr},        // a colon in the name: three parts
        {"foo", false, nullptr},
        {"Mod:idx=0", false, nullptr},
    };
    for (const link_t& link : links) {
        dialog_.showIndexPage();
        EXPECT_EQ(dialog_.goToUrl(link.text), link.internal) << link.text;
        if (link.shows) {
            EXPECT_TRUE(dialog_.page().contains(link.shows)) << link.text << "\n"
                                                             << dialog_.page().toStdString();
        }
    }

    // An internal link enters the history; an https link goes to the system's
    // browser, any other to the message box; neither enters the history.
    click("grp:idx=1");
    EXPECT_EQ(dialog_.history().size(), 2u);
    const QString pageBefore = dialog_.page();
    click("https://example.org/strftime");
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toString(), "https://example.org/strftime");
    click("foo:bar");
    EXPECT_TRUE(kvTest::waitUntil([&] { return watcher.allHandled(); }));
    EXPECT_EQ(boxTitle, "Clicked:");
    EXPECT_EQ(boxText, "foo:bar");
    EXPECT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(dialog_.history().size(), 2u);
    EXPECT_EQ(dialog_.page(), pageBefore);
}

TEST_F(LuaHelpDialog, HistoryAfterThreeLinksTwoBacksAndAFourth) {
    click("mod:idx=0");
    click("class:claname=box,mod=0");
    click("grp:idx=1");
    EXPECT_TRUE(button("Back")->isEnabled());
    EXPECT_FALSE(button("Forward")->isEnabled());
    QTest::mousePress(button("Back"), Qt::LeftButton);
    QTest::mouseRelease(button("Back"), Qt::LeftButton);
    QTest::mousePress(button("Back"), Qt::LeftButton);
    QTest::mouseRelease(button("Back"), Qt::LeftButton);
    EXPECT_EQ(dialog_.historyIndex(), 1u);
    EXPECT_TRUE(dialog_.page().contains("<h1><a href=\"mod:idx=0\">alpha</a> module</h1>"));
    EXPECT_TRUE(button("Forward")->isEnabled());
    click("obj:name=reset,mod=0,claidx=-1");
    const std::vector<QString> expected = {"mod:idx=-2", "mod:idx=0", "obj:name=reset,mod=0,claidx=-1"};
    EXPECT_EQ(dialog_.history(), expected);
    EXPECT_EQ(dialog_.historyIndex(), 2u);
    EXPECT_TRUE(button("Back")->isEnabled());
    EXPECT_FALSE(button("Forward")->isEnabled());

    // Forward after a Back shows the later entry again.
    dialog_.backward();
    dialog_.forward();
    EXPECT_TRUE(dialog_.page().contains(":reset method</h1>"));
}

TEST_F(LuaHelpDialog, MouseSideButtonsStepTheHistoryWithoutReachingTheBrowser) {
    QTextBrowserEx* text = browser();
    ASSERT_TRUE(text);
    QSignalSpy signal(text, &QTextBrowserEx::backFwd);
    QSignalSpy anchors(text, &QTextBrowser::anchorClicked);
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    click("mod:idx=0");
    click("mod:idx=1");

    // The index page's first link lies under the top left corner of the text.
    dialog_.showIndexPage();
    QCoreApplication::processEvents();
    const QPoint onLink = text->cursorRect(text->document()->find("alpha")).center();
    // An ignored press goes on to the browser's container.
    pressCounter container;
    text->parentWidget()->installEventFilter(&container);
    QTest::mousePress(text->viewport(), Qt::BackButton, {}, onLink);
    EXPECT_EQ(container.presses, 1);
    ASSERT_EQ(signal.count(), 1);
    EXPECT_TRUE(signal.at(0).at(0).toBool());
    EXPECT_EQ(dialog_.historyIndex(), 1u);
    QTest::mousePress(text->viewport(), Qt::ForwardButton, {}, onLink);
    ASSERT_EQ(signal.count(), 2);
    EXPECT_FALSE(signal.at(1).at(0).toBool());
    EXPECT_EQ(container.presses, 2);
    EXPECT_EQ(dialog_.historyIndex(), 2u);
    EXPECT_EQ(anchors.count(), 0);
    EXPECT_TRUE(dialog_.page().contains("<h1><a href=\"mod:idx=1\">beta</a> module</h1>"));

    // The left button still reaches the browser: a click on the link follows it.
    dialog_.showIndexPage();
    QCoreApplication::processEvents();
    const QPoint link = text->cursorRect(text->document()->find("alpha")).center();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, link);
    EXPECT_EQ(anchors.count(), 1);
    EXPECT_EQ(container.presses, 2);
    text->parentWidget()->removeEventFilter(&container);
    EXPECT_EQ(signal.count(), 2);
    dialog_.hide();
}

TEST_F(LuaHelpDialog, ModuleAndObjectLists) {
    auto* modules = dialog_.findChild<QListWidget*>("modList");
    ASSERT_TRUE(modules);
    ASSERT_EQ(modules->count(), 3);
    EXPECT_EQ(modules->item(0)->text(), "<All locations>");
    EXPECT_EQ(modules->item(0)->data(Qt::UserRole).toInt(), -2);
    EXPECT_EQ(modules->item(2)->text(), "beta");
    EXPECT_EQ(modules->item(2)->data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(modules->currentRow(), -1);
    EXPECT_TRUE(objectListTexts().isEmpty());

    modules->setCurrentRow(0);
    // Every object but the indexer, sorted by text as the list compares it
    // (locale-aware, so the order of "." and ":" follows the locale).
    QStringList all = {"box:paint [bool]",         "box.plain [int]",      "box.red [int]",
                       "box.blue [int]",           "box.size [int]",       "<no-class> reset []",
                       "<no-class> limit [int]",   "<no-class> low [int]", "<no-class> mode [int]",
                       "<no-class> current [box]", "cell:get [box]",       "<no-class> print []"};
    std::sort(all.begin(), all.end(),
              [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    EXPECT_EQ(objectListTexts(), all);
    EXPECT_TRUE(dialog_.page().contains(indexHeading));

    modules->setCurrentRow(2);
    EXPECT_EQ(objectListTexts(), QStringList{"cell:get [box]"});
    EXPECT_TRUE(dialog_.page().contains("<h1><a href=\"mod:idx=1\">beta</a> module</h1>"));

    auto* objects = dialog_.findChild<QListWidget*>("objList");
    // A name wider than the list is never cut: the list scrolls and the tool tip has it whole.
    for (QListWidget* list : {modules, objects})
        EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
    for (int row = 0; row < objects->count(); ++row)
        EXPECT_EQ(objects->item(row)->toolTip(), objects->item(row)->text());
    objects->setCurrentRow(0);
    EXPECT_TRUE(dialog_.page().contains(":get method</h1>"));
    // Pages shown from the lists do not enter the history.
    EXPECT_EQ(dialog_.history().size(), 1u);
}

TEST_F(LuaHelpDialog, Search) {
    auto texts = luaHelpTest::smallRegistryTexts();
    // Cuts: a space 28 characters before the match and one 47 after it, each
    // with a neighbour one further that must not be taken.
    const QString before = QString(16, 'x') + " y " + QString(26, 'z');
    const QString after = QString(46, 'p') + "  " + QString(10, 'q');
    texts["const:alpha.limit"] = before + "Qw" + after;
    texts["module:beta"] = "Модуль ячеек телеметрии";
    texts["class:alpha.box"] = "A box of телеметрии";
    dialog_.setHelpTexts(texts);
    auto* field = dialog_.findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    const QString mark = "<span style=\"background-color: #FFFF00\">";

    struct search_t {
        QString text;
        QString page; // between the page head and tail
    };
    const QString header =
        "<table cellspacing=\"4\"><tr><td>Type</td><td>Object</td><td>Found ref text</td></tr>";
    const QString alpha = "<a href=\"mod:idx=0\">alpha</a>";
    const QString box = "<a href=\"class:claname=box,mod=0\">box</a>";
    const search_t searches[] = {
        {"p", "No entities found: p"},
        {"PAINT", "No entities found: PAINT"},
        {"Qw", header + "<tr><td>Constant</td><td>" + alpha +
                   ".<a href=\"obj:name=limit,mod=0,claidx=-1\">limit</a></td><td>" + "... y " +
                   QString(26, 'z') + mark + "Qw</span>" + QString(46, 'p') + " ...</td></tr></table>"},
        // Module, then class, then object results.
        {"телеметрии", header +
                           "<tr><td>Module</td><td><a href=\"mod:idx=1\">beta</a></td><td>Модуль ячеек " +
                           mark + "телеметрии</span></td></tr>" + "<tr><td>Class</td><td>" + alpha + "." +
                           box + "</td><td>A box of " + mark + "телеметрии</span></td></tr></table>"},
        // A match in an argument's name is listed once, with that name.
        {"width", header + "<tr><td>Method</td><td>" + alpha + "." + box +
                      ":<a href=\"obj:name=paint,mod=0,claidx=0\">paint</a></td><td>" + mark +
                      "width</span></td></tr></table>"},
    };
    const QString head = "<html><!DOCTYPE html><head><meta charset=\"utf-8\"><style type=\"text/css\">"
                         "a:link {color: green;}</style></head><html><body>";
    for (const search_t& search : searches) {
        field->setText(search.text);
        EXPECT_EQ(dialog_.page(), head + search.page + "</body></html>") << search.text.toStdString();
    }
    // Emptying the field keeps the last page; results stay out of the history.
    const QString last = dialog_.page();
    field->clear();
    EXPECT_EQ(dialog_.page(), last);
    EXPECT_EQ(dialog_.history().size(), 1u);
}

TEST_F(LuaHelpDialog, WindowAndSplitterSizesAreKeptInTheOptions) {
    auto options = kvTest::guiApplication().getOptions();
    options->remove("lua.helpdlg.");
    {
        luaHelpDialog first(&kvTest::guiApplication(), luaHelpTest::smallRegistry(), nullptr);
        EXPECT_EQ(first.size(), QSize(800, 480));
        first.show();
        auto* h = first.findChild<QSplitter*>("hSplit");
        auto* v = first.findChild<QSplitter*>("vSplit");
        ASSERT_TRUE(h && v);
        first.resize(900, 600);
        h->setSizes({300, 500});
        v->setSizes({200, 250});
        const QList<int> hSizes = h->sizes();
        const QList<int> vSizes = v->sizes();
        first.hide();
        EXPECT_EQ(options->getLLong("lua.helpdlg.w", int64_t(0)), 900);
        EXPECT_EQ(options->getLLong("lua.helpdlg.h", int64_t(0)), 600);
        EXPECT_EQ(options->getLLong("lua.helpdlg.hs1", int64_t(0)), hSizes[0]);
        EXPECT_EQ(options->getLLong("lua.helpdlg.hs2", int64_t(0)), hSizes[1]);
        EXPECT_EQ(options->getLLong("lua.helpdlg.vs1", int64_t(0)), vSizes[0]);
        EXPECT_EQ(options->getLLong("lua.helpdlg.vs2", int64_t(0)), vSizes[1]);
    }
    QWidget parent;
    parent.setGeometry(100, 100, 1000, 800);
    luaHelpDialog second(&kvTest::guiApplication(), luaHelpTest::smallRegistry(), &parent);
    // Centred on the parent with the stored size: the parent's centre is
    // (100 + 1099) / 2, (100 + 899) / 2 = (599, 499), its last pixel counting.
    EXPECT_EQ(second.geometry(), QRect(599 - 450, 499 - 300, 900, 600));
    second.show();
    EXPECT_EQ(second.findChild<QSplitter*>("hSplit")->sizes()[0],
              options->getLLong("lua.helpdlg.hs1", int64_t(0)));
    EXPECT_EQ(second.findChild<QSplitter*>("vSplit")->sizes()[0],
              options->getLLong("lua.helpdlg.vs1", int64_t(0)));
    second.hide();
    options->remove("lua.helpdlg.");
}

TEST_F(LuaHelpDialog, Screenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    // The real bindings with their Russian help texts, on a method page.
    kvTest::shootInBothLanguages({"luaHelpDialog", [] {
                                      auto help = std::make_unique<luaHelpDialog>(
                                          &kvTest::guiApplication(), luaHelpTest::documentedBindings(false),
                                          nullptr);
                                      auto* modules = help->findChild<QListWidget*>("modList");
                                      for (int row = 0; row < modules->count(); ++row)
                                          if (modules->item(row)->text() == "telemetry")
                                              modules->setCurrentRow(row);
                                      help->goToUrl("obj:name=makeTaeTable,mod=-1,claidx=-1");
                                      return help;
                                  },
                                  {},
                                  true});
}
