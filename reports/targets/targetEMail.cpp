/*
 * Gathers the files of a run into one e-mail, or one per file, and hands them to a mail sender
 * component. initialize() reads the options once; each incoming file then goes into the open
 * e-mail, and closing an e-mail moves it to the finished list together with its file names.
 * complete() sends that list one by one and waits for each outcome. Entries that went through lose
 * their e-mail pointer, so a repeated complete() sends just the remaining ones, and the error
 * report names just those.
 */
#include "reports/targets/targetEMail.h"

#include "application/notificationElement.h"
#include "application/taskControl.h"
#include "components/appComponentsController.h"
#include "mailSender/addressEntry.h"
#include "mailSender/mailErrors.h"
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
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace reports {

errRet targetEMail::initialize() {
    auto options = step_->options();
    const std::string profile = options->getString(stepAddEmail::profileKey, std::string());
    // Returning true ends the walk at the sender whose uid equals the stored profile. If there is
    // no controller or no match, mailSender_ stays null and the check below fails the step, so
    // complete() can use the pointer without testing it.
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
                // A row counts only when all three cells exist. One row may yield several
                // recipients, so recipients_ can be longer than the table.
                if (address && name && hidden)
                    // A pasted list of several addresses sends to each of them.
                    for (auto& recipient :
                         mail::entryAddresses(name->toString(), address->toString(), hidden->toBool()))
                        recipients_.push_back(std::move(recipient));
            }
        }
    dataAsText_ = options->getBool(stepAddEmail::asTextKey, false);
    dataAsAttachment_ = options->getBool(stepAddEmail::asAttachmentKey, false);
    emailPerData_ = options->getBool(stepAddEmail::perDataKey, false);
    preTextTemplate_ = options->getString(stepAddEmail::preTextKey, std::string());
    postTextTemplate_ = options->getString(stepAddEmail::postTextKey, std::string());
    return errRet(errRet::success);
}

// Macros are expanded when the text is used, not in initialize(), so they see the run's data as it
// is at that moment. Without a source the session is passed as null.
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

// Does nothing while an e-mail is open, so every file can call it. The opening text becomes the
// start of the body and is encoded here, because file content appended later is already in the
// target encoding.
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

// Adds the closing text and moves the e-mail to the finished list. With one e-mail per file
// nothing is open when complete() calls this, and the early return avoids an extra, empty message.
void targetEMail::finishEmail() {
    if (!currentEmail_)
        return;
    currentEmail_->setText(bodyText_ + converted(expandText(postTextTemplate_)));
    finishedEmails_.push_back({std::move(currentEmail_), std::move(currentFiles_)});
    // Both members were moved from; resetting them puts them in a known empty state, which
    // beginEmail() relies on to start a new e-mail.
    currentEmail_.reset();
    currentFiles_.clear();
}

void targetEMail::attachData(const targetData_t& data, const std::string& content) {
    currentEmail_->addAttachment(
        mail::attachment_t(content.data(), content.size(), data.fileName, std::string()));
}

// Three files give three e-mails when emailPerData_ is set, otherwise one e-mail holding all
// three. The attachment and body switches are independent, so the same content can go to both
// places.
errRet targetEMail::dataIncoming(targetData_t& data) {
    beginEmail();
    std::string content;
    if (!readContent(data, content))
        return errRet(errRet::unsuccess);
    // Conversion is limited to text formats, since re-encoding binary content would corrupt it.
    if (coder_ && isTextFormat(data))
        content = enc::encoding_t::convert(coder_, content).bytes;
    if (dataAsAttachment_)
        attachData(data, content);
    if (dataAsText_)
        bodyText_ += content;
    // Kept beside the e-mail so that nameUndelivered() can say which files a recipient lacks.
    currentFiles_.push_back(data.fileName);
    if (emailPerData_)
        finishEmail();
    return errRet(errRet::success);
}

