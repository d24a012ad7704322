// The set editor: Next walks the set's pages and gives way to Close on the
// last; how the window was left is the result; sizes are kept per set in the
// application options, stored on a close event only (not after Escape); a
// table change rebuilds a builder's set and keeps the path and the focus.
#include "configTestSupport.h"

#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "options/kvOptionsHolder.h"
#include "options/optionsApplication.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/timerMarker.h"
#include "support/waitUntil.h"
#include "support/windowSizes.h"

namespace {

// Gives the dialog just what these tests need from an application: an identifier and an options
// holder in memory, where the window sizes are kept. The other two lookups return null.
class fakeApplication : public kvOptions::optionsApplication {
public:
    std::shared_ptr<kvOptions::kvOptionsHolder> getOptions() const override { return options; }
    std::shared_ptr<kvOptions::optionsInterface> getOptionsHolder(int, const std::string&) const override {
        return {};
    }
    std::string getAppId() const override { return "testApp"; }
    std::shared_ptr<kvOptions::configurationTree> getConfigurationTree() const override { return {}; }

    std::shared_ptr<kvOptions::kvOptionsHolder> options = std::make_shared<kvOptions::kvOptionsHolder>("app");
};

// A set in the map of configTest::mapSet, but owned by the fake application.
struct appSet {
    // The text getter and setter capture this object's address, so it must neither move nor be
    // copied and has to live as long as its set is in use.
    explicit appSet(fakeApplication& application, const std::string& owner = "setA")
        : set(std::make_shared<kvOptions::kvOptDescriptors>(&application)) {
        set->setOwner(kvOptions::ownerInterface, owner);
        set->setTextGetter([this](kvOptions::kvOptionDescriptor* d, kvOptions::optionValueAttributes_t*) {
            // Reading a key that has no value yet adds an empty entry, so fields start out empty
            // without any preparation.
            return values[d->shortKey()];
        });
        set->setTextSetter([this](kvOptions::kvOptionDescriptor* d, kvOptions::optionValueAttributes_t*,
                                  const std::string& text) { values[d->shortKey()] = text; });
    }
    // The running order number keeps the options in the sequence they were added. Options with the
    // same page text share one page.
    void add(const std::string& page, const std::string& key) {
        auto d = set->newDescriptor(false);
        d->setPage(page)
            .setKey(key)
            .setCaption("Caption " + key)
            .setValueType(kvOptions::dvtString)
            .setOrder(order++);
    }
    std::shared_ptr<kvOptions::kvOptDescriptors> set;
    std::map<std::string, std::string> values;
    int order = 0;
};

class setEditor : public ::testing::Test {
protected:
    // Returns -1 when the key is absent. A stored size is not negative, so -1 means that nothing
    // was written.
    int64_t stored(const std::string& key) {
        return application.options->getLLong(prefix + key, int64_t(-1));
    }

    // Declared before the set, which is built on a pointer to it.
    fakeApplication application;
    appSet three{application};
    // The key prefix contains the owner's name, which is what separates the sizes of one set from
    // those of another.
    const std::string prefix = "optsdlg.descs(3_setA)";
    int refresh = 0;
};

QString currentPage(optionsDescriptorsSetEditDialog& dialog) {
    return QString::fromStdString(dialog.page()->pathFilter());
}

} // namespace

TEST_F(setEditor, NextWalksThePagesAndGivesWayToCloseOnTheLast) {
    for (const char* page : {"A", "B", "C"})
        three.add(page, std::string("k") + page);
    optionsDescriptorsSetEditDialog dialog(nullptr, three.set, refresh, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Configuration");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    ASSERT_EQ(dialog.pageCount(), 3);
    ASSERT_NE(dialog.nextButton(), nullptr);
    // The list starts with the page shown on opening and each of the two clicks adds one more,
    // which makes three entries.
    QStringList walked{currentPage(dialog)};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(dialog.nextButton()->isEnabled());
        // Enter follows the default button, so it means Next on the earlier pages and Close on the
        // last one.
        EXPECT_TRUE(dialog.nextButton()->isDefault());
        EXPECT_FALSE(dialog.closeButton()->isDefault());
        QTest::mouseClick(dialog.nextButton(), Qt::LeftButton);
        walked << currentPage(dialog);
    }
    EXPECT_EQ(walked, (QStringList{"A", "B", "C"}));
    EXPECT_FALSE(dialog.nextButton()->isEnabled()) << "the last page";
    EXPECT_TRUE(dialog.closeButton()->isDefault());
}

