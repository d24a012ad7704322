#include "mailSender/mailSender.h"

#include "appCore/kvApplication.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "mailSender/addressEntry.h"
#include "mailSender/mailHeaders.h"
#include "mailSender/mailOutcomeText.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOption.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/networkProxy.h"
#include "options/tableDescriptorHandlerStd.h"
#include "utilities/buildInfo.h"
#include "utilities/libcurlDownloader.h"
#include "utilities/translationMarks.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

KV_LOG_GROUP("emailsndr", "E-mail sender", 4);

namespace mail {

namespace {

constexpr double ownNotificationDoneSeconds = 5;
constexpr double ownNotificationFailedSeconds = 15;
constexpr uint32_t startDeadlineMs = 100;
constexpr uint32_t setupDeadlineMs = 1000;
constexpr uint32_t transferDeadlineMs = 10000;
constexpr auto idleWait = std::chrono::milliseconds(100);
constexpr const char* retryCode = "1";
constexpr const char* cancelCode = "0";
// The test attachment: the bytes 00 11 22 ... FF.
constexpr size_t testAttachmentSize = 16;
constexpr unsigned char testByteStep = 0x11;

dt::trString senderText(const char* text) {
    return dt::trString(text, mailSender::trContext);
}

// Streams one attachment's bytes into libcurl without copying them.
struct attachmentReader_t {
    const char* data = nullptr;
    size_t size = 0;
    size_t position = 0;

    static size_t read(char* buffer, size_t size, size_t count, void* self) {
        auto* r = static_cast<attachmentReader_t*>(self);
        const size_t n = std::min(size * count, r->size - r->position);
        std::memcpy(buffer, r->data + r->position, n);
        r->position += n;
        return n;
    }
    static int seek(void* self, curl_off_t offset, int origin) {
        auto* r = static_cast<attachmentReader_t*>(self);
        const curl_off_t base = origin == SEEK_SET   ? 0
                                : origin == SEEK_CUR ? static_cast<curl_off_t>(r->position)
                                                     : static_cast<curl_off_t>(r->size);
        const curl_off_t target = base + offset;
        if (target < 0 || target > static_cast<curl_off_t>(r->size))
            return CURL_SEEKFUNC_FAIL;
        r->position = static_cast<size_t>(target);
        return CURL_SEEKFUNC_OK;
    }
};

// What the progress callback sees of one transfer.
struct progress_t {
    std::shared_ptr<queuedEmail> entry;
    kvApp::taskElement* task = nullptr;
    int64_t lastPercent = -1;
};

// Owns everything libcurl reads during one transfer.
struct transfer_t {
    CURL* handle = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* recipients = nullptr;
    std::vector<std::unique_ptr<attachmentReader_t>> readers;

    ~transfer_t() {
        curl_slist_free_all(recipients);
        curl_slist_free_all(headers);
        if (handle)
            curl_easy_cleanup(handle);
        curl_mime_free(mime); // with the text's structure and its part header
    }
};

// The server's answer to each RCPT command, as libcurl's debug callback
// shows the conversation: a command line out, then the reply lines in.
struct recipientAnswers_t {
    std::string pending; // the address of the RCPT awaiting its reply
    std::string reply;   // the reply's lines so far
    std::vector<std::string> accepted;
    std::vector<std::pair<std::string, std::string>> refused;

    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
            return 0; // the message itself and libcurl's own notes
        auto* a = static_cast<recipientAnswers_t*>(self);
        std::string_view text(data, size);
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.remove_suffix(1);
            if (type == CURLINFO_HEADER_OUT)
                a->command(line);
            else if (type == CURLINFO_HEADER_IN)
                a->replyLine(line);
        }
        return 0;
    }

    void command(std::string_view line) {
        pending.clear();
        reply.clear();
        if (line.size() < 8 || !std::equal(line.begin(), line.begin() + 8, "RCPT TO:", [](char x, char y) {
                return std::toupper(static_cast<unsigned char>(x)) == y;
            }))
            return;
        const size_t open = line.find('<');
        const size_t close = line.find('>', open);
        if (open != std::string_view::npos && close != std::string_view::npos)
            pending = std::string(line.substr(open + 1, close - open - 1));
    }

