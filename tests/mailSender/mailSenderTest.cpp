/*
 * Drives mail::mailSender end to end: a test writes the component's options, hands it an e-mail,
 * waits for the entry's completed flag or for a notification, then compares the outcome with what
 * a test SMTP peer received. The fixture holds the one sender under test, so addSender has to come
 * before configure and setRecipientRows, which write through it. Tests that need the entries to
 * stay queued add the sender without running the application. Two local helpers support the cases
 * without a real peer: one holds a port that accepts nothing, the other switches the process's
 * time zone.
 */
#include "mailSender/mailSender.h"

#include "application/notifications.h"
#include "components/componentFactory.h"
#include "components/componentsTestSupport.h"
#include "mailSender/mailHeaders.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/secretKeys.h"
#include "programStart/programStart.h"
#include "smtpTestPeer.h"
#include "support/traceLog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The process's time zone set to a POSIX TZ text while it lives.
class zoneForTest {
public:
    explicit zoneForTest(const char* zone) {
        // The old value is copied into a string because the pointer getenv returns may no longer
        // be valid once setenv changes the variable.
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        // An unset TZ and an empty one mean different things to the C library, so whether the
        // variable existed is kept apart from its text.
        had_ = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        // The C library keeps its own parsed copy of the zone; tzset makes it read TZ again, both
        // here and after the old value is back.
        tzset();
    }
    ~zoneForTest() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // A copy would restore the variable a second time, perhaps while the first object still needs
    // its zone.
    zoneForTest(const zoneForTest&) = delete;
    zoneForTest& operator=(const zoneForTest&) = delete;

private:
    std::string old_;
    bool had_ = false;
};

using kvTest::peerLogin;
using kvTest::peerPassword;