TEST_F(setEditor, ASinglePageHasNoNextAndCloseIsTheDefault) {
    three.add("Only", "k1");
    three.add("Only", "k2");
    optionsDescriptorsSetEditDialog dialog(nullptr, three.set, refresh, nullptr);
    // The button is not created at all, as opposed to being disabled, so code that uses
    // nextButton() must allow for null.
    EXPECT_EQ(dialog.nextButton(), nullptr);
    EXPECT_TRUE(dialog.closeButton()->isDefault());
}

TEST_F(setEditor, TheWayOutIsTheResultAndOnlyACloseEventStoresTheSizes) {
    three.add("One", "k1");
    three.add("Two", "k2");
    struct way {
        const char* name;
        std::function<void(QWidget&)> leave;
        bool accepted;
        bool stored;
    };
    // Escape rejects the dialog without a close event, so nothing is stored. Closing from the
    // title bar stores the sizes but is no acceptance. The Close button does both.
    const way ways[] = {
        {"Escape", [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); }, false, false},
        {"title bar", [](QWidget& w) { w.close(); }, false, true},
        {"Close",
         [](QWidget& w) {
             auto* dialog = qobject_cast<optionsDescriptorsSetEditDialog*>(&w);
             ASSERT_NE(dialog, nullptr);
             QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
         },
         true, true},
    };
    // The last name is "stores" and not "stored", because the fixture's stored() is called inside
    // the loop and would be hidden.
    for (const auto& [name, leave, accepted, stores] : ways) {
        SCOPED_TRACE(name);
        // Clears what an earlier way out has stored, so that each case opens with the default
        // size.
        application.options->remove("optsdlg.");
        kvTest::modalWatcher watcher(true);
        QSize opened;
        QList<int> split;
        // The capture names "leave" explicitly because C++17 does not let a lambda capture a
        // structured binding directly.
        watcher.expect([&, &leave = leave](QWidget& w) {
            // Sizes are taken while the window is open; by the time editSet() returns, the dialog
            // can no longer be asked.
            opened = w.size();
            split = static_cast<optionsDescriptorsSetEditDialog&>(w).splitter()->sizes();
            leave(w);
        });
        EXPECT_EQ(optionsDescriptorsSetEditDialog::editSet(nullptr, three.set, refresh), accepted);
        EXPECT_TRUE(watcher.allHandled());
        EXPECT_EQ(opened, QSize(800, 600)) << "nothing stored yet";
        ASSERT_EQ(split.size(), 2);
        // 200 : 600 spread over what the window gives the splitter.
        EXPECT_NEAR(double(split[0]) / double(split[0] + split[1]), 0.25, 0.02);
        if (stores) {
            EXPECT_EQ(stored(".width"), 800);
            EXPECT_EQ(stored(".height"), 600);
            // The stored parts are compared with the ones read from the open splitter and not with
            // 200 and 600, since the real widths depend on the space available.
            EXPECT_EQ(stored(".splsz.0"), split[0]);
            EXPECT_EQ(stored(".splsz.1"), split[1]);
        } else {
            EXPECT_EQ(stored(".width"), -1);
        }
    }
}

