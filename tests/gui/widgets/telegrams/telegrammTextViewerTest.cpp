// The telegram viewer over a session with the formats registry: it follows
// the session's change counter, shows the FM 35 TEMP of a flight, switches
// between the plain and the described view, keeps the reader's place, and
// reports what it cannot form.
#include "gui/widgets/telegrams/telegrammTextViewer.h"

#include "gui/widgets/telegrams/formattedTextStreamViewer.h"
#include "gui/widgets/telemetry/qSpecpointsToolBar.h"
#include "options/kvOptionsHolder.h"
#include "telegramViewsTestSupport.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>
#include <string>

using telegramViewsTest::appendFlight;
using telegramViewsTest::processUntil;

namespace {

class TelegramViewer : public telegramViewsTest::telegramViewsFixture {
protected:
    void TearDown() override {
        viewer.reset();
        telegramViewsFixture::TearDown();
    }
    telegrammTextViewer& open(const std::string& formatId, const std::string& configId = "default") {
        viewer = std::make_unique<telegrammTextViewer>(formatId, configId, session, hosts.formats());
        viewer->resize(900, 500);
        viewer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        viewer->formTelegram();
        return *viewer;
    }
    QString plainText() const { return viewer->plainView()->toPlainText(); }
    bool appOption(const std::string& key, bool& value) { return app_->getOptions()->getBool(key, value); }

