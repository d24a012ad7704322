// The telegram tabs of a session with the TEMP of a flight, plainly and with
// group descriptions under the mouse, in both designs, grabbed from a real
// display for a person to look at.
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/textViews/telegrams/formattedTextStreamViewer.h"
#include "gui/widgets/textViews/telegrams/telegrammTextViewer.h"
#include "gui/widgets/textViews/telegrams/telegrammsGuiTabsWorker.h"
#include "support/screenshotCheck.h"
#include "telegramViewsTestSupport.h"

#include <QMouseEvent>
#include <QTabWidget>
#include <QTextEdit>

namespace {

class TelegramTabsScreenshot : public telegramViewsTest::telegramViewsFixture, public telegramTabsOwner {
protected:
    void SetUp() override {
        telegramViewsFixture::SetUp();
        soundingTest::flight_t flight;
        flight.topPressure = 90;
        telegramViewsTest::fillFlight(*table, 3400, flight);
    }
    std::shared_ptr<meteoSession::MeteoSessionController> getSession() const override { return session; }
    archive::stationHosts_t stationHosts() const override { return hosts; }
};

TEST_F(TelegramTabsScreenshot, TempTabPlainAndDescribed) {
    KV_SKIP_WITHOUT_SCREEN();
    auto& o = sessionOptions();
    o.setLLong("guitlg.count", 2);
    o.setString("guitlg.0.fmt", "fm-35", false);
    o.setString("guitlg.0.cfg", "default", false);
    o.setString("guitlg.0.name", "TEMP", false);
    o.setString("guitlg.1.fmt", "cnt", false);
    o.setString("guitlg.1.cfg", "default", false);

    for (const auto& [design, name] : {std::pair{DesignConfig::designLightIndex, "light"},
                                       std::pair{DesignConfig::designDarkIndex, "dark"}}) {
        DesignConfig::instance().setDesign(design);
        app_->getOptions()->setBool(telegrammTextViewer::modeKey("fm-35", "default"), false, false);
        QTabWidget tabs;
        tabs.addTab(new QWidget, "T/H");
        tabs.addTab(new QWidget, "Wind");
        telegrammsGuiTabsWorker worker;
        worker.setTabWidget(&tabs);
        worker.setOwner(this);
        QObject::connect(&tabs, &QTabWidget::currentChanged, &worker, &telegrammsGuiTabsWorker::tabChanged);
        worker.rebuildTabs();
        tabs.resize(1000, 520);
        tabs.show();
        tabs.setCurrentIndex(2);
        telegrammTextViewer* viewer = worker.currentViewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->plainView()->toPlainText().contains("TTAA"));
        EXPECT_TRUE(kvTest::checkScreenshot(tabs, QString("telegramTabs_plain_%1").arg(name)));

        viewer->setShowDescriptions(true);
        formattedTextStreamViewer* view = viewer->formattedView();
        view->ensureLayout();
        // The mouse on the first group of the second line: its heading path in the box.
        const formattedTextStreamViewer::textLine_t* target = nullptr;
        int breaks = 0;
        for (const auto& piece : view->pieces()) {
            breaks += piece.kind == formattedTextStreamViewer::textLine_t::kindBreak;
            if (breaks == 1 && piece.kind == 0 && !piece.description.empty()) {
                target = &piece;
                break;
            }
        }
        ASSERT_NE(target, nullptr);
        const QPoint at(int(target->x + target->width / 2), int(target->y + target->height / 2));
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        EXPECT_TRUE(view->hoverValid());
        EXPECT_TRUE(kvTest::checkScreenshot(tabs, QString("telegramTabs_described_%1").arg(name)));
        EXPECT_FALSE(view->hoverBoxRect().isEmpty());
        tabs.hide();
    }
    DesignConfig::instance().setDesign(DesignConfig::designLightIndex);
}

} // namespace