    void replyLine(std::string_view line) {
        if (pending.empty() || line.size() < 3)
            return;
        reply += (reply.empty() ? "" : " ") + std::string(line);
        // "250-" continues the reply, "250 " ends it.
        if (line.size() > 3 && line[3] == '-')
            return;
        if (line[0] == '2')
            accepted.push_back(pending);
        else
            refused.emplace_back(pending, reply);
        pending.clear();
        reply.clear();
    }
};

// A charset name safe inside a Content-Type parameter.
std::string charsetParameter(const std::string& charset) {
    std::string out;
    for (char c : charset)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ':')
            out.push_back(c);
    return out.empty() ? std::string(email::defaultCharset) : out;
}

} // namespace

mailSender::mailSender(kvApp::kvApplication& application) : appComponentBase(application) {
    worker_ = std::thread([this] { worker(); });
}

mailSender::~mailSender() {
    stop_.store(true);
    wake();
    if (worker_.joinable())
        worker_.join();
    {
        std::lock_guard guard(tableLock_);
        if (recipientsTable_) {
            recipientsTable_->setRowDeleteCheck({});
            recipientsTable_->setChangedCallback({});
        }
        recipientsTable_.reset();
    }
    std::deque<std::shared_ptr<queuedEmail>> left;
    {
        std::lock_guard guard(queueLock_);
        left.swap(queue_);
        awaiting_.clear();
    }
    // Callers waiting on these must not wait for ever.
    for (const auto& entry : left)
        reportOutcome(entry, errSenderStopped);
}

const comps::componentDescription& mailSender::description() {
    static const comps::componentDescription d{dt::trString("E-Mail sender component", trContext),
                                               comps::componentDescription::creatable, "comp.mailSend"};
    return d;
}

bool mailSender::buildConfigDescriptors() {
    auto set = makeDescriptorSet();
    auto options = getOptions();
    KVLOGO_I << "buildConfigDescriptors for collection " << (options ? options->name() : std::string())
             << " ...";
    auto text = [&](const char* key, const char* caption, int32_t order) -> kvOptions::kvOptionDescriptor& {
        return set->newDescriptor()
            ->setPage("SMTP server")
            .setKey(key)
            .setValueType(kvOptions::dvtString)
            .setOwnerClass(trContext)
            .setOrder(order)
            .setDefaultString(std::string())
            .setCaption(caption);
    };
    // No server, login, password or sender of its own: an unconfigured
    // sender refuses before it connects anywhere.
    text(serverKey, "SMTP server", 10);
    set->newDescriptor()
        ->setPage("SMTP server")
        .setKey(portKey)
        .setValueType(kvOptions::dvtInteger)
        .setOwnerClass(trContext)
        .setOrder(11)
        .setDefaultLLong(defaultPort)
        .setCaption("SMTP port");
    set->newDescriptor()
        ->setPage("SMTP server")
        .setKey(securedKey)
        .setValueType(kvOptions::dvtBool)
        .setOwnerClass(trContext)
        .setOrder(12)
        .setDefaultBool(true)
        .setCaption("Secured connection");
    text(loginKey, "SMTP login", 13);
    text(passwordKey, "SMTP password", 14).setPasswordMode();
    text(senderKey, "SMTP sender e-mail", 15);
    // A private CA's certificate; empty: the system's CA bundle.
    text(caFileKey, "CA certificate file", 16).setEditorMask("pathSelect").setEditorParam("Select path...");

    auto table = set->newDescriptor();
    kvOptions::tableColumnsList_t columns;
    columns.emplace_back(hiddenColumn, dt::trString("Hidden recipient", trContext), kvOptions::dvtBool, 0, 0,
                         true);
    columns.emplace_back(nameColumn, dt::trString("Recipient name", trContext), kvOptions::dvtString, 0, 0,
                         true);
    columns.emplace_back(mailColumn, dt::trString("Recipient e-mail", trContext), kvOptions::dvtString, 0, 0,
                         true);
    columns.emplace_back(uidColumn, dt::trString("Component uid", trContext), kvOptions::dvtString, 0, 0,
                         false);
    table->setKey(recipientsKey).setLinkedCollection(options);
    auto handler = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
        table, set, std::weak_ptr<kvOptions::configurationOwner>(), recipientsKey, std::move(columns));
    table->setPage("Recipients")
        .setValueType(kvOptions::dvtTable)
        .setGroup("")
        .setOwnerClass(trContext)
        .setOrder(100)
        .setCaption("Default recipients");
    table->setAccessMask(127).setTableHandler(handler);
    handler->setApplication(&getApplication());
    handler->setRowDeleteCheck([this](int row, kvOptions::tableDescriptorHandlerStd* t) {
        std::string uid;
        if (t)
            if (auto cell = t->cellValueByKey(uidColumn, row))
                uid = cell->toString();
        KVLOGO_W << "Delete: " << uid << " ROW: " << row;
        return true;
    });
    handler->setChangedCallback([this](kvOptions::tableDescriptorHandlerStd*) { KVLOGO_W << "Changing "; });
    {
        std::lock_guard guard(tableLock_);
        recipientsTable_ = handler;
    }

    std::weak_ptr<appComponentBase> weak = weak_from_this();
    set->newDescriptor()
        ->setPage("Recipients")
        .setKey(testButtonKey)
        .setValueType(kvOptions::dvtButton)
        .setOrder(110)
        .setCaption("Send test e-mail")
        .setAction([weak](kvOptions::kvOptionDescriptor&) {
            if (auto self = std::static_pointer_cast<mailSender>(weak.lock()))
                self->sendTestEMail();
        });
    return true;
}

