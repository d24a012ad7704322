// The telegram tabs of a session behind the widget set's own pages: built
// from the session's tab list, kept across rebuilds, removed when the list
// drops them, and the viewer that is current.
#include "gui/widgets/textViews/telegrams/telegrammsGuiTabsWorker.h"

#include "gui/widgets/textViews/telegrams/telegrammTextViewer.h"
#include "telegramViewsTestSupport.h"

#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest/QTest>

#include <string>
#include <vector>

using telegramViewsTest::appendFlight;
using telegramViewsTest::processUntil;

namespace {

struct entry_t {
    std::string fmt;
    std::string cfg;
    const char* name; // null: no caption key
};

class TelegramTabs : public telegramViewsTest::telegramViewsFixture, public telegramTabsOwner {
protected:
    void SetUp() override {
        telegramViewsFixture::SetUp();
        registerCountFormat(host->registry(), "bin", behaviour, 0);
        ownPage = new QWidget;
        tabs.addTab(ownPage, "T/H");
        tabs.resize(800, 500);
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
        worker.setTabWidget(&tabs);
        worker.setOwner(this);
        QObject::connect(&tabs, &QTabWidget::currentChanged, &worker, &telegrammsGuiTabsWorker::tabChanged);
    }
    std::shared_ptr<meteoSession::MeteoSessionController> getSession() const override { return session; }
    archive::stationHosts_t stationHosts() const override { return hosts; }
    void writeList(const std::vector<entry_t>& entries) {
        auto& o = sessionOptions();
        o.setLLong("guitlg.count", static_cast<int64_t>(entries.size()));
        for (size_t n = 0; n < entries.size(); ++n) {
            const std::string base = "guitlg." + std::to_string(n) + ".";
            o.setString(base + "fmt", entries[n].fmt, false);
            o.setString(base + "cfg", entries[n].cfg, false);
            if (entries[n].name)
                o.setString(base + "name", entries[n].name, false);
        }
    }
    QStringList captions() const {
        QStringList texts;
        for (int i = 0; i < tabs.count(); ++i)
            texts << tabs.tabText(i);
        return texts;
    }
    telegrammTextViewer* viewerOn(QWidget* page) const {
        return page ? page->findChild<telegrammTextViewer*>() : nullptr;
    }

    QTabWidget tabs;
    QWidget* ownPage = nullptr;
    telegrammsGuiTabsWorker worker;
};

TEST_F(TelegramTabs, FollowTheSessionsList) {
    writeList({{"cnt", "default", "Count"},
               {"bin", "default", "Binary"},
               {"nosuch", "x", nullptr},
               {"cnt", "default", "Count again"},
               {"cnt", "c2", nullptr}});
    worker.rebuildTabs();
    // Two entries of one pair share a tab, captioned by the later one; no caption: the format id.
    EXPECT_EQ(captions(), (QStringList{"T/H", "Count again", "Binary", "nosuch", "cnt"}));
    QWidget* count = worker.findTab("cnt", "default");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->property("fmt").toString(), "cnt");
    EXPECT_EQ(count->property("cfg").toString(), "default");
    EXPECT_EQ(count->property("updi").toInt(), worker.updateCounter());
    EXPECT_NE(viewerOn(count), nullptr);
    // Formats that do not write text, or are unknown, get an empty page.
    EXPECT_EQ(viewerOn(worker.findTab("bin", "default")), nullptr);
    EXPECT_EQ(viewerOn(worker.findTab("nosuch", "x")), nullptr);
    EXPECT_EQ(worker.findTab("cnt", "other"), nullptr);

    // A rebuild keeps the pages and their viewers; dropped entries go, two adjacent ones in one rebuild.
    QPointer<telegrammTextViewer> kept = viewerOn(worker.findTab("cnt", "c2"));
    QPointer<QWidget> dropped = worker.findTab("bin", "default");
    writeList({{"cnt", "c2", "Second"}, {"cnt", "default", "Count"}});
    worker.rebuildTabs();
    EXPECT_EQ(captions(), (QStringList{"T/H", "Count", "Second"}));
    EXPECT_EQ(viewerOn(worker.findTab("cnt", "c2")), kept.data());
    EXPECT_TRUE(dropped.isNull()) << "a removed page is destroyed";

    // An empty list removes every telegram page, never the widget set's own.
    for (const bool missing : {false, true}) {
        writeList({{"cnt", "default", "Count"}});
        worker.rebuildTabs();
        if (missing)
            sessionOptions().setLLong("guitlg.count", 0);
        else
            writeList({});
        worker.rebuildTabs();
        EXPECT_EQ(captions(), QStringList{"T/H"});
    }
}

TEST_F(TelegramTabs, FormTheVisibleTelegram) {
    appendFlight(*table, 0, 4);
    writeList({{"cnt", "default", "Count"}, {"cnt", "two", "Two"}});
    worker.rebuildTabs();
    telegrammTextViewer* first = viewerOn(worker.findTab("cnt", "default"));
    telegrammTextViewer* second = viewerOn(worker.findTab("cnt", "two"));
    ASSERT_TRUE(first && second);
    // The widget set's own page is current: nothing is formed.
    EXPECT_EQ(worker.currentViewer(), nullptr);
    EXPECT_EQ(behaviour->writes, 0);

    tabs.setCurrentWidget(worker.findTab("cnt", "two"));
    EXPECT_EQ(worker.currentViewer(), second);
    EXPECT_EQ(behaviour->writes, 1);
    EXPECT_TRUE(second->plainView()->toPlainText().startsWith("COUNT N4 Ctwo"));
    EXPECT_TRUE(first->plainView()->toPlainText().isEmpty()) << "a hidden tab forms nothing";

    // Back to the own page and again to the telegram: formed once more.
    tabs.setCurrentWidget(ownPage);
    EXPECT_EQ(behaviour->writes, 1);
    tabs.setCurrentWidget(worker.findTab("cnt", "two"));
    EXPECT_EQ(behaviour->writes, 2);

    // A rebuild forms the visible telegram.
    worker.rebuildTabs();
    EXPECT_EQ(behaviour->writes, 3);
}

TEST_F(TelegramTabs, NothingWithoutASession) {
    writeList({{"cnt", "default", "Count"}});
    // No owner: no session to read the list of.
    telegrammsGuiTabsWorker orphan;
    orphan.setTabWidget(&tabs);
    orphan.rebuildTabs();
    EXPECT_EQ(orphan.updateCounter(), 1);
    EXPECT_EQ(captions(), QStringList{"T/H"});
    EXPECT_EQ(orphan.currentViewer(), nullptr);
    orphan.tabChanged();
}

} // namespace