// Appends the details of a failed completion: refused addresses with their answers, entries that
// are not addresses, then the files each recipient still lacks. namedAlready is text already in
// the result, and an address found there followed by a colon is not repeated.
void targetEMail::nameUndelivered(errRet& result,
                                  const std::vector<std::pair<std::string, std::string>>& refused,
                                  const std::string& namedAlready) const {
    for (const auto& [address, answer] : refused)
        if (namedAlready.find(address + ": ") == std::string::npos)
            result.addRecord(errRet::dataSendingError, dt::trString(address + ": " + answer, ""), __LINE__,
                             trContext, __func__);
    // Each entry that is no address, as stored and with why, once.
    const auto translate = [this](const dt::trString& text) {
        return context_->services().texts.translate(text);
    };
    std::vector<std::string> invalid;
    for (const auto& recipient : recipients_)
        if (!recipient.isValid() &&
            std::find(invalid.begin(), invalid.end(), recipient.address()) == invalid.end()) {
            invalid.push_back(recipient.address());
            result.addRecord(errRet::dataSendingError,
                             dt::trString(mail::invalidEntryText(recipient.address(), translate), ""),
                             __LINE__, trContext, __func__);
        }
    // Recipients that lack the same files share one line, in recipient order.
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> lacking; // files, addresses
    // If R1 and R2 both lack a.txt while R3 lacks a.txt and b.txt, the result is two lines: "R1,
    // R2" with a.txt, and R3 with both files.
    for (const auto& recipient : recipients_) {
        std::vector<std::string> files;
        // A null e-mail was sent successfully and is passed over. Files are collected in finished
        // order, so equal gaps produce equal lists and can be compared directly below.
        for (const auto& pending : finishedEmails_)
            if (pending.email && !pending.email->isDelivered(recipient.address()))
                files.insert(files.end(), pending.files.begin(), pending.files.end());
        if (files.empty())
            continue;
        const std::string who =
            recipient.isValid() ? recipient.address() : mail::quotedEntry(recipient.address());
        auto same = std::find_if(lacking.begin(), lacking.end(), [&](const auto& l) { return l.first == files; });
        if (same == lacking.end())
            lacking.emplace_back(std::move(files), std::vector<std::string>{who});
        else if (std::find(same->second.begin(), same->second.end(), who) == same->second.end())
            same->second.push_back(who);
    }
    const auto joined = [](const std::vector<std::string>& items) {
        std::string text;
        for (const auto& item : items)
            text += (text.empty() ? "" : ", ") + item;
        return text;
    };
    const std::string pattern = context_->services().texts.translate(KV_TR(trContext, "Not received by %1: %2"));
    for (const auto& [files, addresses] : lacking) {
        // Each placeholder is looked up before it is replaced, because a translation may lack one
        // and replace() throws when given npos as its position.
        std::string line = pattern;
        if (const size_t at = line.find("%1"); at != std::string::npos)
            line.replace(at, 2, joined(addresses));
        if (const size_t at = line.find("%2"); at != std::string::npos)
            line.replace(at, 2, joined(files));
        result.addRecord(errRet::dataSendingError, dt::trString(line, ""), __LINE__, trContext, __func__);
    }
}

// Sends strictly one after another, waiting for each result. Refused recipients do not stop the
// loop, while any other failure or a shut-down returns at once and leaves the current and later
// e-mails pending for the next call.
errRet targetEMail::complete() {
    finishEmail();
    auto& notification = context_->notification();
    if (notification)
        notification->setKind2({0, 3});
    kvApp::taskControl& tasks = context_->services().tasks;
    // The recipients refused on the way, with the server's last answer to each.
    std::vector<std::pair<std::string, std::string>> refused;
    dt::trString refusedText;
    bool undelivered = false;
    for (auto& pending : finishedEmails_) {
        if (!pending.email)
            continue;
        auto entry = std::make_shared<mail::queuedEmail>();
        // The entry shares the e-mail with the pending list, so the pointer kept here still refers
        // to the same object when nameUndelivered() asks about deliveries.
        entry->email = pending.email;
        entry->notification = notification;
        mailSender_->sendMail(entry);
        bool stopped = false;
        // The acquire load comes before the entry's result fields are read, so that writes made
        // before a matching release store are visible here.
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
        if (entry->result == mail::errRecipientsRefused || entry->result == mail::errInvalidRecipient) {
            // That recipient's failure alone: the others get this e-mail and the later ones.
            undelivered = true;
            // One line is kept per address, in order of first refusal, with the newest answer. An
            // address refused in e-mails one and three is listed once, with the answer from the
            // third.
            for (const auto& [address, answer] : entry->refused) {
                auto known = std::find_if(refused.begin(), refused.end(),
                                          [&address = address](const auto& r) { return r.first == address; });
                if (known == refused.end())
                    refused.emplace_back(address, answer);
                else
                    known->second = answer;
            }
            // The first refusal's error becomes the headline of the final result; later ones add
            // only their addresses and answers.
            if (refusedText.isEmpty())
                refusedText = entry->error;
            continue;
        }
        if (entry->result != mail::mailSent) {
            // A failed transfer: this e-mail and the later ones wait for Retry.
            errRet result(errRet::dataSendingError, entry->error, __LINE__, trContext, __func__);
            // The refused addresses with the server's answers, or libcurl's message.
            if (!entry->detail.empty())
                result.addRecord(errRet::dataSendingError, dt::trString(entry->detail, ""), __LINE__, trContext,
                                 __func__);
            nameUndelivered(result, refused, entry->detail);
            return result;
        }
        // Reached only after a full success. An e-mail with refused recipients keeps its pointer,
        // so the next complete() submits it again.
        pending.email.reset();
    }
    // With three e-mails and one recipient refused in the second, the first and third are cleared,
    // yet the call still reports an error. That keeps the target in the run's list and the second
    // e-mail available for another attempt.
    if (!undelivered)
        return errRet(errRet::success);
    errRet result(errRet::dataSendingError, refusedText, __LINE__, trContext, __func__);
    nameUndelivered(result, refused, {});
    return result;
}

} // namespace reports