// A listening socket on 127.0.0.1 that never accepts: the kernel completes
// connections, and nothing ever answers on them.
class silentListener {
public:
    // The address is zeroed, so bind gets port 0 and the kernel picks a free one, which
    // getsockname then reads back. If any step in the chain fails, port_ keeps its 0, which a test
    // can check for.
    silentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~silentListener() { close(fd_); }
    uint16_t port() const { return port_; }
    // Whether a connection waits to be accepted.
    bool hasPendingConnection() const {
        // A listening socket reports POLLIN when a completed connection sits in its queue. The
        // zero timeout makes this a look at the present state, not a wait.
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Settings for configure. The defaults give a sender, host and login that pass, so a test changes
// just the field it is about; the port is 0 until a test fills it in.
struct senderSettings_t {
    uint16_t port = 0;
    bool secured = false;
    std::string host = "127.0.0.1";
    std::string login = peerLogin;
    std::string password = peerPassword;
    std::string sender = "Upper Air Station <ua@met-station.example.org>";
    std::string caFile;
};

// Fixture with an application whose component factory knows the mail sender. The sender itself is
// created by addSender and not in SetUp, because tests differ in whether the application should
// run.
class mailSenderTest : public kvTest::componentsAppTest {
protected:
    // The certificates are made once for the whole suite. Two separate identities are needed:
    // settings name the certificate of trusted_ as the CA file, so a peer that presents stranger_
    // must fail verification.
    static void SetUpTestSuite() {
        certificates_ = std::make_unique<kvTest::tempDir>("kvMailTls");
        std::string error;
        ASSERT_TRUE(kvTest::makeTlsIdentity(certificates_->path(), "trusted", trusted_, error)) << error;
        ASSERT_TRUE(kvTest::makeTlsIdentity(certificates_->path(), "stranger", stranger_, error)) << error;
    }
    static void TearDownTestSuite() { certificates_.reset(); }

    void SetUp() override {
        makeApp();
        // The type has to be registered before addSender puts in a row of type comp.mailSend, or
        // the factory would have nothing to create that row from.
        controller().getFactory()->addEntry(comps::componentFactory::entryOf<mail::mailSender>());
    }
    void TearDown() override {
        // The fixture's own reference goes first, so that it can't keep the component alive past
        // the application that the base class takes down.
        sender_.reset();
        componentsAppTest::TearDown();
    }

    // Creates the sender by storing one row, with type comp.mailSend and id M1, and taking the
    // resulting component from the controller. With runApp false the sender's worker does not
    // start: options can be read and entries stay queued, but nothing is sent.
    mail::mailSender& addSender(bool runApp = true) {
        setRows({{"comp.mailSend", "M1", "station mail"}});
        auto list = controller().components();
        EXPECT_EQ(list.size(), 1u);
        sender_ = std::dynamic_pointer_cast<mail::mailSender>(list.at(0));
        EXPECT_TRUE(sender_);
        if (runApp)
            app_->run();
        return *sender_;
    }

    // Writes the settings into the live component's options, so it can be called again between
    // sends to change server or password. The port field is 16 bits wide; a test that wants a
    // value beyond 65535 has to write that option itself.
    void configure(const senderSettings_t& s) {
        auto options = sender_->getOptions();
        options->setString(mail::mailSender::serverKey, s.host, false);
        options->setLLong(mail::mailSender::portKey, s.port);
        options->setBool(mail::mailSender::securedKey, s.secured, false);
        options->setString(mail::mailSender::loginKey, s.login, false);
        options->setString(mail::mailSender::passwordKey, s.password, false);
        options->setString(mail::mailSender::senderKey, s.sender, false);
        options->setString(mail::mailSender::caFileKey, s.caFile, false);
    }

    // Stores the table of default recipients cell by cell. The mail column of the second row, for
    // example, goes to "smtp-recipients.cv.1.rcptMail". A column absent from a row gets no key at
    // all, which lets a test try an incomplete row.
    void setRecipientRows(const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
        auto options = sender_->getOptions();
        for (size_t i = 0; i < rows.size(); ++i)
            for (const auto& [column, value] : rows[i]) {
                // Row indexes in the keys start at 0, so the last row written is one less than the
                // count stored after the loop.
                const std::string key = std::string("smtp-recipients.cv.") + std::to_string(i) + "." + column;
                if (column == mail::mailSender::hiddenColumn)
                    options->setBool(key, value == "1", false);
                else
                    options->setString(key, value, false);
            }
        options->setLLong("smtp-recipients.rows", static_cast<int64_t>(rows.size()));
    }

    // The CA file is that of trusted_ whatever certificate the peer was started with; the tests of
    // untrusted certificates depend on this. The secured flag must match the peer's mode: true for
    // implicit TLS, false for STARTTLS.
    senderSettings_t trustedPeerSettings(const kvTest::smtpTestPeer& peer, bool secured) const {
        senderSettings_t s;
        s.port = peer.port();
        s.secured = secured;
        s.caFile = trusted_.cert;
        return s;
    }

    // Passing an empty address leaves the message without recipients, so that the sender's default
    // recipients or its validation come into play.
    static std::shared_ptr<mail::email> message(const std::string& subject,
                                                const std::string& to = "ops@example.org") {
        auto m = std::make_shared<mail::email>();
        m->setSubject(subject);
        m->setText("Sounding done.\r\n");
        if (!to.empty())
            m->addRecipient(mail::address_t("Ops", to, false));
        return m;
    }

    // Wraps a message in an entry the test keeps a reference to, so it can read the completion
    // flag, result and error after the sender is done with it.
    static std::shared_ptr<mail::queuedEmail> entryOf(std::shared_ptr<mail::email> m) {
        auto entry = std::make_shared<mail::queuedEmail>();
        entry->email = std::move(m);
        return entry;
    }

    // Waits for the flag with an acquire load. Once it is seen set, the result and error written
    // before a release store of the flag can be read without a lock, so tests read them only after
    // this returns true.
    static bool completes(const mail::queuedEmail& entry) {
        return kvTest::waitUntil([&] { return entry.completed.load(std::memory_order_acquire); }, 60);
    }

    // The notification whose text is now the given one (and that offers buttons, when asked).
    std::shared_ptr<notifications::notificationElement> waitForNotification(const std::string& text,
                                                                            bool withActions = false) {
        // Stays null when the wait runs out, so callers assert on the returned pointer before
        // using it. Holding a shared pointer also keeps the element usable after the search.
        std::shared_ptr<notifications::notificationElement> found;
        kvTest::waitUntil(
            [&] {
                // The notification centre may be absent and its elements are held weakly, so each
                // poll starts afresh, checks the pointer and skips an element that has gone in the
                // meantime.
                auto* centre = app_->getNotifications();
                for (size_t i = 0; centre && i < centre->count(); ++i)
                    // A text with a placeholder is whole once the sender has set
                    // its argument, which it does just after the text.
                    if (auto e = centre->getElement(i).lock();
                        e && e->getText().text == text &&
                        (text.find("%1") == std::string::npos || !e->getTextArg().empty()) &&
                        (!withActions || (e->getActions() && !e->getActions()->empty()))) {
                        found = e;
                        return true;
                    }
                return false;
            },
            60);
        return found;
    }

    // Shared by the tests of the suite, since making the identities for each test would repeat the
    // same work. The directory has to outlive the peers, because the identities were made inside
    // it.
    static inline std::unique_ptr<kvTest::tempDir> certificates_;
    static inline kvTest::tlsIdentity_t trusted_;
    static inline kvTest::tlsIdentity_t stranger_;
    std::shared_ptr<mail::mailSender> sender_;
};

TEST_F(mailSenderTest, DescriptionAndSecretPassword) {
    EXPECT_EQ(mail::mailSender::description().typeId, "comp.mailSend");
    EXPECT_EQ(mail::mailSender::description().kind, comps::componentDescription::creatable);
    EXPECT_EQ(mail::mailSender::description().title.text, "E-Mail sender component");
    addSender(false);
    auto options = sender_->getOptions();
    // Each fallback differs from the value expected: "?" against an empty text, 0 against 465,
    // false against true. A missing option would return the fallback and fail, so these checks
    // prove that the component declares its defaults.
    for (const char* key :
         {mail::mailSender::serverKey, mail::mailSender::loginKey, mail::mailSender::passwordKey,
          mail::mailSender::senderKey, mail::mailSender::caFileKey})
        EXPECT_EQ(options->getString(key, std::string("?")), "") << key;
    EXPECT_EQ(options->getLLong(mail::mailSender::portKey, int64_t{0}), 465);
    EXPECT_TRUE(options->getBool(mail::mailSender::securedKey, false));
    auto descriptors = sender_->getConfigDescriptors();
    ASSERT_TRUE(descriptors);
    auto secret = descriptors->findByShortKey(mail::mailSender::passwordKey);
    ASSERT_TRUE(secret);
    EXPECT_TRUE(secret->isPassword());
    for (const char* key :
         {mail::mailSender::serverKey, mail::mailSender::portKey, mail::mailSender::securedKey,
          mail::mailSender::loginKey, mail::mailSender::senderKey, mail::mailSender::caFileKey,
          mail::mailSender::recipientsKey, mail::mailSender::testButtonKey})
        EXPECT_TRUE(descriptors->findByShortKey(key)) << key;
    // Checked with the full stored key, including the row id M1, because secrecy must also be
    // recognised where a key is known only by its text.
    EXPECT_TRUE(kvOptions::isSecretKey("compOpts.M1.smtp-password"));
}

// The station program's component factory offers the type.
TEST_F(mailSenderTest, ProgramEntryOffersTheComponent) {
    // Goes through the station program's own start options and not the fixture's factory, where
    // SetUp registered the type by hand. The test therefore fails if the program stops offering
    // the component.
    auto services = programStart::stationStartOptions().componentsFactory(*app_);
    auto* components = dynamic_cast<comps::componentsController*>(services.get());
    ASSERT_TRUE(components);
    EXPECT_EQ(components->getFactory()->findDescription("comp.mailSend").title.text,
              "E-Mail sender component");
    EXPECT_TRUE(std::dynamic_pointer_cast<mail::mailSender>(
        components->getFactory()->createComponent("comp.mailSend")));
}

// The test e-mail over STARTTLS with AUTH, to the default recipients.
TEST_F(mailSenderTest, TestEmailArrivesOverStartTls) {
    kvTest::smtpTestPeer peer;
    std::string error;
    ASSERT_TRUE(peer.start(kvTest::smtpTestPeer::startTls, trusted_, error)) << error;
    addSender();
    configure(trustedPeerSettings(peer, false));
    setRecipientRows({{{"rcptHidden", "0"},
                       {"rcptName", "Station Ops"},
                       {"rcptMail", "ops@example.org"},
                       {"rcptUid", "R1"}}});
    // The trace starts before the send so that it covers the whole conversation, login included;
    // the last check of the test searches it for the password.
    kvTest::traceLog trace(kvTest::traceLog::allGroups());
    sender_->sendTestEMail();
    ASSERT_TRUE(peer.waitForCount(1));
    const auto m = peer.messages().at(0);
    // The envelope carries the bare address, while the From header further down keeps the display
    // name as well.
    EXPECT_EQ(m.at("from"), "ua@met-station.example.org");
    EXPECT_EQ(m.at("to"), nlohmann::json::array({"ops@example.org"}));
    EXPECT_EQ(kvTest::headerValues(m, "To"), std::vector<std::string>{"Station Ops <ops@example.org>"});
    EXPECT_EQ(kvTest::headerValues(m, "From"),
              std::vector<std::string>{"Upper Air Station <ua@met-station.example.org>"});
    EXPECT_EQ(kvTest::headerValues(m, "Subject"), std::vector<std::string>{"Testing e-mail"});
    const auto& parts = m.at("parts");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].at("contentType"), "text/plain");
    EXPECT_EQ(parts[0].at("charset"), "utf-8");
    // The peer reports bodies as hex text, which is turned back into bytes two digits at a time:
    // "49" gives 73, the letter I.
    std::string decoded;
    const std::string hex = parts[0].at("hex");
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        decoded.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test. The text stops right after "KV v" because what follows is the version, which changes.
    EXPECT_EQ(decoded.rfind("It is a test e-mail message\r\nSoftware: KV v", 0), 0u) << decoded;
    EXPECT_NE(decoded.find("\r\nBuild: "), std::string::npos);
    EXPECT_NE(decoded.find("\r\nPlatform user: "), std::string::npos);
    EXPECT_EQ(parts[1].at("fileName"), "attachment.bin");
    EXPECT_EQ(parts[1].at("contentType"), "application/octet-stream");
    EXPECT_EQ(parts[1].at("encoding"), "base64");
    EXPECT_EQ(parts[1].at("hex"), "00112233445566778899aabbccddeeff");
    // The peer can have the message before the sender has reported on it, so the notification is
    // waited for separately.
    auto note = waitForNotification("Successfully sended.");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->getTitle().text, "Sending e-mail...");
    EXPECT_FALSE(trace.has(peerPassword));
}