void mailSender::setTransferLimits(long connectTimeoutMs, long lowSpeedSeconds) {
    connectTimeoutMs_.store(connectTimeoutMs);
    lowSpeedSeconds_.store(lowSpeedSeconds);
}

// ---- Queueing --------------------------------------------------------------------

void mailSender::sendMail(std::shared_ptr<queuedEmail> entry) {
    if (!entry)
        return;
    if (!entry->email) {
        // Nothing to send, but its caller waits for the outcome.
        reportOutcome(entry, errInvalidSender);
        return;
    }
    email& message = *entry->email;
    auto options = getOptions();
    if (options) {
        if (!message.sender().isValid())
            message.setSender(address_t(options->getString(senderKey, std::string()), false));
        if (!message.server().isValid()) {
            const bool secured = options->getBool(securedKey, true);
            const std::string password = options->getString(passwordKey, std::string());
            const std::string login = options->getString(loginKey, std::string());
            const auto port = static_cast<uint16_t>(options->getLLong(portKey, int64_t{0}));
            const std::string host = options->getString(serverKey, std::string());
            message.setServer(smtpServer_t(host, port, login, password, secured));
        }
        if (message.recipients().empty()) {
            const int64_t rows = options->getLLong(std::string(recipientsKey) + ".rows", int64_t{0});
            for (int64_t row = 0; row < rows; ++row) {
                const std::string prefix =
                    std::string(recipientsKey) + "." +
                    kvOptions::tableDescriptorHandlerStd::rowKey(static_cast<int>(row));
                auto mail = options->getValue(prefix + mailColumn);
                auto name = options->getValue(prefix + nameColumn);
                auto hidden = options->getValue(prefix + hiddenColumn);
                if (!mail || !name || !hidden)
                    continue;
                // A pasted list of several addresses sends to each of them.
                for (const auto& recipient : entryAddresses(name->toString(), mail->toString(), hidden->toBool()))
                    message.addRecipient(recipient);
            }
        }
    }
    queueMail(std::move(entry));
}