    std::unique_ptr<telegrammTextViewer> viewer;
};

TEST_F(TelegramViewer, FollowsTheSessionsChangeCounter) {
    auto& v = open("cnt");
    EXPECT_TRUE(plainText().startsWith("COUNT N0 Cdefault=")) << plainText().toStdString();
    EXPECT_TRUE(v.updateTimer()->isActive());
    EXPECT_EQ(v.updateTimer()->interval(), telegrammTextViewer::updatePeriodMs);
    const int writes = behaviour->writes;

    appendFlight(*table, 0, 25);
    EXPECT_TRUE(processUntil([&] { return plainText().startsWith("COUNT N25 "); }));
    EXPECT_EQ(v.lastDataCounter(), table->changeCounter());
    // Ticks without new data form nothing.
    const int afterData = behaviour->writes;
    EXPECT_EQ(afterData, writes + 1);
    QTest::qWait(3 * telegrammTextViewer::updatePeriodMs);
    EXPECT_EQ(behaviour->writes, afterData);

    // A hidden viewer forms nothing, even when the data changes.
    v.hide();
    appendFlight(*table, 25, 5);
    QTest::qWait(3 * telegrammTextViewer::updatePeriodMs);
    EXPECT_EQ(behaviour->writes, afterData);
    v.show();
    EXPECT_TRUE(processUntil([&] { return plainText().startsWith("COUNT N30 "); }));
}

TEST_F(TelegramViewer, ShowsTheTempOfAFlight) {
    soundingTest::flight_t flight;
    flight.topPressure = 500;
    telegramViewsTest::fillFlight(*table, 1200, flight);
    open("fm-35");
    EXPECT_TRUE(plainText().contains("TTAA")) << plainText().toStdString();
    EXPECT_TRUE(plainText().contains(" 27612 ")) << plainText().toStdString();
    EXPECT_FALSE(plainText().contains("Data is not formed")) << plainText().toStdString();

    viewer->setShowDescriptions(true);
    ASSERT_TRUE(viewer->formattedView()->isVisible());
    EXPECT_FALSE(viewer->plainView()->isVisible());
    const auto& pieces = viewer->formattedView()->pieces();
    const bool described = std::any_of(pieces.begin(), pieces.end(), [](const auto& piece) {
        return piece.text == "TTAA" && !piece.description.empty();
    });
    EXPECT_TRUE(described);
}

TEST_F(TelegramViewer, SwitchesBetweenPlainAndDescribed) {
    appendFlight(*table, 0, 3);
    auto& v = open("cnt", "cfgX");
    EXPECT_TRUE(v.plainView()->isVisible());
    EXPECT_FALSE(v.showDescriptions());
    bool stored = false;
    EXPECT_FALSE(appOption("gui.opt.fmtstream.cnt.cfgX", stored)) << "created only by a switch";

    const int writes = behaviour->writes;
    v.setShowDescriptions(true);
    EXPECT_TRUE(appOption("gui.opt.fmtstream.cnt.cfgX", stored));
    EXPECT_TRUE(stored);
    EXPECT_TRUE(v.showDescriptions());
    EXPECT_TRUE(v.formattedView()->isVisible());
    EXPECT_FALSE(v.plainView()->isVisible());
    const auto& headings = v.formattedView()->headings();
    ASSERT_GE(headings.size(), 3u);
    EXPECT_EQ(headings[1].text, "Part A");
    EXPECT_EQ(headings[2].kind, 1);

    // A click on the group under the temperature heading shows the drawing at the point.
    EXPECT_FALSE(v.drawing()->isVisible());
    emit v.formattedView()->spVisibilitySet(sptTemperature, 1);
    EXPECT_TRUE(v.drawing()->isVisible());
    EXPECT_TRUE(v.toolBar()->isVisible());
    EXPECT_EQ(v.boundKind(), sptTemperature);
    emit v.formattedView()->spVisibilitySet(sptWindSpeed, 2);
    EXPECT_EQ(v.boundKind(), sptWindSpeed);
    // A point chosen in the drawing marks its groups; none clears the marks.
    emit v.drawing()->spSelectionChanged("x", 0, 2);
    EXPECT_EQ(v.formattedView()->selectedKind(), sptWindSpeed);
    EXPECT_EQ(v.formattedView()->selectedDataIndex(), 2);
    emit v.drawing()->spSelectionChanged("x", -1, 2);
    EXPECT_EQ(v.formattedView()->selectedKind(), 0);
    emit v.formattedView()->spVisibilitySet(sptNone, 0);
    EXPECT_FALSE(v.drawing()->isVisible());

    v.setShowDescriptions(false);
    EXPECT_TRUE(v.plainView()->isVisible());
    EXPECT_FALSE(v.formattedView()->isVisible());
    EXPECT_TRUE(plainText().startsWith("COUNT N3 Ccfg"));
    EXPECT_EQ(behaviour->writes, writes + 2) << "each switch forms once";

    // A format that cannot embed descriptions stays plain.
    registerCountFormat(host->registry(), "cnp", behaviour, 1, false);
    app_->getOptions()->setBool("gui.opt.fmtstream.cnp.default", true, false);
    viewer.reset();
    auto& plain = open("cnp");
    EXPECT_TRUE(plain.showDescriptions());
    EXPECT_TRUE(plain.plainView()->isVisible());
    EXPECT_FALSE(plain.formattedView()->isVisible());
    EXPECT_TRUE(plainText().startsWith("COUNT N3 "));
}

TEST_F(TelegramViewer, KeepsTheReadersPlaceOnRefresh) {
    // The configuration id is written into the telegram: a long one makes it taller than the page.
    auto& v = open("cnt", std::string(6000, 'c'));
    QScrollBar* bar = v.plainView()->verticalScrollBar();
    ASSERT_TRUE(processUntil([&] { return bar->maximum() > 40; }));
    bar->setValue(40);
    QTextCursor cursor = v.plainView()->textCursor();
    cursor.setPosition(100);
    v.plainView()->setTextCursor(cursor);
    bar->setValue(40);

    appendFlight(*table, 0, 1);
    ASSERT_TRUE(processUntil([&] { return plainText().startsWith("COUNT N1 "); }));
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(v.plainView()->textCursor().position(), 100);
}

TEST_F(TelegramViewer, ShowsMarkupAsItIs) {
    behaviour->lead = "<b>ZCZC</b> ";
    open("cnt");
    EXPECT_TRUE(plainText().startsWith("<b>ZCZC</b> COUNT N0 ")) << plainText().toStdString();
}

TEST_F(TelegramViewer, ReportsWhatItCannotForm) {
    struct case_t {
        const char* name;
        const char* formatId;
        bool fails;
        bool described;
        const char* message;
    };
    const case_t cases[] = {
        {"unknown format", "nosuch", false, false, "Data is not formed: File format not found!"},
        {"unknown format, descriptions asked", "nosuch", false, true,
         "Data is not formed: File format not found!"},
        {"failing writer", "cnt", true, false, "Data is not formed: the writer says no"},
    };
    for (const case_t& c : cases) {
        behaviour->fails = c.fails;
        app_->getOptions()->setBool(std::string("gui.opt.fmtstream.") + c.formatId + ".default", c.described,
                                    false);
        viewer.reset();
        auto& v = open(c.formatId);
        EXPECT_EQ(plainText(), c.message) << c.name;
        EXPECT_TRUE(v.plainView()->isVisible()) << c.name;
        EXPECT_EQ(v.lastDataCounter(), 0) << c.name;
    }
    // A failed forming is tried again at the next ticks (the session's table
    // counter is not 0) until the writer succeeds; then the ticks rest.
    ASSERT_NE(table->changeCounter(), 0);
    const int writes = behaviour->writes;
    EXPECT_TRUE(processUntil([&] { return behaviour->writes >= writes + 2; }));
    behaviour->fails = false;
    EXPECT_TRUE(processUntil([&] { return plainText().startsWith("COUNT N0 "); }));
    const int succeeded = behaviour->writes;
    QTest::qWait(3 * telegrammTextViewer::updatePeriodMs);
    EXPECT_EQ(behaviour->writes, succeeded);

    // A failure in the described view is a message on the page.
    behaviour->fails = true;
    viewer->setShowDescriptions(true);
    std::string shown;
    for (const auto& piece : viewer->formattedView()->pieces())
        shown += piece.text.toStdString();
    EXPECT_EQ(shown, "Data is not formed: the writer says no");
}

TEST_F(TelegramViewer, RetriesWhenTheWriterAsks) {
    behaviour->resultCode = 300;
    auto& v = open("cnt");
    EXPECT_EQ(v.lastDataCounter(), -1);
    EXPECT_EQ(v.updateTimer()->interval(), 300);
    behaviour->resultCode = 0;
    const int writes = behaviour->writes;
    ASSERT_TRUE(processUntil([&] { return behaviour->writes > writes; }));
    EXPECT_EQ(v.updateTimer()->interval(), telegrammTextViewer::updatePeriodMs);
    EXPECT_EQ(v.lastDataCounter(), table->changeCounter());

    // Longer requests wait at most a second.
    behaviour->resultCode = 5000;
    v.formTelegram();
    EXPECT_EQ(v.updateTimer()->interval(), telegrammTextViewer::longestRetryMs);
}

TEST_F(TelegramViewer, EmptyTableAndGoneSession) {
    // FM 35 of a session without records: the writer's complaint, and another try once data comes.
    auto& v = open("fm-35");
    EXPECT_TRUE(plainText().startsWith("Data is not formed: ")) << plainText().toStdString();
    EXPECT_GT(plainText().size(), QString("Data is not formed: ").size()) << "the writer says why";
    EXPECT_EQ(v.lastDataCounter(), 0);
    open("cnt");
    EXPECT_TRUE(plainText().startsWith("COUNT N0 "));

    // A viewer whose session is gone does nothing.
    telegrammTextViewer orphan("cnt", "default", std::weak_ptr<meteoSession::MeteoSessionController>(), hosts.formats());
    orphan.show();
    const int writes = behaviour->writes;
    orphan.formTelegram();
    orphan.setShowDescriptions(true);
    orphan.updateTimerEvent();
    EXPECT_EQ(behaviour->writes, writes);
    EXPECT_TRUE(orphan.plainView()->toPlainText().isEmpty());
    bool stored = false;
    EXPECT_FALSE(appOption(telegrammTextViewer::modeKey("cnt", "default"), stored));
}

} // namespace