// Binary and national texts arrive intact over implicit TLS; free texts
// cannot add header lines; a hidden recipient is in the envelope only.
TEST_F(mailSenderTest, ContentArrivesIntactOverImplicitTls) {
    kvTest::smtpTestPeer peer;
    std::string error;
    ASSERT_TRUE(peer.start(kvTest::smtpTestPeer::implicitTls, trusted_, error)) << error;
    addSender();
    configure(trustedPeerSettings(peer, true));

    std::string binary;
    // Each round adds all 256 byte values, then runs of CR, LF and NUL. The run lengths cycle by
    // 7, 5 and 3, so a combination comes back only after 105 rounds. Round 0 adds 256 + 1 + 1 + 1
    // + 5 = 264 bytes, and filling 65536 takes well over 105 rounds, so every combination occurs.
    for (int round = 0; binary.size() < 65536; ++round) {
        for (int b = 0; b < 256; ++b)
            binary.push_back(static_cast<char>(b));
        binary.append(std::string(round % 7 + 1, '\r'));
        binary.append(std::string(round % 5 + 1, '\n'));
        binary.append(std::string(round % 3 + 1, '\0'));
        // A line holding a single dot ends the message data in SMTP. Sent raw, this would cut the
        // e-mail short, so it shows whether the attachment is encoded.
        binary.append("\r\n.\r\n");
    }
    // The last round overshoots; the cut makes the size exactly 65536.
    binary.resize(65536);
    // "Привет, мир = 100%" in KOI8-R, with a long second line.
    const std::string koi8("\xf0\xd2\xc9\xd7\xc5\xd4, \xcd\xc9\xd2 = 100%\r\n" + std::string(120, 'x') +
                           "\r\n");

    auto m = std::make_shared<mail::email>();
    // The text is given as bytes already in the charset named on the next line, and the same bytes
    // are expected back. The 120-character line is longer than the 76 that quoted-printable
    // allows, and the "=" has to be escaped, so both soft line breaks and escapes are exercised.
    m->setText(koi8);
    m->setCharset("koi8-r");
    m->setSubject("\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82 27612\r\nBcc: x@y.org");
    m->setSender(
        mail::address_t("\xd0\x90\xd1\x8d\xd1\x80\xd0\xbe\xd0\xbb\xd0\xbe\xd0\xb3", "ua@example.org", false));
    m->addRecipient(mail::address_t("Ops, Shift A", "ops@example.org", false));
    m->addRecipient(mail::address_t("Hidden", "archive@example.org", true));
    m->addRecipient(mail::address_t("Copy\r\nBcc: z@y.org", "copy@example.org", false));
    m->addAttachment(mail::attachment_t(binary.data(), binary.size(), "flight.bufr", ""));
    // "Отчёт 27612.txt"
    const std::string nationalName = "\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82 27612.txt";
    // The content type is left empty, and the check below expects text/plain for this .txt name.
    // The name itself is not ASCII, so it has to survive header encoding too.
    m->addAttachment(mail::attachment_t("TEMP", 4, nationalName, ""));
    auto entry = entryOf(m);
    sender_->sendMail(entry);
    ASSERT_TRUE(completes(*entry));
    EXPECT_EQ(entry->result, mail::mailSent) << entry->error.text;
    ASSERT_TRUE(peer.waitForCount(1));
    const auto msg = peer.messages().at(0);

    // The envelope lists recipients in the order they were added, the hidden one included, since
    // that is what makes the server deliver to it.
    EXPECT_EQ(msg.at("to"),
              nlohmann::json::array({"ops@example.org", "archive@example.org", "copy@example.org"}));
    EXPECT_EQ(kvTest::headerValues(msg, "Subject"),
              std::vector<std::string>{"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82 27612Bcc: x@y.org"});
    // Covers both ways a Bcc line could appear: from the line breaks in the free texts and from
    // the hidden recipient.
    EXPECT_TRUE(kvTest::headerValues(msg, "Bcc").empty());
    EXPECT_EQ(kvTest::headerValues(msg, "From"),
              std::vector<std::string>{
                  "\xd0\x90\xd1\x8d\xd1\x80\xd0\xbe\xd0\xbb\xd0\xbe\xd0\xb3 <ua@example.org>"});
    // The first visible recipient goes to To and the next visible one to Cc. The name with a comma
    // must be quoted, because an unquoted comma separates addresses.
    EXPECT_EQ(kvTest::headerValues(msg, "To"),
              std::vector<std::string>{"\"Ops, Shift A\" <ops@example.org>"});
    EXPECT_EQ(kvTest::headerValues(msg, "Cc"),
              std::vector<std::string>{"\"CopyBcc: z@y.org\" <copy@example.org>"});
    // Each header is a pair of name and value. All values are searched, so the hidden address
    // can't show up under some unexpected header.
    for (const auto& h : msg.at("headers"))
        EXPECT_EQ(h.at(1).get<std::string>().find("archive@"), std::string::npos) << h.at(0);

    const auto& parts = msg.at("parts");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].at("charset"), "koi8-r");
    EXPECT_EQ(parts[0].at("encoding"), "quoted-printable");
    EXPECT_EQ(parts[0].at("hex"), kvTest::hexOf(koi8));
    EXPECT_EQ(parts[1].at("fileName"), "flight.bufr");
    EXPECT_EQ(parts[1].at("encoding"), "base64");
    EXPECT_EQ(parts[1].at("hex"), kvTest::hexOf(binary));
    EXPECT_EQ(parts[2].at("fileName"), nationalName);
    EXPECT_EQ(parts[2].at("contentType"), "text/plain");
    EXPECT_EQ(parts[2].at("hex"), kvTest::hexOf("TEMP"));
}

