// The live log view over the application's in-memory logger: records logged
// on any thread appear as rows at the view's next ticks; the view owns the
// capture switch.
#include "gui/widgets/textViews/logsAndDebugs/QRamLogView.h"

#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"
#include "logDialogsTestSupport.h"
#include "support/screenshotCheck.h"
#include "support/timerMarker.h"
#include "support/traceLog.h"

#include <QCheckBox>
#include <QPointer>
#include <QScrollBar>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

KV_LOG_GROUP("tRamView", "Log view test", 4);

namespace {

using logDialogsTest::processUntil;

struct logEmitter {
    void say(const std::string& text) { KVLOGO_W << text; }
};

class QRamLogViewTest : public logDialogsTest::logDialogsFixture {
protected:
    QRamLogViewTest() {
        // Only the test's own statements: the application's threads stay quiet.
        for (logGroup_t* group : logGroups().groups())
            if (group->code() != "tRamView")
                group->setLevel(kvLog::none);
        kvLog::addSink(app_->getRamLogger());
    }
    ~QRamLogViewTest() override {
        delete view_.data();
        kvLog::removeSink(app_->getRamLogger());
    }
    ramLogger& logger() { return *app_->getRamLogger(); }
    QTableWidget& table() { return *view_->findChild<QTableWidget*>(); }
    QStringList row(int r) {
        QStringList cells;
        for (int c = 0; c < table().columnCount(); ++c)
            cells << table().item(r, c)->text();
        return cells;
    }
    // The rows whose message is that text, in table order.
    std::vector<int> rowsWith(const QString& message) {
        std::vector<int> rows;
        for (int r = 0; view_ && r < table().rowCount(); ++r)
            if (table().item(r, 4)->text() == message)
                rows.push_back(r);
        return rows;
    }
    // The rows show the record with that message (bounded wait).
    bool shows(const QString& message) {
        return processUntil([&] {
            for (int r = 0; view_ && r < table().rowCount(); ++r)
                if (table().item(r, 4)->text() == message)
                    return true;
            return false;
        });
    }
    static kvLog::logRecord_t record(std::chrono::system_clock::time_point time, int32_t severity,
                                     const std::string& function, const std::string& message) {
        kvLog::logRecord_t r;
        r.time = time;
        r.severity = severity;
        r.function = function;
        r.file = "/src/kestrovin/meteoSessions/msStateControl/stateControllerFlyUp.cpp";
        r.line = 417;
        r.message = message;
        return r;
    }
    // Records for the view's log: a logger of the process without a file, the test group at tracing.
    kvTest::traceLog trace_{{"tRamView"}};
    QPointer<QRamLogView> view_ = new QRamLogView(*app_, nullptr);
};

TEST_F(QRamLogViewTest, ShowsWhatIsLoggedOnAnyThreadAsItComes) {
    EXPECT_TRUE(logger().isEnabled());
    EXPECT_EQ(view_->windowTitle(), "Log view");
    EXPECT_TRUE(view_->testAttribute(Qt::WA_DeleteOnClose));
    view_->show();

    logEmitter emitter;
    emitter.say("from the GUI thread");
    ASSERT_TRUE(shows("from the GUI thread"));
    std::thread([&] { emitter.say("from a worker"); }).join();
    ASSERT_TRUE(shows("from a worker"));
    std::thread([&] { emitter.say("from a worker"); }).join();
    // Each record once, in the order logged.
    ASSERT_TRUE(processUntil([&] { return rowsWith("from a worker").size() == 2; }));
    EXPECT_EQ(rowsWith("from the GUI thread").size(), 1u);
    EXPECT_LT(rowsWith("from the GUI thread")[0], rowsWith("from a worker")[0]);
    const QStringList last = row(table().rowCount() - 1);
    EXPECT_EQ(last[1], "WARN");
    EXPECT_TRUE(last[2].startsWith("QRamLogViewTest.cpp:")) << last[2].toStdString();
    EXPECT_EQ(last[3], "{anonymous}::logEmitter::say");
}

TEST_F(QRamLogViewTest, CellsOfARecord) {
    using namespace std::chrono;
    // 2024-05-06 12:34:56 UTC
    const system_clock::time_point noon = system_clock::time_point(seconds(1714998896));
    struct recordCase {
        system_clock::time_point time;
        int32_t severity;
        std::string function;
        QStringList cells;
    };
    const recordCase cases[] = {
        {noon + milliseconds(7),
         3,
         "void meteoSession::stateControllerFlyUp::switchState(int32_t, bool)",
         {"12:34:56.007", "WARN", "stateControllerFlyUp.cpp:417",
          "meteoSession::stateControllerFlyUp::switchState", "m"}},
        {noon + milliseconds(999),
         1,
         "main",
         {"12:34:56.999", "FATAL", "stateControllerFlyUp.cpp:417", "main", "m"}},
        {noon,
         6,
         "static std::string kvUtils::text::join(const std::vector<std::string>&)",
         {"12:34:56.000", "TRACE", "stateControllerFlyUp.cpp:417", "kvUtils::text::join", "m"}},
        {noon, 0, "f()", {"12:34:56.000", "NONE", "stateControllerFlyUp.cpp:417", "f", "m"}},
        {noon, 7, "int g(int)", {"12:34:56.000", "NONE", "stateControllerFlyUp.cpp:417", "g", "m"}},
        {noon, 5, "", {"12:34:56.000", "DEBUG", "stateControllerFlyUp.cpp:417", "", "m"}},
        // An unnamed namespace as each compiler spells it, and clang's lambda inside one.
        {noon, 3, "void {anonymous}::logEmitter::say(const char*)",
         {"12:34:56.000", "WARN", "stateControllerFlyUp.cpp:417", "{anonymous}::logEmitter::say", "m"}},
        {noon, 3, "void (anonymous namespace)::logEmitter::say(const char *)",
         {"12:34:56.000", "WARN", "stateControllerFlyUp.cpp:417", "{anonymous}::logEmitter::say", "m"}},
        {noon, 3, "auto (anonymous namespace)::run()::(anonymous class)::operator()() const",
         {"12:34:56.000", "WARN", "stateControllerFlyUp.cpp:417", "{anonymous}::run", "m"}},
    };
    for (const auto& c : cases)
        logger().write(record(c.time, c.severity, c.function, "m"));
    const size_t count = std::size(cases);
    ASSERT_TRUE(processUntil([&] { return rowsWith("m").size() == count; }));
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(row(rowsWith("m")[i]), cases[i].cells) << i;
    // A message in another script, as written.
    logger().write(record(noon, 4, "f()", "Зонд запущен"));
    EXPECT_TRUE(shows(QString::fromUtf8("Зонд запущен")));
}

TEST_F(QRamLogViewTest, ScrollsToTheNewRowsOnlyWhenAskedAndOnlyWhenThereAreSome) {
    view_->resize(1024, 600);
    view_->show();
    const auto fill = [&](int n, const std::string& text) {
        for (int i = 0; i < n; ++i)
            logger().write(record(std::chrono::system_clock::now(), 4, "f()", text));
        return shows(QString::fromStdString(text));
    };
    QScrollBar* bar = table().verticalScrollBar();
    ASSERT_TRUE(fill(80, "first"));
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Idle ticks change nothing.
    const int rows = table().rowCount();
    bar->setValue(3);
    ASSERT_TRUE(kvTest::passTicks(QRamLogView::tickMs, 4));
    EXPECT_EQ(table().rowCount(), rows);
    EXPECT_EQ(bar->value(), 3);

    // Without auto scroll the position stays while rows come.
    view_->findChild<QCheckBox*>()->setChecked(false);
    ASSERT_TRUE(fill(20, "second"));
    EXPECT_EQ(bar->value(), 3);
    view_->findChild<QCheckBox*>()->setChecked(true);
    ASSERT_TRUE(fill(1, "third"));
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(QRamLogViewTest, ClosingOneViewSwitchesTheCaptureOffAndClosesTheOthers) {
    QPointer<QRamLogView> second = new QRamLogView(*app_, nullptr);
    view_->show();
    second->show();
    logger().write(record(std::chrono::system_clock::now(), 4, "f()", "both"));
    ASSERT_TRUE(shows("both"));

    const auto gone = [](const QPointer<QRamLogView>& view) {
        return processUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !view;
        });
    };
    second->close();
    ASSERT_TRUE(gone(second));
    EXPECT_FALSE(logger().isEnabled());
    EXPECT_TRUE(gone(view_));
    // Records are no longer taken.
    const uint64_t taken = logger().totalWritten();
    logger().write(record(std::chrono::system_clock::now(), 4, "f()", "nobody"));
    EXPECT_EQ(logger().totalWritten(), taken);
}

TEST_F(QRamLogViewTest, Screenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    logEmitter emitter;
    for (const char* text : {"Application ID: logDlgTest", "Wait application run success", "Sonde launched",
                             "Frequency set to 403.500 MHz"})
        emitter.say(text);
    ASSERT_TRUE(shows("Frequency set to 403.500 MHz"));
    view_->resize(1024, 600);
    EXPECT_TRUE(kvTest::checkScreenshot(*view_, "ramLogView"));
}

} // namespace
