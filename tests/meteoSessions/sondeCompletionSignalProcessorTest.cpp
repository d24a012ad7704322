// The operator prompt raised while the sonde itself reports the end of its flight.
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "sessionTestSupport.h"

using kvTest::forceState;
using meteoSession::MeteoSessionController;

namespace {

void runButton(notifications::notificationElement& element, const std::string& code) {
    auto actions = element.getActions();
    ASSERT_TRUE(actions);
    for (auto& action : *actions)
        if (action.code == code) {
            notifications::runAction(action, element);
            return;
        }
    FAIL() << "no button " << code;
}

class completionPromptTest : public kvTest::appFolderTest {
protected:
    void SetUp() override {
        appFolderTest::SetUp();
        session_ = makeApp().getSession(0);
        ASSERT_TRUE(session_);
    }
    void TearDown() override {
        session_.reset();
        appFolderTest::TearDown();
    }
    meteoSession::sondeCompletionSignalProcessor& processor() { return session_->getCompletionProcessor(); }

    std::shared_ptr<MeteoSessionController> session_;
};

} // namespace

TEST_F(completionPromptTest, PromptOnlyInFlight) {
    forceState(*session_, "ready");
    session_->sondeCompletionSignal(1);
    EXPECT_FALSE(processor().prompt());

    // The switch itself shows the prompt for a report that is already on.
    forceState(*session_, "flyup");
    auto prompt = processor().prompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->getTitle().text, "Sonde message");
    EXPECT_EQ(prompt->getText().text, "The sonde reports the end of the fly for %1 sec. Complete fly now?");
    EXPECT_EQ(prompt->getTextArg(), "1");
    EXPECT_EQ(prompt->getPriority(), 50);
    ASSERT_TRUE(prompt->getActions());
    EXPECT_EQ(prompt->getActions()->size(), 2u);
    EXPECT_GT(app_->getNotifications()->count(), 0u);

    session_->sondeCompletionSignal(1);
    EXPECT_EQ(processor().prompt(), prompt) << "the same report keeps its prompt";

    session_->sondeCompletionSignal(0);
    EXPECT_FALSE(processor().prompt());
    EXPECT_NE(prompt->getDeadline(), 0u) << "withdrawn prompts hide themselves";
}

TEST_F(completionPromptTest, CancelSilencesTheCurrentReport) {
    forceState(*session_, "flyup");
    session_->sondeCompletionSignal(1);
    auto prompt = processor().prompt();
    ASSERT_TRUE(prompt);
    runButton(*prompt, "2");
    EXPECT_FALSE(processor().prompt());
    EXPECT_TRUE(prompt->isDone());

    session_->sondeCompletionSignal(1);
    EXPECT_FALSE(processor().prompt()) << "no new prompt while the same report lasts";

    session_->sondeCompletionSignal(0);
    session_->sondeCompletionSignal(1);
    auto next = processor().prompt();
    ASSERT_TRUE(next);
    EXPECT_NE(next, prompt);
    EXPECT_EQ(next->getTextArg(), "1");
}

TEST_F(completionPromptTest, CompleteEndsTheFlight) {
    forceState(*session_, "flyup");
    session_->sondeCompletionSignal(1);
    auto prompt = processor().prompt();
    ASSERT_TRUE(prompt);
    runButton(*prompt, "1");
    EXPECT_EQ(session_->getStateController()->currentStateId(), "done");
    EXPECT_FALSE(processor().prompt());
    EXPECT_NE(prompt->getDeadline(), 0u);
}

TEST(sondeCompletionSignalProcessor, WithoutApplicationNothingIsShown) {
    auto session = kvTest::makeDetachedSession();
    forceState(*session, "flyup");
    session->sondeCompletionSignal(1);
    EXPECT_TRUE(session->getCompletionProcessor().isArmed());
    EXPECT_FALSE(session->getCompletionProcessor().prompt());
    session->sondeCompletionSignal(0);
}