// One refused transfer. The peer presents stranger_ when strangerCertificate is set, while the
// sender goes on trusting trusted_. The expected result is transferErrorBase plus curlCode, where
// 60 is libcurl's failed peer verification and 67 its denied login.
struct transferFailure_t {
    const char* what;
    kvTest::smtpTestPeer::mode_t mode;
    bool strangerCertificate;
    const char* password;
    int32_t curlCode;
    // The operator's text of the code; libcurl's own text goes to the log only.
    const char* operatorText;
};

TEST_F(mailSenderTest, RefusedTransfersCarryLibcurlCodes) {
    const transferFailure_t cases[] = {
        {"untrusted certificate, STARTTLS", kvTest::smtpTestPeer::startTls, true, peerPassword, 60,
         "The mail server certificate is not trusted"},
        {"untrusted certificate, implicit TLS", kvTest::smtpTestPeer::implicitTls, true, peerPassword, 60,
         "The mail server certificate is not trusted"},
        {"refused login", kvTest::smtpTestPeer::startTls, false, "wrong-password", 67,
         "The mail server refused the login or password"},
    };
    addSender();
    kvTest::traceLog trace(kvTest::traceLog::allGroups());
    for (const auto& c : cases) {
        // Every case gets a new peer, and so its own port, while the sender stays the same.
        // Configuring it again must therefore take effect on the next e-mail without recreating
        // the component.
        kvTest::smtpTestPeer peer;
        std::string error;
        ASSERT_TRUE(peer.start(c.mode, c.strangerCertificate ? stranger_ : trusted_, error)) << error;
        auto s = trustedPeerSettings(peer, c.mode == kvTest::smtpTestPeer::implicitTls);
        s.password = c.password;
        configure(s);
        auto entry = entryOf(message(c.what));
        sender_->sendMail(entry);
        ASSERT_TRUE(completes(*entry)) << c.what;
        EXPECT_EQ(entry->result, mail::transferErrorBase + c.curlCode) << c.what << ": " << entry->error.text;
        EXPECT_EQ(entry->error.text, c.operatorText) << c.what;
        EXPECT_EQ(entry->error.context, "mail::mailSender") << c.what;
        // The failure must come before delivery: an error reported for a message that arrived all
        // the same would mislead the operator.
        EXPECT_EQ(peer.count(), 0u) << c.what;
    }
    // The trace spans all the cases, so neither the accepted password nor the refused one may
    // appear in what a failed transfer logs.
    EXPECT_FALSE(trace.has(peerPassword));
    EXPECT_FALSE(trace.has("wrong-password"));
}

