#include "reports/reportContext.h"

#include "appCore/formatServices.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "reports/steps/stepBase.h"
#include "reports/targets/targetBase.h"
#include "utilities/dataLocks.h"
#include "utilities/textMacros.h"
#include "utilities/translationMarks.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace reports {

KV_LOG_GROUP("rptRun", "Report runs", 4);

executionContext::executionContext(std::string seqUid, std::shared_ptr<meteoSession::soundingSource> source,
                                   std::shared_ptr<meteoSession::telemetryDataClass> data, bool manual,
                                   bool useSession, confirmation_t confirmation)
    : seqUid_(std::move(seqUid)), liveSource_(source), source_(std::move(source)), data_(std::move(data)),
      manual_(manual), useSession_(useSession), confirmation_(std::move(confirmation)) {}

void executionContext::freeze() {
    if (!data_)
        return;
    if (!baseData_)
        baseData_ = data_;
    if (liveSource_) {
        source_ = liveSource_->freeze(*data_, meteoSession::noLockHeld);
        data_ = source_->telemetry();
        return;
    }
    data_ = meteoSession::telemetryDataClass::makeSnapshot(*data_, meteoSession::noLockHeld);
}

reportContext::reportContext(std::shared_ptr<reportSequence> sequence, const executionContext& context,
                             reportsController& controller, runServices_t services)
    : sequence_(std::move(sequence)), context_(context), controller_(controller), services_(services) {
    const int rows = sequence_->stepsCount();
    for (int row = 0; row < rows; ++row) {
        auto step = sequence_->stepByRow(row);
        if (!step)
            return;
        steps_.push_back(std::move(step));
    }
    valid_ = rows > 0;
}

reportContext::~reportContext() {
    targets_.clear();
    steps_.clear();
    if (notification_) {
        notification_->setSticky(true);
        notification_->setActions(std::make_shared<notifications::notifiActions>());
        notification_->setTimeout(closeAfterSeconds);
    }
}

void reportContext::showText(const dt::trString& text, const std::string& argument) {
    if (!notification_)
        return;
    notification_->setTrText(text);
    if (!argument.empty())
        notification_->setTextArg(argument);
    notification_->setTitle(name_);
    notification_->setPriority(300).setKind({0, 5});
}

std::string reportContext::reasonOf(const errRet& failure) const {
    if (failure.records.empty())
        return services_.texts.translate(failure.codeText());
    std::string text;
    for (const errRet::record_t& record : failure.records)
        if (!record.text.isEmpty())
            text += (text.empty() ? "" : "; ") + services_.texts.translate(record.text);
    return text;
}

std::string reportContext::runTitle() const {
    return "report run of sequence " + sequence_->uid() + " (" + name_ + ")";
}

errRet reportContext::run() {
    const auto source = context_.liveSource();
    const std::string& trigger = context_.triggerUid();
    KVLOGO_I << runTitle() << " starts: session " << (source ? source->uid() : std::string("none"))
             << ", trigger "
             << (trigger.empty() ? std::string(context_.isManual() ? "manual" : "none")
                                 : trigger + " (" + sequence_->triggerDescription(trigger) + ")");
    const errRet result = runSteps();
    if (result.code == errRet::success)
        KVLOGO_I << runTitle() << " ends: success";
    else
        KVLOGO_W << runTitle() << " ends: failed: " << reasonOf(result);
    return result;
}