void mailSender::sendMail(std::shared_ptr<mail::email> message) {
    if (!message)
        return;
    auto entry = std::make_shared<queuedEmail>();
    entry->email = std::move(message);
    if (notifications::notifications* centre = getApplication().getNotifications())
        entry->notification = std::make_shared<notifications::notificationElement>(*centre);
    entry->ownNotification = true;
    sendMail(std::move(entry));
}

void mailSender::sendTestEMail() {
    KVLOGO_I << "Sending test e-mail...";
    auto message = std::make_shared<mail::email>();
    message->setText("It is a test e-mail message\r\n"
                     "Software: KV v" +
                     kvUtils::softwareVersionText() + "\r\nBuild: " + kvUtils::buildCompilerText() +
                     "\r\nPlatform user: " + kvUtils::currentUserName());
    unsigned char bytes[testAttachmentSize];
    for (size_t i = 0; i < testAttachmentSize; ++i)
        bytes[i] = static_cast<unsigned char>(i * testByteStep);
    message->addAttachment(
        attachment_t(reinterpret_cast<const char*>(bytes), testAttachmentSize, "attachment.bin", ""));
    message->setSubject("Testing e-mail");
    sendMail(std::move(message));
}

void mailSender::queueMail(std::shared_ptr<queuedEmail> entry) {
    if (!entry)
        return;
    if (const auto& note = entry->notification) {
        note->setContext(trContext);
        if (entry->ownNotification)
            note->setTitle(KV_TRANSLATE_NOOP("mail::mailSender", "Sending e-mail..."))
                .setText(KV_TRANSLATE_NOOP("mail::mailSender", "Message in queue"))
                .setKind({0, 3});
        else
            note->setText(KV_TRANSLATE_NOOP("mail::mailSender", "E-Mail in queue"));
        note->setVisible(true, true);
        if (notifications::notifications* centre = getApplication().getNotifications())
            centre->add(note);
    }
    {
        std::lock_guard guard(queueLock_);
        queue_.push_back(std::move(entry));
    }
    wake();
}

std::shared_ptr<queuedEmail> mailSender::takeAwaiting(const std::weak_ptr<queuedEmail>& entry) {
    auto wanted = entry.lock();
    std::lock_guard guard(queueLock_);
    const auto found = std::find(awaiting_.begin(), awaiting_.end(), wanted);
    if (!wanted || found == awaiting_.end())
        return {};
    awaiting_.erase(found);
    return wanted;
}

void mailSender::wake() {
    { std::lock_guard guard(waitLock_); }
    wake_.notify_all();
}

bool mailSender::hasQueued() {
    std::lock_guard guard(queueLock_);
    return !queue_.empty();
}

// ---- The worker ------------------------------------------------------------------