TEST_F(mailSenderTest, SilentServerEndsWithTimeout) {
    silentListener silent;
    ASSERT_NE(silent.port(), 0);
    addSender();
    // Tight limits bring the timeout on quickly, so the test need not sit through the sender's
    // ordinary ones.
    sender_->setTransferLimits(1000, 1);
    // The two modes stall at different points: without implicit TLS the client waits for the
    // server's greeting, with it for the answer to its TLS handshake. Both must end in the same
    // code and text.
    for (bool secured : {false, true}) {
        senderSettings_t s;
        s.port = silent.port();
        s.secured = secured;
        configure(s);
        auto entry = entryOf(message("silence"));
        sender_->sendMail(entry);
        ASSERT_TRUE(completes(*entry));
        EXPECT_EQ(entry->result, mail::transferErrorBase + 28)
            << entry->error.text; // CURLE_OPERATION_TIMEDOUT
        EXPECT_EQ(entry->error.text, "The mail server did not answer in time");
    }
}

// One message that must be refused before any connection. An empty recipients list means the
// message has none, which is a different error from having only entries that are not addresses.
struct validationCase_t {
    const char* what;
    std::string sender;
    std::vector<std::string> recipients;
    std::string login;
    int32_t expected;
    const char* errorText;
};

TEST_F(mailSenderTest, ValidationOrderAndCodes) {
    silentListener listener;
    const validationCase_t cases[] = {
        {"nothing valid: the sender first", "", {}, "", mail::errInvalidSender, "Invalid sender"},
        {"no recipient", "ua@example.org", {}, "", mail::errNoRecipients, "Recipients empty"},
        {"no recipient is an address",
         "ua@example.org",
         {"bad address", ""},
         "",
         mail::errInvalidRecipient,
         "Recipients have invalid record"},
        // One entry that is no address costs only itself: the server is checked next.
        {"one recipient is no address",
         "ua@example.org",
         {"ops@example.org", "bad address"},
         "",
         mail::errInvalidServer,
         "Invalid server configuration"},
        {"no login",
         "ua@example.org",
         {"ops@example.org"},
         "",
         mail::errInvalidServer,
         "Invalid server configuration"},
    };
    addSender();
    // The cases move forward through the checks: sender, then recipients, then server. The first
    // has all three wrong and must report the sender; later ones mend the earlier parts, so the
    // code returned shows which check comes next.
    for (const auto& c : cases) {
        senderSettings_t s;
        s.port = listener.port();
        s.sender = c.sender;
        s.login = c.login;
        configure(s);
        // The empty address stops message() from adding its usual valid recipient, which would
        // hide the recipient errors.
        auto m = message(c.what, "");
        for (const auto& r : c.recipients)
            m->addRecipient(mail::address_t("", r, false));
        auto entry = entryOf(m);
        sender_->sendMail(entry);
        ASSERT_TRUE(completes(*entry)) << c.what;
        EXPECT_EQ(entry->result, c.expected) << c.what;
        EXPECT_EQ(entry->error.text, c.errorText) << c.what;
        EXPECT_EQ(entry->error.context, "mail::mailSender");
    }
    // One look after the loop is enough: the listener accepts nothing, so a connection opened in
    // any of the cases would still be in its queue.
    EXPECT_FALSE(listener.hasPendingConnection());
}

