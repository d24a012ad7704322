#pragma once
// The mail sender component: keeps the SMTP settings and default recipients
// as its options, queues e-mails and sends them one at a time on its worker
// over SMTP with STARTTLS or over SMTPS (libcurl), verifying the server's
// certificate. Each entry reports queue state, progress and outcome on its
// notification; a failed transfer of the component's own e-mails offers
// Retry and Cancel.
#include "components/appComponentBase.h"
#include "mailSender/email.h"
#include "mailSender/mailErrors.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kvApp {
class taskElement;
}
namespace kvOptions {
class tableDescriptorHandlerStd;
}
namespace notifications {
class notificationElement;
}

namespace mail {

// One queue entry, shared by the caller and the sender. A caller that waits
// polls completed and then reads result and error.
struct queuedEmail {
    std::shared_ptr<mail::email> email;
    std::shared_ptr<notifications::notificationElement> notification; // may be empty
    bool ownNotification = false; // made by the sender, which then offers Retry and Cancel
    // Set last, with release order, once result and error are final.
    std::atomic<bool> completed{false};
    int32_t result = mailSent;
    dt::trString error;
    // What the server or libcurl said, untranslated: each refused recipient
    // with the server's answer, or libcurl's message; empty on success.
    std::string detail;
    // Each recipient the server refused, with its answer (untranslated).
    std::vector<std::pair<std::string, std::string>> refused;
    // Each recipient entry that is no address, as it was stored: it alone
    // goes without the e-mail (addressEntry.h says why).
    std::vector<std::string> invalid;
};

class mailSender : public comps::appComponentBase {
public:
    static constexpr const char* trContext = "mail::mailSender";
    static constexpr const char* serverKey = "smtp-server";
    static constexpr const char* portKey = "smtp-port";
    static constexpr const char* securedKey = "smtp-secured";
    static constexpr const char* loginKey = "smtp-login";
    static constexpr const char* passwordKey = "smtp-password";
    static constexpr const char* senderKey = "smtp-sender";
    static constexpr const char* caFileKey = "smtp-cafile";
    static constexpr const char* recipientsKey = "smtp-recipients";
    static constexpr const char* testButtonKey = "test.button";
    static constexpr const char* hiddenColumn = "rcptHidden";
    static constexpr const char* nameColumn = "rcptName";
    static constexpr const char* mailColumn = "rcptMail";
    static constexpr const char* uidColumn = "rcptUid";
    static constexpr int64_t defaultPort = 465;

    // Limits of one transfer: the connection with its TLS and SMTP greeting,
    // and the time the transfer may run below 1 byte/s.
    static constexpr long defaultConnectTimeoutMs = 30000;
    static constexpr long defaultLowSpeedSeconds = 60;

    explicit mailSender(kvApp::kvApplication& application);
    // Joins the worker (a running transfer ends first) and completes every
    // entry still queued with errSenderStopped.
    ~mailSender() override;

    static const comps::componentDescription& description();
    comps::componentDescription getComponentDescription() const override { return description(); }
    bool buildConfigDescriptors() override;

    // Fills what the message lacks (sender, server, recipients) from the
    // options and queues the entry; returns at once. Empty pointers are ignored.
    void sendMail(std::shared_ptr<queuedEmail> entry);
    // The same with a notification of the sender's own, which offers Retry and Cancel.
    void sendMail(std::shared_ptr<mail::email> message);
    void sendTestEMail();
    // Shows the queued state and wakes the worker; also what Retry runs.
    void queueMail(std::shared_ptr<queuedEmail> entry);

    // For tests that need a silent server to give up soon.
    void setTransferLimits(long connectTimeoutMs, long lowSpeedSeconds);

private:
    void worker();
    void doSendMail(const std::shared_ptr<queuedEmail>& entry);
    void reportOutcome(const std::shared_ptr<queuedEmail>& entry, int32_t result, const std::string& detail = {});
    void wake();
    bool hasQueued();
    // The entry, taken off the list of failed entries that wait for Retry or Cancel.
    std::shared_ptr<queuedEmail> takeAwaiting(const std::weak_ptr<queuedEmail>& entry);
    static int progressCallback(void* client, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal,
                                int64_t uploadNow);

    std::atomic<kvApp::taskElement*> currentTask_{nullptr};
    std::mutex queueLock_;
    std::deque<std::shared_ptr<queuedEmail>> queue_;
    std::vector<std::shared_ptr<queuedEmail>> awaiting_; // under queueLock_
    std::atomic<bool> stop_{false};
    std::condition_variable wake_;
    std::mutex waitLock_;
    std::atomic<long> connectTimeoutMs_{defaultConnectTimeoutMs};
    std::atomic<long> lowSpeedSeconds_{defaultLowSpeedSeconds};
    std::mutex tableLock_;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> recipientsTable_;
    std::thread worker_; // last: started when everything else is ready
};

} // namespace mail