errRet reportContext::runSteps() {
    const std::string taskName =
        services_.texts.translate(KV_TR("reports::reportContext", "Reporting task: ")) + name_;
    auto task = services_.tasks.createTask(dt::trString(taskName, ""));
    if (!task || !task->waitRun())
        return errRet(errRet::unsuccess);

    if (!notification_ && (context_.isManual() || sequence_->useAutoModeNotify())) {
        notification_ = std::make_shared<notifications::notificationElement>(services_.notifications);
        services_.notifications.add(notification_);
    }
    if (notification_) {
        showText(KV_TR("reports::reportContext", "Executing report"), {});
        notification_->setVisible(true, true);
    }

    const auto source = context_.liveSource();
    if (sequence_->lockSpecPoints() && context_.data()) {
        const int64_t lockIndex = context_.useSession() && source
                                      ? source->stableEndIndex()
                                      : static_cast<int64_t>(context_.data()->endIndex());
        kvBaseTypes::dataLock_t lock;
        lock.setToIndex(static_cast<int32_t>(lockIndex));
        lock.setLockTarget(1);
        lock.setComment(controller_.sequenceDescription(sequence_->uid()));
        lock.setDescription(KV_TR("reports::reportContext", "Locked by report"));
        lock.setLockType(0);
        lock.setRemoveExtra(sequence_->removeExtraSpecPoints());
        context_.data()->addDataLock(lock, meteoSession::noLockHeld);
    }
    if (sequence_->archivateFirst() && context_.useSession() && source && services_.archive)
        source->archivate(*services_.archive, 0, meteoSession::noLockHeld);

    task->heartbeat(1, 1000);
    // From here on the steps read the sounding and its options as they are now.
    context_.freeze();
    errRet result(errRet::success);
    // The first failed step the run went on after.
    errRet outlived(errRet::success);
    std::string outlivedWhat;
    for (const auto& step : steps_) {
        bool failed = false;
        for (;;) {
            task->heartbeat(1, 20000);
            goOnAfterFailure_ = false;
            result = step->execute(*this);
            if (result.code == errRet::success) {
                if (notification_)
                    notification_->setKind2({0, 0});
                break;
            }
            if (goOnAfterFailure_ || step->stopOnError() || !notification_ ||
                failRetryByNotify(sequence_->stepDescription(step->uid()) + ": " + reasonOf(result)) != 1) {
                if (notification_)
                    notification_->setKind2({0, 0});
                failed = true;
                break;
            }
        }
        if (failed) {
            const std::string reason = reasonOf(result);
            KVLOGO_W << runTitle() << ": step " << step->uid() << " ("
                     << sequence_->stepDescription(step->uid()) << ") failed: " << reason;
            if (goOnAfterFailure_) {
                if (outlived.code == errRet::success) {
                    outlived = result;
                    outlivedWhat = sequence_->stepDescription(step->uid()) + ": " + reason;
                }
                continue;
            }
            showText(KV_TR("reports::reportContext", "Error executing report: %1"),
                     sequence_->stepDescription(step->uid()) + ": " + reason);
            return result;
        }
    }
    // Every target is completed, whatever became of the ones before: the run
    // fails when a step it went on after or any target failed or its retry
    // was cancelled, and names the first that did. A target that a completion
    // step took out is not in the list any more.
    errRet outcome = outlived;
    std::string failedWhat = outlivedWhat;
    for (size_t i = 0; i < targets_.size(); ++i) {
        auto target = targets_[i];
        if (!target)
            continue;
        const std::string targetName = sequence_->stepDescription(target->stepUid());
        for (;;) {
            result = target->complete();
            if (result.code == errRet::success || !notification_ ||
                failRetryByNotify(targetName + ": " + reasonOf(result)) != 1)
                break;
        }
        if (notification_)
            notification_->setKind2({0, 0});
        if (result.code == errRet::success) {
            KVLOGO_I << runTitle() << ": target " << target->stepUid() << " (" << targetName << ") completed";
            continue;
        }
        const std::string what = targetName + ": " + reasonOf(result);
        KVLOGO_W << runTitle() << ": target " << target->stepUid() << " failed: " << what;
        if (outcome.code == errRet::success) {
            outcome = result;
            failedWhat = what;
        }
    }
    if (outcome.code != errRet::success)
        showText(KV_TR("reports::reportContext", "Error executing report: %1"), failedWhat);
    else
        showText(KV_TR("reports::reportContext", "Success"), {});
    return outcome;
}

int reportContext::failRetryByNotify(const std::string& reason) {
    notification_->setTrText(KV_TR("reports::reportsController", "Error executing report: %1"));
    notification_->setTextArg(reason);
    auto answer = std::make_shared<std::atomic<int>>(-1);
    auto actions = std::make_shared<notifications::notifiActions>();
    for (const auto& [caption, code, value] :
         {std::tuple{KV_TRANSLATE_NOOP("reports::reportContext", "Retry"), "1", 1},
          std::tuple{KV_TRANSLATE_NOOP("reports::reportContext", "Cancel"), "0", 0}}) {
        notifications::notifiAction_t action;
        // Its own context: the run's notification may have none.
        action.caption = dt::trString(caption, trContext);
        action.code = code;
        action.callback = [answer, value = value](notifications::notifiAction_t*,
                                                  notifications::notificationElement*) {
            answer->store(value);
            return 2;
        };
        actions->push_back(std::move(action));
    }
    // The bound runs from the moment the question is shown.
    const int64_t boundSeconds = controller_.retryAnswerSeconds();
    const uint64_t deadline = controller_.nowTicks() + static_cast<uint64_t>(boundSeconds) * 1000u;
    notification_->setActions(actions);
    bool unanswered = false;
    while (answer->load() < 0 && !services_.tasks.isShuttingDown()) {
        if (controller_.nowTicks() >= deadline) {
            unanswered = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(retryPollMs));
    }
    notification_->setActions(std::make_shared<notifications::notifiActions>());
    const int chosen = answer->load();
    if (chosen < 0 && unanswered)
        KVLOGO_W << runTitle() << ": nobody answered Retry or Cancel within " << boundSeconds
                 << " s; taken as Cancel";
    return chosen < 0 ? 0 : chosen;
}

} // namespace reports