void mailSender::worker() {
    kvApp::taskControl* tasks = getApplication().getTaskControl();
    auto task = tasks ? tasks->createTask(KV_TR("mail::mailSender", "E-Mail sender")) : nullptr;
    if (!task || !task->waitRun([this] { return stop_.load(); }))
        return;
    task->setStopCallback([this](bool query, bool, dt::trString*) {
        if (!query)
            wake();
        return true;
    });
    while (!stop_.load() && !tasks->isShuttingDown()) {
        std::shared_ptr<queuedEmail> entry;
        {
            std::lock_guard guard(queueLock_);
            if (!queue_.empty()) {
                entry = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (entry) {
            currentTask_.store(task.get());
            doSendMail(entry);
        }
        std::unique_lock guard(waitLock_);
        task->heartbeat(kvApp::taskElement::idle, 0);
        wake_.wait_for(guard, idleWait, [this] { return stop_.load() || hasQueued(); });
        task->heartbeat(kvApp::taskElement::working, startDeadlineMs);
    }
    currentTask_.store(nullptr);
    task->setStopCallback({});
}

int mailSender::progressCallback(void* client, int64_t, int64_t, int64_t uploadTotal, int64_t uploadNow) {
    auto* progress = static_cast<progress_t*>(client);
    if (progress->task)
        progress->task->heartbeat(kvApp::taskElement::working, transferDeadlineMs);
    // libcurl reports a total of 0 until it knows the size.
    const int64_t percent = uploadTotal > 0 ? static_cast<int64_t>(uploadNow * 100.0 / uploadTotal) : 0;
    if (percent != progress->lastPercent && progress->entry->notification) {
        progress->lastPercent = percent;
        progress->entry->notification->setText(KV_TRANSLATE_NOOP("mail::mailSender", "Sending data: %1%..."))
            .setTextArg(std::to_string(percent));
    }
    return 0;
}

void mailSender::doSendMail(const std::shared_ptr<queuedEmail>& entry) {
    kvApp::taskElement* task = currentTask_.load();
    auto beat = [task](uint32_t deadlineMs) {
        if (task)
            task->heartbeat(kvApp::taskElement::working, deadlineMs);
    };
    beat(startDeadlineMs);
    if (!entry->email)
        return reportOutcome(entry, errInvalidSender);
    const email& message = *entry->email;

    if (!message.sender().isValid())
        return reportOutcome(entry, errInvalidSender);
    if (message.recipients().empty())
        return reportOutcome(entry, errNoRecipients);
    // An entry that is no address is that recipient's failure alone: the
    // others get the e-mail.
    std::vector<address_t> recipients;
    entry->invalid.clear();
    for (const address_t& r : message.recipients()) {
        if (r.isValid())
            recipients.push_back(r);
        else
            entry->invalid.push_back(r.address());
    }
    for (const std::string& invalid : entry->invalid)
        KVLOGO_W << "E-mail recipient " << quotedEntry(invalid) << " is no address ("
                 << whyNotAnAddress(invalid).text << "): left out";
    if (recipients.empty())
        return reportOutcome(entry, errInvalidRecipient);
    const smtpServer_t& server = message.server();
    if (!server.isValid())
        return reportOutcome(entry, errInvalidServer);
    // Those that have the e-mail from an earlier transfer are not sent it again.
    if (std::none_of(recipients.begin(), recipients.end(),
                     [&message](const address_t& r) { return !message.isDelivered(r.address()); }))
        return reportOutcome(entry, entry->invalid.empty() ? mailSent : errInvalidRecipient);

    transfer_t transfer;
    // The first recipient is always the addressee; hidden further recipients
    // are in the envelope only.
    const auto header = [&transfer](const std::string& line) {
        transfer.headers = curl_slist_append(transfer.headers, foldedHeader(line).c_str());
    };
    header("To: " + headerAddress(recipients.front()));
    header("From: " + headerAddress(message.sender()));
    std::vector<address_t> copies;
    for (size_t i = 1; i < recipients.size(); ++i)
        if (!recipients[i].isHidden())
            copies.push_back(recipients[i]);
    if (!copies.empty())
        header("Cc: " + headerAddressList(copies));
    header("Subject: " + encodedText(withoutLineBreaks(message.subject())));
    // Relays and filters refuse or penalise mail without these.
    header("Date: " + dateHeader(std::time(nullptr)));
    header("Message-ID: " + messageId(message.sender()));
    beat(setupDeadlineMs);

    transfer.handle = curl_easy_init();
    if (!transfer.handle)
        return reportOutcome(entry, errCurlInternal);
    CURL* h = transfer.handle;
    kvApp::cfgNetworkSettings* network = getApplication().getNetworkSettings();
    kvUtils::setupCurlProxy(network ? network->getSettings() : kvApp::proxySettings_t{}, h);

    transfer.mime = curl_mime_init(h);
    curl_mime* alternative = curl_mime_init(h);
    curl_mimepart* textPart = curl_mime_addpart(alternative);
    curl_mime_data(textPart, message.text().data(), message.text().size());
    curl_mime_type(textPart, ("text/plain; charset=" + charsetParameter(message.charset())).c_str());
    curl_mime_encoder(textPart, "quoted-printable");
    curl_mimepart* body = curl_mime_addpart(transfer.mime);
    curl_mime_subparts(body, alternative);
    curl_mime_type(body, "multipart/alternative");
    curl_mime_headers(body, curl_slist_append(nullptr, "Content-Disposition: inline"), 1);
    for (const attachment_t& a : message.attachments()) {
        curl_mimepart* part = curl_mime_addpart(transfer.mime);
        // The name as RFC 2231 parameters: encoded words are not allowed inside the quoted file name.
        const std::string name = withoutLineBreaks(a.fileName());
        curl_mime_headers(part, curl_slist_append(nullptr, attachmentDisposition(name).c_str()), 1);
        // Readers that know no RFC 2231 take the name from here.
        const std::string type = withoutLineBreaks(a.contentType());
        if (!type.empty())
            curl_mime_type(
                part, (isPrintableAscii(name) ? type : type + "; name=" + asciiFileName(name)).c_str());
        auto reader = std::make_unique<attachmentReader_t>();
        reader->data = a.data();
        reader->size = a.size();
        curl_mime_data_cb(part, static_cast<curl_off_t>(a.size()), attachmentReader_t::read,
                          attachmentReader_t::seek, nullptr, reader.get());
        curl_mime_encoder(part, "base64");
        transfer.readers.push_back(std::move(reader));
    }

    // A repeated transfer goes only to those the server did not take it for.
    for (const address_t& r : recipients)
        if (!message.isDelivered(r.address()))
            transfer.recipients = curl_slist_append(transfer.recipients, r.format(true).c_str());

    progress_t progress{entry, task, -1};
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer.headers);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, transfer.mime);
    curl_easy_setopt(h, CURLOPT_USERNAME, server.login().c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, server.password().c_str());
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Peer and host name verified (libcurl's defaults, said here so that
    // nobody turns them off by accident): login and password go to the
    // server the station named, or to nobody.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caFile =
        getOptions() ? getOptions()->getString(caFileKey, std::string()) : std::string();
    if (!caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    const std::string url = server.url();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    const std::string from = message.sender().format(true);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, transfer.recipients);
    // One refused recipient does not cost the others the e-mail.
#if CURL_AT_LEAST_VERSION(8, 2, 0)
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
#else
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
#endif
    // The server's answer to each RCPT, read from the conversation.
    recipientAnswers_t answers;
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &recipientAnswers_t::debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &answers);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &mailSender::progressCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A server that accepts and then stays silent must not hold the queue.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_.load());
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds_.load());

    if (entry->notification)
        entry->notification->setContext(trContext).setText(
            KV_TRANSLATE_NOOP("mail::mailSender", "Connecting to server..."));
    KVLOGO_D << "Sending e-mail to " << url << ", " << recipients.size() << " recipient(s)";
    beat(transferDeadlineMs);
    const CURLcode code = curl_easy_perform(h);
    beat(setupDeadlineMs);
    entry->refused = answers.refused;
    std::string refused;
    for (const auto& [address, answer] : answers.refused)
        refused += (refused.empty() ? "" : "; ") + address + ": " + answer;
    // With every recipient refused libcurl stops before the e-mail with an
    // error of its own: the refusals are all there is to say.
    const bool allRefused = !refused.empty() && answers.accepted.empty();
    if (code != CURLE_OK && !allRefused) {
        // Nobody got the e-mail, the recipients the server took included: the
        // failed transfer is the outcome, and the refusals are named beside it.
        const std::string said = errorBuffer[0] ? std::string(errorBuffer) : curl_easy_strerror(code);
        KVLOGO_W << "E-mail to " << url << " failed: " << said << " (" << int(code) << ")"
                 << (refused.empty() ? "" : "; the server also refused " + refused);
        const std::string detail =
            refused.empty() ? said
                            : said + "; " + getApplication().translate(mailOutcomeText(errRecipientsRefused)) +
                                  ": " + refused;
        return reportOutcome(entry, transferErrorBase + static_cast<int32_t>(code), detail);
    }
    if (code == CURLE_OK)
        for (const std::string& address : answers.accepted)
            entry->email->markDelivered(address);
    if (!refused.empty()) {
        KVLOGO_W << "E-mail to " << url << ": the server refused " << refused
                 << (code == CURLE_OK ? "; the other recipients got it" : "");
        return reportOutcome(entry, errRecipientsRefused, refused);
    }
    reportOutcome(entry, entry->invalid.empty() ? mailSent : errInvalidRecipient);
}

