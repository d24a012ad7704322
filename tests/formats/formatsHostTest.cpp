// A data file loaded into a session through the formats the application
// owns: the session's table takes the file and the session's state follows
// the outcome.
#include "formats/formatsHost.h"

#include "formats/formatsTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsLinkedCollection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class sessionDataFile : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        makeApp(parts_t{true, {}, {}, {}, {}});
        configure("zoro");
        session = app_->getSession(0);
        ASSERT_TRUE(session);
        const auto format = registry().makeFormat("zoro");
        formats::fmtIOContext_t ctx(nullptr, formatsTest::makeTable(), 0, format.get(), app_->formatIO(), "default");
        ASSERT_TRUE(format->saveToFile(good.string(), ctx, nullptr));
        const std::string bytes = formatsTest::readFile(good);
        // A header that does not check, and a special-point body of another version.
        std::string header = bytes;
        header[20] ^= 0x01;
        formatsTest::writeFile(damagedHeader, header);
        std::string body = bytes;
        const size_t name = body.find("spTemp");
        ASSERT_NE(name, std::string::npos);
        body[name - 16 + 30] ^= 0x01;
        formatsTest::writeFile(damagedBody, body);
    }
    void TearDown() override {
        session.reset();
        appFolder::TearDown();
    }
    std::string state() { return session->getStateController()->currentStateId(); }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::filesystem::path good = dir_ / "flight.ZORO";
    std::filesystem::path damagedHeader = dir_ / "header.zoro";
    std::filesystem::path damagedBody = dir_ / "body.zoro";
};

} // namespace

TEST_F(sessionDataFile, LoadedFileCompletesTheSession) {
    ASSERT_EQ(state(), "prep");
    ASSERT_TRUE(session->loadDataFile(good.string()));
    EXPECT_EQ(state(), "done");
    const auto table = session->getTelemetryData();
    EXPECT_EQ(table->recordCount(), 12u);
    EXPECT_EQ(table->specPointsTemp()->size(), 2u);
    // The file's attributes answer for the session now.
    EXPECT_EQ(session->getOptions()->getString("fly.uid", std::string()), "F-1");
    // A loaded flight is not archived again.
    EXPECT_FALSE(session->getStateController()->stateFlags() & meteoSession::sessionStates::stHasFlightData);
}

TEST_F(sessionDataFile, RefusedFiles) {
    EXPECT_FALSE(session->loadDataFile((dir_ / "absent.zoro").string()));
    EXPECT_FALSE(session->loadDataFile((dir_ / "report.txt").string()));
    EXPECT_EQ(state(), "prep");

    ASSERT_TRUE(session->loadDataFile(good.string()));
    ASSERT_EQ(state(), "done");
    // A file that is no data file leaves the session as it was.
    EXPECT_FALSE(session->loadDataFile(damagedHeader.string()));
    EXPECT_EQ(state(), "done");
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 12u);
    // One whose body does not read sends the session back to preparation, empty.
    EXPECT_FALSE(session->loadDataFile(damagedBody.string()));
    EXPECT_EQ(state(), "prep");
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 0u);

    // In flight no file is loaded.
    session->getStateController()->doSwitchToState("flyup", meteoSession::sessionStates::stateSrcOperator, true,
                                                   nullptr);
    session->getStateController()->runPendingActions(meteoSession::noLockHeld);
    EXPECT_FALSE(session->loadDataFile(good.string()));
    EXPECT_EQ(session->getTelemetryData()->recordCount(), 0u);
}
