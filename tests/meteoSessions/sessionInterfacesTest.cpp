// What the libraries below the session library see of the application and of
// its sessions: the text macros reach the sessions, their telemetry and the
// launch time through the application; the session is the owner of its
// option tables, the subject of its events and the notifier of its table.
#include "application/appEvents.h"
#include "appCore/kvAppConfiguration.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/tableDescriptorHandlerStd.h"
#include "sessionTestSupport.h"
#include "support/memoryArchive.h"
#include "support/waitUntil.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/textMacros.h"
#include "utilities/timeUtils.h"

#include <memory>
#include <mutex>

using meteoSession::MeteoSessionController;

namespace {

class sessionInterfacesTest : public kvTest::appFolderTest {};

// Keeps the session of the first state event.
struct stateEventReceiver : events::eventReceiver {
    explicit stateEventReceiver(kvApp::kvApplication& app) : eventReceiver(app, listLater) { joinEvents(); }
    ~stateEventReceiver() override { leaveEvents(); }
    bool receiveMessage(const events::appEvent& event) override {
        if (event.getType() == events::appEvent::sessionStateChangedType) {
            std::lock_guard lock(mutex);
            if (!session)
                session = static_cast<const events::sessionStateChanged&>(event).getSession();
        }
        return true;
    }
    std::shared_ptr<events::eventSession> seen() {
        std::lock_guard lock(mutex);
        return session;
    }
    std::mutex mutex;
    std::shared_ptr<events::eventSession> session;
};

} // namespace

TEST_F(sessionInterfacesTest, TextMacrosReachTheSessionAndItsLaunchTime) {
    auto& app = makeApp();
    ASSERT_EQ(app.sessionsCount(), 1u);
    auto session = app.getSession(0);
    kvApp::textMacroSession* macroSession = app.getMacroSession(0);
    ASSERT_EQ(macroSession, session.get());
    EXPECT_EQ(app.getMacroSession(1), nullptr);

    // The launch gives the table the session's options, where the attributes live.
    session->attachOptionsSnapshot(session->makeOptionsSnapshot(), meteoSession::noLockHeld);
    meteoSession::sessionAttributes attributes(*session->getTelemetryData());
    attributes.flyOutDate(kvUtils::dateToTime(2024, 3, 5), false);
    attributes.fo_flyTimeBegin(7 * 3600 + 25 * 60 + 9);

    kvApp::formatContext_t context;
    context.setSession(macroSession);
    EXPECT_EQ(context.getApp(), &app);
    EXPECT_EQ(context.telemetryData, session->getTelemetryData().get());
    EXPECT_EQ(context.getHardware(), nullptr) << "no hardware set is linked";
    kvApp::textFormatter formatter(context);
    // 07:25 belongs to the 08:00 synoptic hour; no formats registry gives no extension.
    EXPECT_EQ(formatter.format("%Software.Name% %ftime.yyyy%-%ftime.mm%-%ftime.dd% %ftime.hr%:%ftime.min%:"
                               "%ftime.sec% %mtime.hr%:%mtime.min% [%fmt.ext%]"),
              "Kestrovin 2024-03-05 07:25:09 08:00 []");
    EXPECT_EQ(formatter.errorText(), "");
}

TEST_F(sessionInterfacesTest, TheSessionOwnsItsTablesEventsAndTelemetry) {
    auto& app = makeApp();
    auto session = app.getSession(0);
    ASSERT_TRUE(session);

    EXPECT_EQ(session->getTelemetryData()->controller(), session.get());
    auto archive = session->archiveFormatsTable();
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->getSession(), session);
    auto entry = app.getConfiguration()->findSessionEntry("msess0");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->session.lock(), session);

    stateEventReceiver receiver(app);
    app.run();
    kvTest::forceState(*session, "ready");
    ASSERT_TRUE(kvTest::waitUntil([&] { return receiver.seen() != nullptr; }));
    EXPECT_EQ(receiver.seen(), session);

    // A receiver reads the session through the event's own interface.
    const auto seen = receiver.seen();
    EXPECT_EQ(seen->getUid(), "msess0");
    EXPECT_TRUE(seen->currentStateFlags() & meteoSession::sessionStates::stReadyForLaunch);
    EXPECT_EQ(seen->getStableEndIndex(), session->getStableEndIndex());
    EXPECT_TRUE(seen->getTunerChannel().expired()) << "no hardware set is linked";
    const auto source = seen->getSoundingSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->uid(), "msess0");
    EXPECT_EQ(source->telemetry(), session->getTelemetryData());
    // What acts on the session itself reaches it through the source.
    const auto recorder = std::make_shared<kvTest::memoryArchive>();
    source->archivate(*recorder, 0, meteoSession::noLockHeld);
    ASSERT_EQ(recorder->archived.size(), 1u);
    EXPECT_EQ(recorder->archived.front().lock(), session);
}

TEST_F(sessionInterfacesTest, AFrozenSessionIsASnapshotThatKeepsTheSessionForItsMacros) {
    auto& app = makeApp();
    auto session = app.getSession(0);
    app.run();
    kvTest::forceState(*session, "ready");
    session->attachOptionsSnapshot(session->makeOptionsSnapshot(), meteoSession::noLockHeld);
    const auto live = meteoSession::sourceOfSession(session);
    EXPECT_EQ(live->stableEndIndex(), session->getStableEndIndex());

    const auto frozen = live->freeze(*session->getTelemetryData(), meteoSession::noLockHeld);
    ASSERT_TRUE(frozen);
    EXPECT_EQ(frozen->uid(), "msess0");
    EXPECT_EQ(frozen->stateFlags(), session->currentStateFlags());
    EXPECT_NE(frozen->telemetry(), session->getTelemetryData());
    EXPECT_NE(frozen->attributes(), session->getTelemetryData()->options());
    EXPECT_NE(frozen->options(), live->options());
    EXPECT_EQ(frozen->geoid(), session->getEgmInterpolator());
    EXPECT_EQ(frozen->macroSession(), app.getMacroSession(0));
    const auto archive = std::make_shared<kvTest::memoryArchive>();
    EXPECT_FALSE(frozen->archivate(*archive, 0, meteoSession::noLockHeld));
    EXPECT_TRUE(archive->archived.empty()) << "nothing acts on the session through a snapshot";
}