void mailSender::reportOutcome(const std::shared_ptr<queuedEmail>& entry, int32_t result,
                               const std::string& detail) {
    const dt::trString error = mailOutcomeText(result);
    const auto& note = entry->notification;
    const bool own = entry->ownNotification && note;
    if (result == mailSent) {
        if (note) {
            note->setContext(trContext).setText(
                KV_TRANSLATE_NOOP("mail::mailSender", "Successfully sended."));
            if (own)
                note->setTimeout(ownNotificationDoneSeconds);
        }
    } else if (note) {
        // The entries that are no address are named whatever else went wrong.
        std::string said = detail;
        for (const std::string& invalid : entry->invalid)
            said += (said.empty() ? "" : "; ") + invalidEntryText(invalid, [this](const dt::trString& t) {
                        return getApplication().translate(t);
                    });
        note->setContext(trContext)
            .setText(KV_TRANSLATE_NOOP("mail::mailSender", "Cannot send email: %1"))
            .setTextArg(getApplication().translate(error) + (said.empty() ? "" : ": " + said) + ", #" +
                        std::to_string(result & ~errorFlag));
    }
    // What the operator may try again: the transfer, and the recipients the server refused.
    const bool transferFailed =
        result != mailSent && ((result & errorFlag) == 0 || result == errRecipientsRefused);
    if (transferFailed && own) {
        // The operator decides; the entry stays open meanwhile.
        note->setTimeout(ownNotificationFailedSeconds);
        auto actions = std::make_shared<notifications::notifiActions>();
        std::weak_ptr<appComponentBase> weak = weak_from_this();
        notifications::notifiAction_t retry;
        retry.caption = senderText(KV_TRANSLATE_NOOP("mail::mailSender", "Retry"));
        retry.code = retryCode;
        // The entry's notification holds the buttons: they reach the entry
        // through the sender's list of entries that wait for the operator.
        std::weak_ptr<queuedEmail> weakEntry = entry;
        retry.callback = [weak, weakEntry](notifications::notifiAction_t*,
                                           notifications::notificationElement*) {
            auto self = std::static_pointer_cast<mailSender>(weak.lock());
            auto waiting = self ? self->takeAwaiting(weakEntry) : nullptr;
            if (!waiting)
                return int(notifications::resultDone);
            self->queueMail(std::move(waiting));
            return int(notifications::resultDropActions);
        };
        notifications::notifiAction_t cancel;
        cancel.caption = senderText(KV_TRANSLATE_NOOP("mail::mailSender", "Cancel"));
        cancel.code = cancelCode;
        cancel.callback = [weak, weakEntry](notifications::notifiAction_t*,
                                            notifications::notificationElement*) {
            if (auto self = std::static_pointer_cast<mailSender>(weak.lock()))
                self->takeAwaiting(weakEntry);
            return int(notifications::resultDone);
        };
        {
            std::lock_guard guard(queueLock_);
            // Entries whose notification went without an answer are given up.
            std::erase_if(awaiting_, [](const std::shared_ptr<queuedEmail>& e) {
                return !e->notification || e->notification->isRemoved() || e->notification->isDone();
            });
            awaiting_.push_back(entry);
        }
        actions->push_back(std::move(retry));
        actions->push_back(std::move(cancel));
        note->setActions(actions);
        return;
    }
    if (own && result != mailSent)
        note->setTimeout(ownNotificationDoneSeconds);
    entry->result = result;
    entry->error = error;
    entry->detail = detail;
    entry->completed.store(true, std::memory_order_release);
}

} // namespace mail
