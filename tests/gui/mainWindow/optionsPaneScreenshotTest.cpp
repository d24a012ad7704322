// The Options pane on a display, in both designs: a page with every kind of
// editor (numbers with units, a secret, a choice, check box, button, text
// and script editors, a table with its tool bar) under a search with hits;
// saved for a person to look at.
#include "mainWindowTestSupport.h"

#include "appCore/kvAppConfiguration.h"
#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "support/guiTestApp.h"
#include "support/screenshotCheck.h"

#include "gui/widgets/config/qOptionsTable.h"

#include <QLineEdit>

namespace {

class optionsPaneScreenshot : public kvTest::mainWindowTest {
protected:
    void TearDown() override {
        mainWindowTest::TearDown();
        DesignConfig::instance().loadFromOptions(&kvTest::guiApplication());
    }
    void addKinds() {
        auto holder = app_->getOptions();
        holder->setLLong("zk.count", 12);
        holder->setDouble("zk.height", 1250.5, false);
        holder->setString("zk.name", "Station north", false);
        holder->setString("zk.secret", "hunter2", false);
        holder->setLLong("zk.mode", 1);
        holder->setBool("zk.on", true, false);
        holder->setString("zk.notes", "Sounding at 00 and 12 UTC\nBackup receiver on the roof", false);
        holder->setString("zk.script", "-- a check\nlocal x = 10\nif x > 5 then\n    print('big')\nend",
                          false);
        for (int r = 0; r < 3; ++r) {
            const std::string row = "zk.tbl.cv." + std::to_string(r) + ".";
            holder->setString(row + "name", std::string("Receiver ") + char('A' + r), false);
            holder->setLLong(row + "n", 400 + r);
        }
        holder->setLLong("zk.tbl.rows", 3);
        const auto set = app_->getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
        const auto add = [&](const std::string& key, const std::string& caption, int type,
                             const std::string& group) -> kvOptions::kvOptionDescriptor& {
            auto d = set->newDescriptor(false);
            d->setPage("Zeta/Kinds")
                .setKeyPrefix("")
                .setKey(key)
                .setCaption(caption)
                .setValueType(type)
                .setGroup(group);
            return *d;
        };
        add("zk.count", "Sondes in stock", kvOptions::dvtInteger, "Station");
        add("zk.height", "Height", kvOptions::dvtDouble, "Station").setUnits("m");
        add("zk.name", "Station name", kvOptions::dvtString, "Station");
        add("zk.secret", "Access key", kvOptions::dvtString, "Station").setPassword(true);
        add("zk.mode", "Mode", kvOptions::dvtInteger, "Station")
            .addChoice("0", "Nearby")
            .addChoice("1", "Faraway");
        add("zk.on", "Automatic start", kvOptions::dvtBool, "Station");
        add("zk.run", "Run the check now", kvOptions::dvtButton, "Station");
        auto& table = add("zk.tbl", "Receivers", kvOptions::dvtTable, "Radio");
        rows = std::make_shared<kvOptions::kvOptionsLinkedCollection>("zk", holder);
        table.setAccessMask(127).setLinkedCollection(rows);
        table.setTableHandler(std::make_shared<kvOptions::tableDescriptorHandlerStd>(
            set->findByShortKey("zk.tbl"), set, std::weak_ptr<kvOptions::configurationOwner>(), "tbl",
            kvOptions::tableColumnsList_t{{"name", dt::trString("Name"), 2},
                                          {"n", dt::trString("Channel"), 0}}));
        add("zk.notes", "Notes", kvOptions::dvtString, "Texts").setMultiLine(true);
        add("zk.script", "Check script", kvOptions::dvtString, "Texts")
            .setMultiLine(true)
            .setEditorLanguage("lua");
    }
    // Where the table's rows live; the option only refers to it.
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> rows;
};

} // namespace

TEST_F(optionsPaneScreenshot, EveryEditorKindScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    for (const auto& d : kvTest::bothDesigns) {
        SCOPED_TRACE(d.name);
        controller_.reset();
        app_.reset();
        DesignConfig::instance().setDesign(d.design);
        configure(windowed);
        auto& window = open();
        addKinds();
        window.resize(1100, 850);
        kvTest::selectPane(window, "Options");
        auto& options = *window.options();
        ASSERT_TRUE(options.tree()->selectConfigPath("Zeta/Kinds", ""));
        options.searchField()->setText("station");
        EXPECT_EQ(options.optionPage()->rows().size(), 10u);
        for (const auto& r : options.optionPage()->rows())
            if (r.tableModel) {
                EXPECT_EQ(r.tableModel->rowCount(), 3);
            }
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("optionsPane_") + d.name, 8));
        // The text and script editors at the foot of the page.
        const auto& last = options.optionPage()->rows().back();
        options.optionPage()->ensureWidgetVisible(last.editor);
        last.editor->setFocus();
        EXPECT_TRUE(kvTest::checkScreenshot(window, QString("optionsPane_texts_") + d.name, 8));
    }
}