TEST_F(mailSenderTest, UnconfiguredSenderRefusesTheTestEmail) {
    addSender();
    // No option was set, so the empty default sender fails the first check. The notification's
    // argument is the error text followed by "#" and the result code, here 1.
    sender_->sendTestEMail();
    auto note = waitForNotification("Cannot send email: %1");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->getTextArg(), "Invalid sender, #1");
    EXPECT_TRUE(note->getActions() == nullptr || note->getActions()->empty());
}

TEST_F(mailSenderTest, OwnNotificationShowsTheValidationFailure) {
    addSender();
    // The default settings have a good sender but port 0 and no default recipients. The message is
    // refused for its recipients, code 2, before the server settings matter.
    configure(senderSettings_t{});
    // A bare message is passed here, not a queued entry, so there is no result for the caller to
    // read and the sender reports through its own notification.
    sender_->sendMail(message("no one", ""));
    auto note = waitForNotification("Cannot send email: %1");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->getTextArg(), "Recipients empty, #2");
}

TEST_F(mailSenderTest, OptionsFillWhatTheMessageLacks) {
    addSender(false); // the worker waits: the entries stay queued
    senderSettings_t s;
    s.host = "h:2525";
    s.port = 0;
    configure(s);
    // 70000 does not fit into 16 bits: 70000 - 65536 = 4464, the port expected below. The URL
    // still says 2525, because a port written in the host text takes precedence there.
    sender_->getOptions()->setLLong(mail::mailSender::portKey, 70000);
    // The middle row has no hidden flag stored and is left out, so three rows yield two
    // recipients.
    setRecipientRows({{{"rcptHidden", "0"}, {"rcptName", "Ops"}, {"rcptMail", "ops@example.org"}},
                      {{"rcptName", "No flag"}, {"rcptMail", "noflag@example.org"}},
                      {{"rcptHidden", "1"}, {"rcptName", "Archive"}, {"rcptMail", "archive@example.org"}}});
    auto filled = entryOf(message("filled", ""));
    sender_->sendMail(filled);
    // The worker is not running, so whatever is filled in by now was done inside sendMail itself,
    // before the entry was queued.
    const auto& m = *filled->email;
    EXPECT_EQ(m.sender().address(), "ua@met-station.example.org");
    EXPECT_EQ(m.sender().name(), "Upper Air Station");
    EXPECT_EQ(m.server().port(), 4464);
    EXPECT_EQ(m.server().url(), "smtp://h:2525");
    ASSERT_EQ(m.recipients().size(), 2u);
    EXPECT_EQ(m.recipients()[0].address(), "ops@example.org");
    EXPECT_FALSE(m.recipients()[0].isHidden());
    EXPECT_EQ(m.recipients()[1].address(), "archive@example.org");
    EXPECT_TRUE(m.recipients()[1].isHidden());

    // What the message has stays.
    auto own = message("own");
    // With its own sender, server and recipient the message lacks nothing, so neither the options
    // nor the two default recipients may change it.
    own->setSender(mail::address_t("", "own@example.org", false));
    own->setServer(mail::smtpServer_t("mail.example.org", 25, "l", "p", false));
    auto kept = entryOf(own);
    sender_->sendMail(kept);
    EXPECT_EQ(own->sender().address(), "own@example.org");
    EXPECT_EQ(own->server().url(), "smtp://mail.example.org:25");
    ASSERT_EQ(own->recipients().size(), 1u);
    EXPECT_EQ(own->recipients()[0].address(), "ops@example.org");
}

