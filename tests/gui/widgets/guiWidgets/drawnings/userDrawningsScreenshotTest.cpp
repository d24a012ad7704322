// The "User drawnings" tab with two charts over a two-hour made-up ascent, in
// each design, saved for a person to look at (build/test-artefacts/).
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/guiWidgets/drawnings/userDrawningsEditor.h"
#include "gui/widgets/guiWidgets/drawnings/userDrawningsWidget.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionsHolder.h"
#include "support/designParam.h"
#include "support/guiTestApp.h"
#include "support/modalWatcher.h"
#include "support/screenshotCheck.h"
#include "support/syntheticProfile.h"
#include "support/wholeTexts.h"
#include "support/windowShots.h"

#include <QComboBox>
#include <QDialog>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <string>

namespace {

class UserDrawningsScreenshot : public kvTest::appFolderTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { DesignConfig::instance().setDesign(GetParam()); }
    void TearDown() override {
        DesignConfig::instance().loadFromOptions(&kvTest::guiApplication());
        appFolderTest::TearDown();
    }
};

class UserDrawningsEditorScreenshot : public kvTest::appFolderTest {};

} // namespace

TEST_P(UserDrawningsScreenshot, TwoCharts) {
    KV_SKIP_WITHOUT_SCREEN();
    auto session = makeApp().getSession(0);
    ASSERT_TRUE(session);
    kvTest::appendSyntheticRecords(*session->getTelemetryData(), 0, 7200);
    QTabWidget window;
    auto* charts = new userDrawningsWidget(nullptr, session);
    window.addTab(charts, "User drawnings");
    userDrawning_t thermo;
    thermo.name = "Temperature and humidity";
    thermo.series.push_back({"tmprf", "hphef", 30, 2.0, 1});
    thermo.series.push_back({"humf", "hphef", 31, 1.5, 2});
    charts->addOrUpdate(thermo);
    userDrawning_t wind;
    wind.name = "Wind";
    wind.series.push_back({"spdf", "hphef", 32, 2.0, 1});
    charts->addOrUpdate(wind);
    ASSERT_EQ(charts->tabWidget()->count(), 2);
    window.resize(900, 600);
    const QString name = GetParam() == DesignConfig::designDarkIndex ? "widgets_userdrawnings_dark"
                                                                      : "widgets_userdrawnings_light";
    ASSERT_TRUE(kvTest::checkScreenshot(window, name, 8));
}

INSTANTIATE_TEST_SUITE_P(BothDesigns, UserDrawningsScreenshot,
                         ::testing::Values(DesignConfig::designLightIndex, DesignConfig::designDarkIndex),
                         kvTest::designName);

// The chart editor over a chart of two series, in both languages, at its
// opening and minimum sizes; it shows only modally, so it is shot while open.
TEST_F(UserDrawningsEditorScreenshot, EditorInBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    auto& app = makeApp();
    auto session = app.getSession(0);
    ASSERT_TRUE(session);
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        // Each opens at the first opening's size, not at the size the last one left.
        app.getOptions()->removeKey(userDrawningsEditor::widthKey);
        app.getOptions()->removeKey(userDrawningsEditor::heightKey);
        kvTest::russianTranslation translation(language.russian);
        userDrawning_t thermo;
        thermo.uid = "t0";
        thermo.name = "T, U";
        thermo.series.push_back({"tmprf", "hphef", 30, 2.0, 1});
        thermo.series.push_back({"humf", "hphef", 31, 1.5, 2});
        userDrawningsEditor editor(nullptr, session);
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& dialog) {
            // The colour and line boxes show their whole texts beside their
            // swatches at the opening size.
            QTableWidget* table = editor.table();
            QCoreApplication::processEvents(); // the view places its cell widgets on its posted layout
            // An axis box that is too narrow for its column's name holds it as its tool tip.
            for (int row = 0; row < table->rowCount(); ++row)
                for (int column : {0, 1})
                    if (auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, column))) {
                        EXPECT_EQ(box->toolTip(), box->currentText());
                    }
            for (int row = 0; row < table->rowCount(); ++row)
                for (int column : {2, 3})
                    if (auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, column))) {
                        const QRect field = kvTest::comboTextField(*box);
                        const int needs = box->fontMetrics().horizontalAdvance(box->currentText()) +
                                          box->iconSize().width() + 4;
                        EXPECT_GE(field.width(), needs) << box->currentText().toStdString();
                    }
            kvTest::shootWindow(dialog, "userDrawningsEditor", language.name);
            static_cast<QDialog&>(dialog).reject();
        });
        EXPECT_FALSE(editor.editDefinition(thermo));
        EXPECT_TRUE(watcher.allHandled());
    }
}
