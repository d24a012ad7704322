// Pages whose names begin alike ("Quilm-S7" and "Quilm-S7-NMEA") on the demo
// station with its decoders: each page is titled, listed by the search and
// opened by a click on a hit as itself, never as the sibling whose name is a
// prefix of its own; shot on a display.
#include "demoStationTest.h"

#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "support/screenshotCheck.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The raw (untranslated) name of a tree item, as the page paths spell it.
QString rawName(const QTreeWidgetItem* item) {
    return item->text(1);
}

// Whether another child of the item's parent has a name that the item's own
// begins with, or that begins with the item's.
bool hasNamesake(const QTreeWidgetItem* item) {
    const QTreeWidgetItem* parent = item->parent();
    if (!parent)
        return false;
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* sibling = parent->child(i);
        if (sibling != item && rawName(sibling) != rawName(item) &&
            (rawName(sibling).startsWith(rawName(item)) || rawName(item).startsWith(rawName(sibling))))
            return true;
    }
    return false;
}

// The titles of the items from the set's root down to the item, as the tree shows them.
QString shownPath(const QTreeWidgetItem* item) {
    QStringList names;
    for (const QTreeWidgetItem* at = item; at; at = at->parent())
        names.prepend(at->text(0));
    return names.join('/');
}

struct namesakePage_t {
    QTreeWidgetItem* item = nullptr;
    std::shared_ptr<kvOptions::kvOptDescriptors> set;
    std::string page;
};

class optionTreeNamesakes : public kvTest::demoStationTest {
protected:
    // The demo station in that language with its Options pane shown.
    optionsPane& openPane(const char* language) {
        auto& window = openStation(language);
        kvTest::selectPane(window, window.options()->title());
        QCoreApplication::processEvents();
        return *window.options();
    }

    // Every page (a folder with options of its own) that has, or lies below a
    // folder that has, a sibling whose name begins with its own or with which
    // its own begins.
    static std::vector<namesakePage_t> namesakePages(widgetConfigTreeWidget& tree) {
        std::vector<namesakePage_t> pages;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
            QTreeWidgetItem* item = *it;
            if (!item->parent() || !tree.hasOptions(item))
                continue;
            bool namesake = false;
            for (const QTreeWidgetItem* at = item; at && !namesake; at = at->parent())
                namesake = hasNamesake(at);
            if (!namesake)
                continue;
            const QTreeWidgetItem* root = item;
            while (root->parent())
                root = root->parent();
            for (const auto& set : tree.configSets())
                if (set && QString::fromStdString(set->ownerId()) == rawName(root))
                    pages.push_back({item, set, tree.itemConfigPath(item).toStdString()});
        }
        return pages;
    }

    // An option of the page to search for: one whose caption a namesake page
    // shares, when there is one, so that the search lists both.
    static kvOptions::kvOptDescriptors::descriptorPtr optionOf(const namesakePage_t& page) {
        kvOptions::kvOptDescriptors::descriptorPtr first;
        const auto guard = page.set->lockRead();
        for (const auto& d : page.set->descriptors()) {
            if (!d || d->page() != page.page || d->caption().empty() || d->isPassword() ||
                d->valueType() == kvOptions::dvtTable || d->valueType() == kvOptions::dvtButton)
                continue;
            if (!first)
                first = d;
            for (const auto& other : page.set->descriptors())
                if (other && other != d && other->page() != page.page && other->caption() == d->caption())
                    return d;
        }
        return first;
    }

    static QString translatedCaption(const kvOptions::kvOptionDescriptor& d) {
        return QCoreApplication::translate(d.ownerClass().c_str(), d.caption().c_str());
    }
};

} // namespace