// Default recipients as operators store them: blanks around an address, a
// display name with the address in angle brackets, and an entry that is no
// address, which alone goes without the test e-mail and is named, as stored,
// with why.
TEST_F(mailSenderTest, DefaultRecipientsAreTrimmedAndAnEntryThatIsNoAddressCostsOnlyItself) {
    kvTest::smtpTestPeer peer;
    std::string error;
    ASSERT_TRUE(peer.start(kvTest::smtpTestPeer::startTls, trusted_, error)) << error;
    addSender();
    senderSettings_t s = trustedPeerSettings(peer, false);
    // The leading blank and trailing tab must not reach the envelope, where the bare address is
    // expected.
    s.sender = " Upper Air Station <ua@met-station.example.org>\t";
    configure(s);
    setRecipientRows({{{"rcptHidden", "0"}, {"rcptName", "Ops"}, {"rcptMail", " ops@example.org "}},
                      {{"rcptHidden", "0"}, {"rcptName", ""}, {"rcptMail", "Archive <archive@example.org>"}},
                      {{"rcptHidden", "0"}, {"rcptName", "Centre"}, {"rcptMail", "centre @example.org\t"}},
                      // A list pasted whole: each of its addresses gets the e-mail.
                      {{"rcptHidden", "0"}, {"rcptName", ""}, {"rcptMail", "Second <second@example.org>; third@example.org"}}});
    sender_->sendTestEMail();
    auto note = waitForNotification("Cannot send email: %1");
    ASSERT_TRUE(note);
    // The failure notice appears although the e-mail went out to the others. It quotes the faulty
    // entry as stored, with its tab shown as \t, then the reason and the code 3.
    EXPECT_EQ(
        note->getTextArg(),
        "Recipients have invalid record: \"centre @example.org\\t\" is not an e-mail address: it holds a "
        "blank, #3");
    EXPECT_TRUE(note->getActions() == nullptr || note->getActions()->empty()) << "no Retry mends an entry";
    ASSERT_TRUE(peer.waitForCount(1));
    const auto list = peer.messages();
    ASSERT_EQ(list.size(), 1u);
    // The four rows give one, one, no and two addresses: the pasted list is split at its semicolon
    // and the entry with a blank inside is dropped.
    EXPECT_EQ(list[0].at("to").get<std::vector<std::string>>(),
              (std::vector<std::string>{"ops@example.org", "archive@example.org", "second@example.org",
                                        "third@example.org"}));
    EXPECT_EQ(list[0].at("from").get<std::string>(), "ua@met-station.example.org");
    EXPECT_EQ(kvTest::headerValues(list[0], "To"), std::vector<std::string>{"Ops <ops@example.org>"});
    auto copies = kvTest::headerValues(list[0], "Cc");
    ASSERT_EQ(copies.size(), 1u);
    // Unfolded, as RFC 5322 reads a folded header.
    for (size_t at; (at = copies[0].find("\r\n")) != std::string::npos;)
        copies[0].erase(at, 2);
    // Only the CR LF pairs were erased, so the blank that begins a continuation line stays and
    // separates the addresses as in an unfolded header.
    EXPECT_EQ(copies[0], "Archive <archive@example.org>, Second <second@example.org>, <third@example.org>");
}

TEST_F(mailSenderTest, QueuedEntriesAreSentInOrder) {
    kvTest::smtpTestPeer peer;
    std::string error;
    ASSERT_TRUE(peer.start(kvTest::smtpTestPeer::startTls, trusted_, error)) << error;
    addSender();
    configure(trustedPeerSettings(peer, false));
    auto first = entryOf(message("first"));
    auto second = entryOf(message("second"));
    sender_->sendMail(first);
    sender_->sendMail(second);
    ASSERT_TRUE(completes(*first));
    ASSERT_TRUE(completes(*second));
    EXPECT_EQ(first->result, mail::mailSent) << first->error.text;
    EXPECT_EQ(second->result, mail::mailSent) << second->error.text;
    // Read only after both entries completed, so the list is final and its order is the order of
    // arrival at the peer.
    const auto list = peer.messages();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(kvTest::headerValues(list[0], "Subject"), std::vector<std::string>{"first"});
    EXPECT_EQ(kvTest::headerValues(list[1], "Subject"), std::vector<std::string>{"second"});
}

