#include "reports/targets/targetEMail.h"

#include "application/notificationElement.h"
#include "application/taskControl.h"
#include "components/appComponentsController.h"
#include "mailSender/mailSender.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "reports/reportContext.h"
#include "reports/reportsController.h"
#include "reports/steps/targetSteps.h"
#include "utilities/textEncodings.h"
#include "utilities/textMacros.h"

#include <chrono>
#include <thread>

namespace reports {

errRet targetEMail::initialize() {
    auto options = step_->options();
    const std::string profile = options->getString(stepAddEmail::profileKey, std::string());
    if (auto components = context_->controller().components())
        components->forEachComponent([&](const comps::loadedComponent_t& loaded) {
            auto sender = std::dynamic_pointer_cast<mail::mailSender>(loaded.component);
            if (sender && sender->getUid() == profile) {
                mailSender_ = std::move(sender);
                return true;
            }
            return false;
        });
    if (!mailSender_)
        return errRet(errRet::configError, dt::trString("E-Mail component not found", trContext), __LINE__,
                      trContext, __func__);
    subjectTemplate_ = options->getString(stepAddEmail::subjectKey, std::string());
    // The untouched default is sent as the step's page shows it.
    if (subjectTemplate_ == stepAddEmail::defaultSubject)
        subjectTemplate_ =
            context_->services().texts.translate(dt::trString(stepAddEmail::defaultSubject, stepAddEmail::ownerClass));
    if (auto* step = dynamic_cast<stepAddEmail*>(step_))
        if (auto table = step->recipientsTable()) {
            const int rows = table->getRowsCount();
            for (int row = 0; row < rows; ++row) {
                auto address = table->cellValueByKey(mail::mailSender::mailColumn, row);
                auto name = table->cellValueByKey(mail::mailSender::nameColumn, row);
                auto hidden = table->cellValueByKey(mail::mailSender::hiddenColumn, row);
                if (address && name && hidden)
                    recipients_.emplace_back(name->toString(), address->toString(), hidden->toBool());
            }
        }
    dataAsText_ = options->getBool(stepAddEmail::asTextKey, false);
    dataAsAttachment_ = options->getBool(stepAddEmail::asAttachmentKey, false);
    emailPerData_ = options->getBool(stepAddEmail::perDataKey, false);
    preTextTemplate_ = options->getString(stepAddEmail::preTextKey, std::string());
    postTextTemplate_ = options->getString(stepAddEmail::postTextKey, std::string());
    return errRet(errRet::success);
}

std::string targetEMail::expandText(const std::string& text) const {
    executionContext& run = context_->execContext();
    kvApp::formatContext_t macros;
    macros.setSessionData(run.source() ? run.source()->macroSession() : nullptr, run.data().get());
    macros.setApp(&context_->services().texts);
    return kvApp::textFormatter(macros).format(text);
}

std::string targetEMail::converted(const std::string& text) const {
    return coder_ ? enc::encoding_t::convert(coder_, text).bytes : text;
}

void targetEMail::beginEmail() {
    if (currentEmail_)
        return;
    currentEmail_ = std::make_shared<mail::email>();
    if (coder_)
        currentEmail_->setCharset(coder_->name(enc::encoding_t::mimeCharset));
    bodyText_ = converted(expandText(preTextTemplate_));
    currentEmail_->setSubject(expandText(subjectTemplate_));
    for (const auto& recipient : recipients_)
        currentEmail_->addRecipient(recipient);
}

void targetEMail::finishEmail() {
    if (!currentEmail_)
        return;
    currentEmail_->setText(bodyText_ + converted(expandText(postTextTemplate_)));
    finishedEmails_.push_back(std::move(currentEmail_));
    currentEmail_.reset();
}

void targetEMail::attachData(const targetData_t& data, const std::string& content) {
    currentEmail_->addAttachment(
        mail::attachment_t(content.data(), content.size(), data.fileName, std::string()));
}

errRet targetEMail::dataIncoming(targetData_t& data) {
    beginEmail();
    std::string content;
    if (!readContent(data, content))
        return errRet(errRet::unsuccess);
    if (coder_ && isTextFormat(data))
        content = enc::encoding_t::convert(coder_, content).bytes;
    if (dataAsAttachment_)
        attachData(data, content);
    if (dataAsText_)
        bodyText_ += content;
    if (emailPerData_)
        finishEmail();
    return errRet(errRet::success);
}

errRet targetEMail::complete() {
    finishEmail();
    auto& notification = context_->notification();
    if (notification)
        notification->setKind2({0, 3});
    kvApp::taskControl& tasks = context_->services().tasks;
    for (auto& message : finishedEmails_) {
        if (!message)
            continue;
        auto entry = std::make_shared<mail::queuedEmail>();
        entry->email = message;
        entry->notification = notification;
        mailSender_->sendMail(entry);
        bool stopped = false;
        while (!entry->completed.load(std::memory_order_acquire)) {
            // The sender completes every queued entry when it goes; the shut-down ends the wait too.
            if (tasks.isShuttingDown()) {
                stopped = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(completionPollMs));
        }
        if (stopped)
            return errRet(errRet::dataSendingError, dt::trString("E-Mail sender stopped", trContext),
                          __LINE__, trContext, __func__);
        if (entry->result != mail::mailSent) {
            errRet result(errRet::dataSendingError, entry->error, __LINE__, trContext, __func__);
            // The refused addresses with the server's answers, or libcurl's message.
            if (!entry->detail.empty())
                result.addRecord(errRet::dataSendingError, dt::trString(entry->detail, ""), __LINE__, trContext,
                                 __func__);
            return result;
        }
        message.reset();
    }
    return errRet(errRet::success);
}

} // namespace reports