TEST_F(optionTreeNamesakes, EachPageIsTitledListedAndOpenedAsItself) {
    for (const char* language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        optionsPane& pane = openPane(language);
        widgetConfigTreeWidget& tree = *pane.tree();
        const auto pages = namesakePages(tree);
        std::string listed;
        for (const auto& p : pages)
            listed += "  " + p.set->ownerId() + ": " + p.page + "\n";
        // The decoders' pages of the two S7 models at least, each under its own name.
        EXPECT_NE(listed.find(": Decoders/Quilm-S7\n"), std::string::npos) << listed;
        EXPECT_NE(listed.find(": Decoders/Quilm-S7-NMEA"), std::string::npos) << listed;
        RecordProperty(std::string("pages-") + language, listed);
        // Values that tell the pages apart: each page's option set to a value of its own.
        int mark = 0;
        for (const auto& p : pages)
            if (const auto d = optionOf(p); d && (d->valueType() == kvOptions::dvtDouble ||
                                                  d->valueType() == kvOptions::dvtInteger))
                p.set->setValueFromText(d, std::to_string(++mark));

        for (const auto& p : pages) {
            const std::string where = p.set->ownerId() + ": " + p.page;
            SCOPED_TRACE(where);
            const QString title = shownPath(p.item);
            // Its title when the tree opens it.
            tree.selectItem(p.item);
            QCoreApplication::processEvents();
            EXPECT_EQ(pane.pathLabel()->text().toStdString(), title.toStdString());

            const auto option = optionOf(p);
            ASSERT_TRUE(option) << "a page with options has one to search for";
            const QString caption = translatedCaption(*option);
            pane.searchField()->setText(caption);
            QListWidget& list = *pane.resultList();
            ASSERT_EQ(static_cast<size_t>(list.count()), pane.results().size());
            QListWidgetItem* hit = nullptr;
            for (size_t i = 0; i < pane.results().size(); ++i) {
                const auto& result = pane.results()[i];
                if (result.set != p.set || result.page != p.page || result.shortKey != option->shortKey())
                    continue;
                hit = list.item(static_cast<int>(i));
                // The hit names the page itself.
                EXPECT_EQ(hit->text().toStdString(), (title + "  >> " + caption).toStdString());
            }
            ASSERT_TRUE(hit) << caption.toStdString() << " lists the page's own option";

            // A click on it opens that page, marks the option and shows the page's own value.
            tree.selectFirstPage();
            QCoreApplication::processEvents();
            list.scrollToItem(hit);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(hit).center());
            QCoreApplication::processEvents();
            EXPECT_EQ(tree.itemConfigPath(tree.currentConfigItem()).toStdString(), p.page);
            EXPECT_EQ(pane.pathLabel()->text().toStdString(), title.toStdString());
            bool marked = false;
            for (const auto& row : pane.optionPage()->rows()) {
                EXPECT_EQ(row.descriptor->page(), p.page) << row.descriptor->shortKey();
                if (row.descriptor->shortKey() != option->shortKey())
                    continue;
                marked = row.editor->styleSheet().contains("#FF2020");
                if (auto* field = qobject_cast<QLineEdit*>(row.editor))
                    EXPECT_EQ(field->text().toStdString(), p.set->getValueText(option));
            }
            EXPECT_TRUE(marked) << "the searched option is marked on its page";
        }
    }
}

// The options of "Quilm-S7-NMEA" reached by a search, at the window's opening size.
TEST_F(optionTreeNamesakes, APageReachedBySearchScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        optionsPane& pane = openPane(language);
        QWidget& window = *pane.page()->window();
        // The station's 1600 x 1000 where the display has the room.
        const QRect screen = window.screen()->availableGeometry();
        window.resize(std::min(window.width(), screen.width()), std::min(window.height(), screen.height()));
        QCoreApplication::processEvents();
        namesakePage_t nmea;
        for (const auto& p : namesakePages(*pane.tree()))
            if (p.item->text(1) == "Quilm-S7-NMEA")
                nmea = p;
        ASSERT_TRUE(nmea.item);
        const auto option = optionOf(nmea);
        ASSERT_TRUE(option);
        nmea.set->setValueFromText(option, "0.5");
        pane.searchField()->setText(translatedCaption(*option));
        QListWidget& list = *pane.resultList();
        for (size_t i = 0; i < pane.results().size(); ++i)
            if (pane.results()[i].page == nmea.page && pane.results()[i].shortKey == option->shortKey())
                list.setCurrentRow(static_cast<int>(i));
        QCoreApplication::processEvents();
        EXPECT_EQ(pane.tree()->currentConfigItem(), nmea.item);
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("optionsPane-namesakeSearch-") + language));
    }
}