TEST_F(mailSenderTest, EveryEmailCarriesItsDateAndAMessageIdOfItsOwn) {
    kvTest::smtpTestPeer peer;
    std::string error;
    ASSERT_TRUE(peer.start(kvTest::smtpTestPeer::startTls, trusted_, error)) << error;
    addSender();
    configure(trustedPeerSettings(peer, false));
    const auto seconds = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    // Taken before the messages are even built, and its counterpart after both completed, so the
    // two sends lie between them.
    const double before = seconds();
    auto first = entryOf(message("first"));
    auto second = entryOf(message("second"));
    sender_->sendMail(first);
    sender_->sendMail(second);
    ASSERT_TRUE(completes(*first));
    ASSERT_TRUE(completes(*second));
    const double after = seconds();
    const auto list = peer.messages();
    ASSERT_EQ(list.size(), 2u);
    std::vector<std::string> ids;
    for (const auto& m : list) {
        ASSERT_EQ(kvTest::headerValues(m, "Date").size(), 1u);
        // Python's email package reads the date, with its offset, within a minute of the send.
        ASSERT_TRUE(m.at("dateEpoch").is_number()) << kvTest::headerValues(m, "Date")[0];
        EXPECT_TRUE(m.at("dateHasOffset").get<bool>()) << kvTest::headerValues(m, "Date")[0];
        const double date = m.at("dateEpoch").get<double>();
        // A Date header holds whole seconds, so a send at 100.7 may read as 100; rounding the
        // start down allows for that, and the 60 seconds on either side leave further slack.
        EXPECT_GE(date, std::floor(before) - 60.0);
        EXPECT_LE(date, after + 60.0);
        const auto id = kvTest::headerValues(m, "Message-ID");
        ASSERT_EQ(id.size(), 1u);
        // More than four characters means at least five, the length of the shortest sensible form,
        // <a@b>.
        EXPECT_TRUE(id[0].size() > 4 && id[0].front() == '<' && id[0].back() == '>' &&
                    id[0].find('@') != std::string::npos)
            << id[0];
        ids.push_back(id[0]);
    }
    // The two e-mails can leave within the same second, so an id built from the time in seconds
    // alone would fail here.
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(mailSenderTest, DateHeaderIsEnglishWithTheOffsetWhateverTheLocale) {
    // 2026-12-15 03:07:41 UTC, a Tuesday, in a zone an hour east and one three and a half hours west.
    const std::time_t instant = 1797304061;
    // POSIX zone texts count the offset westwards, so "CET-1" is an hour ahead of UTC and
    // "NST3:30" is behind it. In the latter, 03:07:41 less 3:30 is 23:37:41 on the day before, so
    // the weekday and date have to follow the zone as well.
    for (const auto& [zone, expected] : {std::pair{"UTC0", "Tue, 15 Dec 2026 03:07:41 +0000"},
                                         std::pair{"CET-1", "Tue, 15 Dec 2026 04:07:41 +0100"},
                                         std::pair{"NST3:30", "Mon, 14 Dec 2026 23:37:41 -0330"}}) {
        // Lives for one pass of the loop, so the former zone is back before the next one is set.
        zoneForTest tz(zone);
        EXPECT_EQ(mail::dateHeader(instant), expected) << zone;
    }
}

TEST_F(mailSenderTest, RetryQueuesTheSameEntryAndCancelDropsIt) {
    kvTest::smtpTestPeer peer;
    std::string error;
    // The first two RCPT commands are refused for now.
    ASSERT_TRUE(peer.start(kvTest::smtpTestPeer::startTls, trusted_, error, {"--refuse-rcpt", "2"})) << error;
    addSender();
    configure(trustedPeerSettings(peer, false));

    // Waits for a failure notice with buttons, checks them and runs the action with the given
    // code. The early returns stand in for ASSERT, which can't be used in a lambda that returns a
    // value.
    auto pressOn = [&](const std::string& code) {
        auto note = waitForNotification("Cannot send email: %1", true);
        EXPECT_TRUE(note);
        if (!note)
            return std::shared_ptr<notifications::notificationElement>();
        auto actions = note->getActions();
        EXPECT_TRUE(actions && actions->size() == 2u);
        if (!actions || actions->size() != 2u)
            return note;
        EXPECT_EQ((*actions)[0].caption.text, "Retry");
        EXPECT_EQ((*actions)[0].code, "1");
        EXPECT_EQ((*actions)[1].caption.text, "Cancel");
        EXPECT_EQ((*actions)[1].code, "0");
        for (auto& action : *actions)
            if (action.code == code)
                notifications::runAction(action, *note);
        return note;
    };

    // Each message has one recipient and so uses one RCPT command. The first refusal falls on this
    // e-mail, the second on the next one, and the retry is the third command, which the peer
    // accepts.
    sender_->sendMail(message("cancelled"));
    auto cancelled = pressOn("0");
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isDone());

    sender_->sendMail(message("retried"));
    // The wait takes the first notification that matches, so this relies on the cancelled one no
    // longer showing the failure text with buttons.
    auto retried = pressOn("1");
    ASSERT_TRUE(retried);
    // The same element is watched, not a new one: a retry must report its success in the
    // notification whose button was pressed.
    ASSERT_TRUE(kvTest::waitUntil([&] { return retried->getText().text == "Successfully sended."; }, 60));
    // Only the retried e-mail arrived, once.
    const auto list = peer.messages();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(kvTest::headerValues(list[0], "Subject"), std::vector<std::string>{"retried"});
}

TEST_F(mailSenderTest, DestroyedSenderCompletesWhatItQueued) {
    addSender(false); // never runs: both entries stay queued
    configure(senderSettings_t{});
    auto first = entryOf(message("first"));
    auto second = entryOf(message("second"));
    sender_->sendMail(first);
    sender_->sendMail(second);
    EXPECT_FALSE(first->completed.load());
    // The sender has two owners, this pointer and the controller's list. It is destroyed only when
    // both let go, so the reset and the emptied rows are both needed.
    sender_.reset();
    setRows({});
    // There is no waiting here: the entries must already be complete when the destruction has
    // finished, or a caller waiting on one of them would wait for ever.
    ASSERT_TRUE(first->completed.load(std::memory_order_acquire));
    ASSERT_TRUE(second->completed.load(std::memory_order_acquire));
    EXPECT_EQ(first->result, mail::errSenderStopped);
    EXPECT_EQ(second->result, mail::errSenderStopped);
    EXPECT_EQ(first->error.text, "E-Mail sender stopped");
}

} // namespace
