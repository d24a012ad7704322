#include "meteoSessions/sondeCompletionSignalProcessor.h"

#include "appCore/kvApplication.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "platform/platformInfo.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/translationMarks.h"

#include <string>

namespace meteoSession {

sondeCompletionSignalProcessor::sondeCompletionSignalProcessor(MeteoSessionController* session)
    : session_(session) {}

sondeCompletionSignalProcessor::~sondeCompletionSignalProcessor() {
    // The buttons point back here: take them away with the processor.
    std::lock_guard lock(mutex_);
    if (prompt_)
        prompt_->markDone();
}

void sondeCompletionSignalProcessor::setSignal(int value) {
    signal_.store(value);
    internalCompletionStat(isArmed() && value != 0);
}

void sondeCompletionSignalProcessor::updatePrompt() {
    internalCompletionStat(isArmed() && signal_.load() != 0);
}

bool sondeCompletionSignalProcessor::isArmed() const {
    auto controller = session_ ? session_->getStateController() : nullptr;
    return controller && (controller->stateFlags() & sessionStates::stInFlight);
}

std::shared_ptr<notifications::notificationElement> sondeCompletionSignalProcessor::prompt() const {
    std::lock_guard lock(mutex_);
    return prompt_;
}

void sondeCompletionSignalProcessor::internalCompletionStat(bool on) {
    std::unique_lock lock(mutex_);
    // Decided under the mutex: the decoder thread and a state switch may race here.
    const bool active = startTick_.load() != 0;
    if (active == on) {
        if (active && prompt_) {
            const uint64_t seconds = (platform::tickCountMs() - startTick_.load()) / 1000 + 1;
            prompt_->setTextArg(std::to_string(seconds));
        }
        return;
    }
    if (on) {
        startTick_.store(platform::tickCountMs());
        kvApp::kvApplication* app = session_ ? session_->getApp() : nullptr;
        notifications::notifications* centre = app ? app->getNotifications() : nullptr;
        prompt_.reset();
        if (!centre)
            return;
        auto element = std::make_shared<notifications::notificationElement>(*centre);
        prompt_ = element;
        element->setContext(trContext)
            .setTitle(KV_TRANSLATE_NOOP("meteoSession::sondeCompletionSignalProcessor", "Sonde message"))
            .setText(KV_TRANSLATE_NOOP("meteoSession::sondeCompletionSignalProcessor",
                                       "The sonde reports the end of the fly for %1 sec. Complete fly now?"))
            .setKind({0, 6})
            .setPriority(50)
            .setSticky(false)
            .setTextArg("1");
        auto actions = std::make_shared<notifications::notifiActions>();
        MeteoSessionController* session = session_;
        notifications::notifiAction_t complete;
        complete.code = "1";
        complete.caption = KV_TR("meteoSession::sondeCompletionSignalProcessor", "Complete");
        complete.callback = [session](notifications::notifiAction_t*, notifications::notificationElement*) {
            if (auto controller = session->getStateController())
                controller->switchToState("done", sessionStates::stateSrcOperator, nullptr);
            return int(notifications::resultNothing);
        };
        notifications::notifiAction_t cancel;
        cancel.code = "2";
        cancel.caption = KV_TR("meteoSession::sondeCompletionSignalProcessor", "Cancel");
        cancel.callback = [this](notifications::notifiAction_t*, notifications::notificationElement*) {
            std::lock_guard guard(mutex_);
            prompt_.reset();
            return int(notifications::resultDone);
        };
        actions->push_back(std::move(complete));
        actions->push_back(std::move(cancel));
        element->setActions(actions, false);
        element->setVisible(true, false);
        lock.unlock();
        centre->add(element);
        return;
    }
    startTick_.store(0);
    if (prompt_) {
        prompt_->setTimeout(0.01);
        prompt_.reset();
    }
}

} // namespace meteoSession