TEST_F(setEditor, SizesComeBackPerSet) {
    three.add("One", "k1");
    // The sizes have to be in the options before the dialog is built, because its constructor
    // applies them.
    application.options->setLLong(prefix + ".width", 700);
    application.options->setLLong(prefix + ".height", 500);
    {
        optionsDescriptorsSetEditDialog dialog(nullptr, three.set, refresh, nullptr);
        EXPECT_EQ(dialog.size(), QSize(700, 500));
    }
    // A size stored beyond this screen (a larger screen's, or one a long value once widened) stays within it.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Both sides are made too large, by 300 and 200, and the dialog must come back at exactly the
    // available size in each direction.
    application.options->setLLong(prefix + ".width", room.width() + 300);
    application.options->setLLong(prefix + ".height", room.height() + 200);
    {
        optionsDescriptorsSetEditDialog dialog(nullptr, three.set, refresh, nullptr);
        EXPECT_EQ(dialog.size(), room);
    }
    // This set uses the same application, whose options still hold the oversized values for
    // "setA". Opening at 800 x 600 shows that they are not picked up.
    appSet other(application, "setB");
    other.add("One", "k1");
    optionsDescriptorsSetEditDialog dialog(nullptr, other.set, refresh, nullptr);
    EXPECT_EQ(dialog.sizeKeyPrefix(), "optsdlg.descs(3_setB)");
    EXPECT_EQ(dialog.size(), QSize(800, 600)) << "another owner has keys of its own";
}

TEST_F(setEditor, ATableChangeRebuildsABuildersSetOnTheSamePathAndFocus) {
    int builds = 0;
    // Each build makes a fresh set with the same pages, as a session's prefly subset does.
    auto sets = std::make_shared<std::vector<std::unique_ptr<appSet>>>();
    optionsDescriptorsSetEditDialog::builder_t builder =
        [&](auto, std::shared_ptr<kvOptions::kvOptDescriptors>& set) {
            ++builds;
            // Held by pointer so that the object stays at its address while the vector grows; the
            // set's getter and setter point into it. The vector also outlives the dialog, which
            // may still use a set from an earlier build.
            auto made = std::make_unique<appSet>(application);
            for (const char* page : {"A", "B"}) {
                made->add(page, std::string("a") + page);
                made->add(page, std::string("b") + page);
            }
            set = made->set;
            sets->push_back(std::move(made));
            return true;
        };
    optionsDescriptorsSetEditDialog dialog(nullptr, builder, refresh, nullptr);
    dialog.show();
    // A field can only hold the keyboard focus in the active window, and the test depends on which
    // field has it.
    QApplication::setActiveWindow(&dialog);
    ASSERT_EQ(builds, 1);
    QTest::mouseClick(dialog.nextButton(), Qt::LeftButton);
    const auto edits = dialog.page()->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    // The second of the two fields is used, so that a rebuilt page which merely focuses its first
    // field would fail.
    edits[1]->setFocus();
    QCoreApplication::processEvents();
    const std::string focused = dialog.page()->focusedOptionId();
    // An empty id would make the later comparison pass without any focus at all.
    ASSERT_FALSE(focused.empty());

    // Both signals are emitted before the event loop runs again, so they must be merged into one
    // rebuild: the count goes from 1 to 2, not to 3.
    emit dialog.page()->onConfigTableChanged();
    emit dialog.page()->onConfigTableChanged();
    // The dialog answers each change with a timer of 1 ms.
    ASSERT_TRUE(kvTest::passStartedTimers(1));
    EXPECT_EQ(builds, 2) << "two changes, one rebuild";
    EXPECT_EQ(currentPage(dialog), "B");
    // The rebuilt page takes the focus once its new fields are shown.
    EXPECT_TRUE(kvTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return dialog.page()->focusedOptionId() == focused;
    })) << dialog.page()->focusedOptionId();

    // A ready set is never rebuilt.
    appSet ready(application);
    ready.add("One", "k1");
    optionsDescriptorsSetEditDialog plain(nullptr, ready.set, refresh, nullptr);
    emit plain.page()->onConfigTableChanged();
    ASSERT_TRUE(kvTest::passStartedTimers(1));
    EXPECT_EQ(builds, 2);
}

