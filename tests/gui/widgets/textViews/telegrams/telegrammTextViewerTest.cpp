// The telegram viewer over a session with the formats registry: it follows
// the session's change counter, shows the FM 35 TEMP of a flight, switches
// between the plain and the described view, keeps the reader's place, and
// reports what it cannot form.
#include "gui/widgets/textViews/telegrams/telegrammTextViewer.h"

#include "gui/widgets/textViews/telegrams/formattedTextStreamViewer.h"
#include "gui/widgets/guiWidgets/telemetry/qSpecpointsToolBar.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "support/timerMarker.h"
#include "telegramViewsTestSupport.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    ASSERT_TRUE(kvTest::passTicks(telegrammTextViewer::updatePeriodMs, 3));
    EXPECT_EQ(behaviour->writes, afterData);

    // A hidden viewer forms nothing, even when the data changes.
    v.hide();
    appendFlight(*table, 25, 5);
    ASSERT_TRUE(kvTest::passTicks(telegrammTextViewer::updatePeriodMs, 3));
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

// The groups of a described telegram, text and description, read by the
// block layout the writer documents (formats/telegramTextWriter.h).
std::vector<std::pair<std::string, std::string>> describedGroups(const std::string& stream) {
    std::vector<std::pair<std::string, std::string>> groups;
    size_t at = 0;
    const auto until = [&](char end) {
        const size_t stop = std::min(stream.find(end, at), stream.size());
        std::string text = stream.substr(at, stop - at);
        at = stop + 1;
        return text;
    };
    while (at < stream.size()) {
        const char lead = stream[at++];
        if (lead == '\x01' && at < stream.size()) { // heading: 1D level | 1E level kind value(4), text, 17
            at += stream[at] == '\x1e' ? 7 : 2;
            until('\x17');
        } else if (lead == '\x02') { // group: text 03 [1C kind value(4)] (12 | 11 value(8) decimals(4)) text 04
            std::string text = until('\x03');
            if (at >= stream.size())
                break;
            if (stream[at] == '\x1c')
                at += 6;
            at += stream[at] == '\x11' ? 13 : 1;
            groups.emplace_back(std::move(text), until('\x04'));
        }
    }
    return groups;
}

// The formats that embed descriptions, each through both views of one flight:
// the described stream, read back into pieces, is the plain telegram, and
// every group in it keeps its description.
TEST_F(TelegramViewer, DescribedTelegramsReadBackAsThePlainOnes) {
    soundingTest::flight_t flight;
    flight.topPressure = 100;
    telegramViewsTest::fillFlight(*table, 2400, flight);
    for (const char* formatId : {"fm-35", "tae3", "tae16"}) {
        SCOPED_TRACE(formatId);
        viewer.reset();
        app_->getOptions()->setBool(telegrammTextViewer::modeKey(formatId, "default"), false, false);
        open(formatId);
        // The plain view shows line ends as one '\n' each.
        const QString plain = plainText();
        ASSERT_GT(plain.size(), 100) << plain.toStdString();
        ASSERT_FALSE(plain.contains("Data is not formed")) << plain.toStdString();

        viewer->setShowDescriptions(true);
        ASSERT_TRUE(viewer->formattedView()->isVisible());
        QString joined;
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto& piece : viewer->formattedView()->pieces()) {
            if (piece.kind == formattedTextStreamViewer::textLine_t::kindBreak) {
                joined += '\n';
                continue;
            }
            joined += piece.text;
            if (!piece.description.empty())
                shown.emplace_back(piece.text.toStdString(), piece.description);
        }
        EXPECT_EQ(joined.toStdString(), plain.toStdString());

        // The same stream as the viewer's, read here by the documented layout.
        const auto format = host->registry().makeFormat(formatId);
        ASSERT_TRUE(format);
        formats::fmtIOContext_t context(meteoSession::sourceOfSession(session), table, 1, format.get(),
                                        app_->formatIO(), "default");
        context.setWithDescriptions(true);
        std::stringstream out;
        ASSERT_TRUE(format->saveToStream(out, context, nullptr));
        // Blanks and line ends go out as group records of their own, without description;
        // a group's closing line end is a break of the view.
        auto written = describedGroups(out.str());
        std::erase_if(written, [](const auto& group) {
            return group.first.find_first_not_of(" \r\n") == std::string::npos;
        });
        for (auto& group : written)
            group.first.erase(group.first.find_last_not_of("\r\n") + 1);
        EXPECT_GT(written.size(), 20u);
        for (const auto& [text, description] : written)
            EXPECT_FALSE(description.empty()) << "group \"" << text << "\"";
        EXPECT_EQ(shown, written);
    }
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
    ASSERT_TRUE(kvTest::passTicks(telegrammTextViewer::updatePeriodMs, 3));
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