// A set editor opened from another covers it whole, its button row included,
// even after the operator made the outer one larger.
TEST_F(setEditor, ANestedEditorCoversTheOuterButtonRow) {
    three.add("One", "k1");
    three.add("Two", "k2");
    optionsDescriptorsSetEditDialog outer(nullptr, three.set, refresh, nullptr);
    // Larger than the default 800 x 600, so a nested dialog that merely opened at its default size
    // would leave part of the outer one uncovered.
    outer.resize(1000, 700);
    outer.show();
    // Lets the layout settle, so the nested dialog is built over the outer one's real geometry.
    QCoreApplication::processEvents();
    appSet step(application, "step");
    step.add("Step", "s1");
    optionsDescriptorsSetEditDialog nested(nullptr, step.set, refresh, &outer);
    nested.show();
    QCoreApplication::processEvents();
    // The button's rectangle is converted to screen coordinates because the frame geometry of a
    // top-level window is given in them too.
    const QRect outerButtons(outer.closeButton()->mapToGlobal(QPoint(0, 0)), outer.closeButton()->size());
    EXPECT_TRUE(nested.frameGeometry().contains(outerButtons))
        << "nested " << nested.frameGeometry().x() << "," << nested.frameGeometry().y() << " "
        << nested.width() << "x" << nested.height();
    EXPECT_GE(nested.width(), outer.width());
    EXPECT_GE(nested.height(), outer.height());
}

// At its least size the editor shows a short page's rows whole, unscrolled,
// and asks no more than the screen's height for a long page, which scrolls.
TEST_F(setEditor, ItsLeastSizeShowsAShortPageWholeAndFitsTheScreen) {
    struct case_t {
        const char* page;
        int rows;
        bool whole;
    };
    const case_t cases[] = {{"Short", 8, true}, {"Long", 80, false}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.page);
        // The page name also serves as the owner, so each case has size keys of its own.
        appSet rows(application, c.page);
        for (int i = 0; i < c.rows; ++i)
            rows.add(c.page, c.page + std::to_string(i));
        optionsDescriptorsSetEditDialog dialog(nullptr, rows.set, refresh, nullptr);
        dialog.show();
        // The dialog is shown first, so that its rows have been laid out before it is shrunk.
        kvTest::resizeToLeast(dialog);
        // The page is a scroll area: widget() is the full content and viewport() the part that can
        // be seen. The page is whole when the first is no higher than the second, expected for 8
        // rows and not for 80.
        const int content = dialog.page()->widget()->height();
        const int shown = dialog.page()->viewport()->height();
        EXPECT_EQ(content <= shown, c.whole) << content << " high in " << shown;
        // Guards the next line, which dereferences the screen.
        ASSERT_NE(dialog.screen(), nullptr);
        EXPECT_LE(dialog.height(), dialog.screen()->availableGeometry().height());
    }
}

TEST_F(setEditor, SetEditorScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    // The slash makes "Station/Antenna" a path below "Station", so the picture includes a nested
    // entry in the page tree.
    for (const char* page : {"Station", "Station/Antenna", "Messages"}) {
        three.add(page, std::string(page) + ".name");
        three.add(page, std::string(page) + ".code");
    }
    // The key is the page name followed by ".name", as built in the loop above. This gives one
    // field a text while the others stay empty.
    three.values["Station.name"] = "Upper-air station 27612";
    for (const auto& language : kvTest::bothLanguages) {
        // Set up before the dialog so that its texts are created in the chosen language.
        kvTest::russianTranslation translation(language.russian);
        optionsDescriptorsSetEditDialog dialog(nullptr, three.set, refresh, nullptr);
        EXPECT_TRUE(
            kvTest::checkScreenshot(dialog, QString("optionsDescriptorsSetEditDialog-") + language.name));
        // The second picture shows the same dialog at its minimum size, where cramped rows or
        // cut-off texts would be seen.
        dialog.resize(dialog.minimumSize());
        EXPECT_TRUE(
            kvTest::checkScreenshot(dialog, QString("optionsDescriptorsSetEditDialog-min-") + language.name));
    }
}
