// The e-mail target through the mail sender component to the SMTP peer on
// loopback, the operator's Retry of a failed delivery, and the confirmation
// a trigger asks for.
#include "reportsTestSupport.h"

#include "application/notificationElement.h"
#include "application/notifications.h"
#include "formats/fmtIOContext.h"
#include "mailSender/smtpTestPeer.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/soundingSource.h"
#include "reports/reportContext.h"
#include "reports/steps/targetSteps.h"
#include "reports/triggers/flightTriggers.h"
#include "support/decodedFlight.h"
#include "support/flatGeoid.h"
#include "support/tempDir.h"
#include "support/traceLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using reportsTest::elementRow_t;

namespace {

class reportMail : public reportsTest::reportsApp {
protected:
    static void SetUpTestSuite() {
        certificates_ = std::make_unique<kvTest::tempDir>("kvReportsTls");
        std::string error;
        ASSERT_TRUE(kvTest::makeTlsIdentity(certificates_->path(), "trusted", trusted_, error)) << error;
    }
    static void TearDownTestSuite() { certificates_.reset(); }

    // The mail sender component "M1" towards the peer (port 1: nobody listens).
    std::shared_ptr<mail::mailSender> addSender(uint16_t port) {
        options()->setString("appComps.cv.0.compTypeId", "comp.mailSend", false);
        options()->setString("appComps.cv.0.compUid", "M1", false);
        options()->setString("appComps.cv.0.compDescr", "station mail", false);
        options()->setLLong("appComps.rows", 1);
        components_.lock()->resyncComponents();
        auto list = components_.lock()->components();
        EXPECT_EQ(list.size(), 1u);
        auto sender = list.empty() ? nullptr : std::dynamic_pointer_cast<mail::mailSender>(list.front());
        if (!sender)
            return nullptr;
        auto o = sender->getOptions();
        o->setString(mail::mailSender::serverKey, "127.0.0.1", false);
        o->setLLong(mail::mailSender::portKey, port);
        o->setBool(mail::mailSender::securedKey, false, false);
        o->setString(mail::mailSender::loginKey, kvTest::peerLogin, false);
        o->setString(mail::mailSender::passwordKey, kvTest::peerPassword, false);
        o->setString(mail::mailSender::senderKey, "Station <ua@station.example.org>", false);
        o->setString(mail::mailSender::caFileKey, trusted_.cert, false);
        sender->setTransferLimits(5000, 5);
        return sender;
    }

    // Sequence "E": an e-mail step, one attachment per e-mail, three data steps.
    void mailSequence() {
        const std::string m = "repSequences.E.steps.m.";
        options()->setString(m + "smtp-recipients.cv.0.rcptMail", "centre@example.org", false);
        options()->setString(m + "smtp-recipients.cv.0.rcptName", "Centre", false);
        options()->setBool(m + "smtp-recipients.cv.0.rcptHidden", false, false);
        options()->setString(m + "smtp-recipients.cv.0.rcptUid", "", false);
        options()->setLLong(m + "smtp-recipients.rows", 1);
        options()->setBool(m + "mail-data-asInclude", true, false);
        options()->setBool(m + "mail-data-for-each", true, false);
        makeSequence("E", "Mail report",
                     {{"m", "addEmail", "mail"},
                      {"d1", "addData", "one"},
                      {"d2", "addData", "two"},
                      {"d3", "addData", "three"}},
                     {{m + "mail-profile", "M1"},
                      {m + "mail-subject", "Sounding"},
                      {elementKey("E", "d1", "fmtId"), "test.abc"},
                      {elementKey("E", "d1", "fnMask"), "one.txt"},
                      {elementKey("E", "d2", "fmtId"), "test.ru"},
                      {elementKey("E", "d2", "fnMask"), "two.txt"},
                      {elementKey("E", "d3", "fmtId"), "test.bin"},
                      {elementKey("E", "d3", "fnMask"), "three.bin"}});
    }

    std::shared_ptr<reports::reportContext> runManual(const std::string& seq) {
        return reports().execute(reports::executionContext(seq, meteoSession::sourceOfSession(session()),
                                                           session()->getTelemetryData(), true, true,
                                                           reports::confirmation_t{}));
    }

    // The listed notification titled with the run's name once it offers Retry and Cancel.
    std::shared_ptr<notifications::notificationElement> waitForRetry(const std::string& title) {
        std::shared_ptr<notifications::notificationElement> found;
        kvTest::waitUntil(
            [&] {
                for (const auto& element : notificationsTitled(title))
                    if (auto actions = element->getActions(); actions && actions->size() == 2u) {
                        found = element;
                        return true;
                    }
                return false;
            },
            60);
        return found;
    }

    // Waits for the run's Retry and Cancel, then chooses the one with the code.
    bool choose(const std::string& title, const std::string& code) {
        auto element = waitForRetry(title);
        if (!element)
            return false;
        auto actions = element->getActions();
        EXPECT_EQ((*actions)[0].caption.text, "Retry");
        EXPECT_EQ((*actions)[1].caption.text, "Cancel");
        for (auto& action : *actions)
            if (action.code == code)
                notifications::runAction(action, *element);
        return true;
    }

    static std::string attachmentName(const nlohmann::json& message) {
        for (const auto& part : message.at("parts"))
            if (!part.at("fileName").is_null())
                return part.at("fileName").get<std::string>();
        return {};
    }

    static inline std::unique_ptr<kvTest::tempDir> certificates_;
    static inline kvTest::tlsIdentity_t trusted_;
};

TEST_F(reportMail, EachFileMakesOneEmailAndRetrySendsOnlyWhatWasLeft) {
    kvTest::smtpTestPeer peer;
    std::string error;
    // The second e-mail's recipient is refused once: the third goes on without it.
    ASSERT_TRUE(peer.start(kvTest::smtpTestPeer::startTls, trusted_, error,
                           {"--refuse-after", "1", "--refuse-rcpt", "1"}))
        << error;
    makeReportsApp();
    ASSERT_TRUE(addSender(peer.port()));
    app_->run();
    mailSequence();
    auto run = runManual("E");
    ASSERT_TRUE(run);
    ASSERT_TRUE(choose("Mail report", "1"));
    ASSERT_TRUE(waitRunsEnded());
    EXPECT_EQ(run->notification()->getText().text, "Success");
    const auto list = peer.messages();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(attachmentName(list[0]), "one.txt");
    EXPECT_EQ(attachmentName(list[1]), "three.bin");
    EXPECT_EQ(attachmentName(list[2]), "two.txt");
    EXPECT_EQ(kvTest::headerValues(list[0], "Subject"), std::vector<std::string>{"Sounding"});
    EXPECT_EQ(kvTest::headerValues(list[0], "To"), std::vector<std::string>{"Centre <centre@example.org>"});
    for (const auto& part : list[1].at("parts")) {
        if (part.at("fileName").is_string()) {
            EXPECT_EQ(part.at("hex").get<std::string>(), kvTest::hexOf(reportsTest::binaryBytes));
        }
    }
}

TEST_F(reportMail, FailedDeliveryCancelledOrCutByTheShutDownEndsWithItsError) {
    makeReportsApp();
    ASSERT_TRUE(addSender(1));
    app_->run();
    mailSequence();
    auto run = runManual("E");
    ASSERT_TRUE(run);
    ASSERT_TRUE(choose("Mail report", "0"));
    ASSERT_TRUE(waitRunsEnded());
    EXPECT_EQ(run->notification()->getText().text, "Error executing report: %1");

    // The shut-down while the run waits for the operator answers Cancel.
    run = runManual("E");
    ASSERT_TRUE(run);
    ASSERT_TRUE(waitForRetry("Mail report"));
    ASSERT_TRUE(app_->getTaskControl()->waitFullStop());
    ASSERT_TRUE(waitRunsEnded());
    EXPECT_EQ(run->notification()->getText().text, "Error executing report: %1");
}

TEST_F(reportMail, AnyFailedTargetFailsTheRunWhateverTheOrderAndTheLogTellsEachOutcome) {
    makeReportsApp();
    auto sender = addSender(1);
    ASSERT_TRUE(sender);
    app_->run();
    const std::string mailKey = "smtp-recipients.cv.0.";
    const elementRow_t mail{"m", "addEmail", "mail"};
    const elementRow_t mail2{"n", "addEmail", "second mail"};
    const elementRow_t folder{"f", "addTgtP", "folder"};
    const struct {
        const char* name;
        std::vector<elementRow_t> targets;
        bool retry;              // the recipient is refused once and the operator retries; else the
                                 // login is refused and the operator cancels
        const char* failedFirst; // the target the notification names; null: success
        size_t mails;            // e-mails delivered
        std::vector<std::string> completed, failed; // targets whose outcome the log tells
    } cases[] = {
        {"mail, folder, cancelled", {mail, folder}, false, "mail", 0, {"f"}, {"m"}},
        {"folder, mail, cancelled", {folder, mail}, false, "mail", 0, {"f"}, {"m"}},
        {"mail, mail, cancelled", {mail, mail2}, false, "mail", 0, {}, {"m", "n"}},
        {"mail, folder, retried", {mail, folder}, true, nullptr, 1, {"m", "f"}, {}},
        {"folder, mail, retried", {folder, mail}, true, nullptr, 1, {"f", "m"}, {}},
        {"mail, mail, retried", {mail, mail2}, true, nullptr, 2, {"m", "n"}, {}},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string seq = "T" + std::to_string(row);
        const std::string title = "Report " + std::to_string(row++);
        const auto out = dir_ / seq;
        std::filesystem::create_directories(out);
        std::vector<elementRow_t> steps = c.targets;
        steps.push_back({"d", "addData", "data"});
        std::vector<std::pair<std::string, std::string>> texts = {
            {elementKey(seq, "d", "fmtId"), "test.abc"},
            {elementKey(seq, "d", "fnMask"), "a.txt"},
            {elementKey(seq, "f", "Target path"), out.string()}};
        for (const char* m : {"m", "n"}) {
            texts.push_back({elementKey(seq, m, "mail-profile"), "M1"});
            texts.push_back({elementKey(seq, m, mailKey + "rcptMail"), "centre@example.org"});
            texts.push_back({elementKey(seq, m, mailKey + "rcptName"), "Centre"});
            texts.push_back({elementKey(seq, m, mailKey + "rcptUid"), ""});
            options()->setBool(elementKey(seq, m, mailKey + "rcptHidden"), false, false);
            options()->setLLong(elementKey(seq, m, "smtp-recipients.rows"), 1);
            options()->setBool(elementKey(seq, m, "mail-data-asInclude"), true, false);
        }
        makeSequence(seq, title, steps, texts);
        // A peer of the row's own: for a retried row it refuses the first recipient once.
        kvTest::smtpTestPeer peer;
        std::string error;
        ASSERT_TRUE(
            peer.start(kvTest::smtpTestPeer::startTls, trusted_, error,
                       c.retry ? std::vector<std::string>{"--refuse-rcpt", "1"} : std::vector<std::string>{}))
            << error;
        sender->getOptions()->setLLong(mail::mailSender::portKey, peer.port());
        sender->getOptions()->setString(mail::mailSender::passwordKey,
                                        c.retry ? kvTest::peerPassword : "wrong", false);
        kvTest::traceLog log({"rptRun"});
        auto run = runManual(seq);
        ASSERT_TRUE(run);
        // Each refused mail target asks; the retried one is then delivered.
        std::shared_ptr<notifications::notifiActions> answered;
        const size_t questions = c.retry ? 1 : c.failed.size();
        for (size_t q = 0; q < questions; ++q) {
            std::shared_ptr<notifications::notificationElement> element;
            ASSERT_TRUE(kvTest::waitUntil(
                [&] {
                    for (const auto& e : notificationsTitled(title))
                        if (auto actions = e->getActions();
                            actions && actions->size() == 2u && actions != answered) {
                            element = e;
                            answered = actions;
                            return true;
                        }
                    return false;
                },
                60));
            for (auto& action : *answered)
                if (action.code == (c.retry ? "1" : "0"))
                    notifications::runAction(action, *element);
        }
        ASSERT_TRUE(waitRunsEnded());
        EXPECT_EQ(peer.count(), c.mails);
        EXPECT_TRUE(std::filesystem::exists(out / "a.txt") ||
                    std::find_if(c.targets.begin(), c.targets.end(),
                                 [](const elementRow_t& t) { return t.uid == "f"; }) == c.targets.end());
        const auto note = run->notification();
        ASSERT_TRUE(note);
        if (c.failedFirst) {
            EXPECT_EQ(note->getText().text, "Error executing report: %1");
            EXPECT_EQ(note->getTextArg().rfind(std::string(c.failedFirst) + ": ", 0), 0u)
                << note->getTextArg();
            EXPECT_GT(note->getTextArg().size(), std::string(c.failedFirst).size() + 2) << "and why";
        } else {
            EXPECT_EQ(note->getText().text, "Success");
        }
        // The log: the start with the sequence, session and trigger, each target, the end.
        EXPECT_EQ(log.messagesAt(spdlog::level::info, "sequence " + seq + " (" + title +
                                                          ") starts: session " + session()->getUid() +
                                                          ", trigger manual")
                      .size(),
                  1u);
        for (const auto& uid : c.completed)
            EXPECT_EQ(log.messagesAt(spdlog::level::info, "target " + uid + " (").size(), 1u) << uid;
        for (const auto& uid : c.failed)
            EXPECT_EQ(log.messagesAt(spdlog::level::warn, "target " + uid + " failed: ").size(), 1u) << uid;
        if (c.failedFirst) {
            EXPECT_EQ(
                log.messagesAt(spdlog::level::warn, "sequence " + seq + " (" + title + ") ends: failed: ")
                    .size(),
                1u);
            EXPECT_TRUE(log.messagesAt(spdlog::level::info, "ends: success").empty());
        } else {
            EXPECT_EQ(
                log.messagesAt(spdlog::level::info, "sequence " + seq + " (" + title + ") ends: success")
                    .size(),
                1u);
            EXPECT_TRUE(log.messagesAt(spdlog::level::warn, "ends: failed").empty());
        }
    }
}

// The edges of a delivery, each against its own SMTP peer: many recipients,
// a recipient the server does not know (alone, or before the connection
// drops in DATA, or among others of e-mails one per file that the operator
// retries), an attachment name in Russian, a folder nobody may write into,
// and a Retry question nobody answers.
TEST_F(reportMail, DeliveriesAtTheirEdges) {
    makeReportsApp();
    auto sender = addSender(1);
    ASSERT_TRUE(sender);
    app_->run();
    // The run's clock stands still unless a row moves it.
    std::atomic<uint64_t> now{1000};
    reports().setTickSource([&now] { return now.load(); });
    constexpr int64_t boundSeconds = 90;
    options()->setLLong(reports::reportsController::retryAnswerKey, boundSeconds);

    std::vector<std::pair<std::string, std::string>> fifty;
    for (int i = 0; i < 50; ++i) {
        char address[40];
        std::snprintf(address, sizeof address, "observer.%02d@centre.example.org", i);
        fifty.emplace_back("Observer number " + std::to_string(i) + " of the centre", address);
    }
    // "Sounding No 27612 of 16.12" in Russian, long enough for RFC 2231 to continue it.
    const std::string russianName = "\xD0\x97\xD0\xBE\xD0\xBD\xD0\xB4\xD0\xB8\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0"
                                    "\xD0\xBD\xD0\xB8\xD0\xB5 \xE2\x84\x96" "27612 \xD0\xB7\xD0\xB0 16.12 "
                                    "\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD1\x86\xD0\xB8\xD0\xB8.txt";
    enum answer_t { noQuestion, cancel, nobody };
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> recipients; // name, address; none: a folder target
        std::string folder;                                          // the folder target's folder
        std::string fileName;
        std::vector<std::string> unknown; // addresses the peer refuses with 550
        int dropInData;                   // the peer closes the connection in so many DATA first
        answer_t answer;                  // after the questions answered Retry
        bool succeeds;
        std::vector<std::string> delivered; // the envelope of the one e-mail the peer got
        const char* failed;                 // the target or step whose name starts the failure text
        std::vector<std::string> named;     // what the failure text and the log name
        // Files after fileName, each of a data step of its own and an e-mail of its own.
        std::vector<std::string> laterFiles = {};
        int unknownTimes = 0; // the peer refuses the unknown addresses so many times, then takes them
        // What each question the operator answers with Retry names, in turn.
        std::vector<std::vector<std::string>> retried = {};
        // Each e-mail the peer got, in order: its file and its envelope.
        std::vector<std::pair<std::string, std::vector<std::string>>> received = {};
        // The addresses that get each file once, when not those of recipients.
        std::vector<std::string> receivers = {};
    } cases[] = {
        {"fifty recipients", fifty, "", "a.txt", {}, 0, noQuestion, true, {}, nullptr, {}},
        {"one refused recipient",
         {{"Centre", "centre@example.org"}, {"Nobody", "nobody@example.org"}},
         "", "a.txt", {"nobody@example.org"}, 0, cancel, false, {"centre@example.org"}, "mail",
         {"nobody@example.org", "550 5.1.1 No such user here"}},
        // Nobody gets the e-mail: both failures are named.
        {"one refused recipient, then the connection dropped",
         {{"Centre", "centre@example.org"}, {"Nobody", "nobody@example.org"}},
         "", "a.txt", {"nobody@example.org"}, 1, cancel, false, {}, "mail",
         {"The connection to the mail server broke off", "nobody@example.org", "550 5.1.1 No such user here"}},
        // One e-mail per file: the refused recipient's failure costs the others neither the first
        // e-mail nor the second, and a Retry sends each e-mail only to those that lack it; the
        // mailbox exists by the second Retry.
        {"one of three recipients refused, e-mails one per file, the connection dropped once",
         {{"Centre", "centre@example.org"}, {"Nobody", "nobody@example.org"}, {"Third", "third@example.org"}},
         "", "temp.txt", {"nobody@example.org"}, 1, noQuestion, true, {}, nullptr, {}, {"bufr.bin"}, 3,
         {{"mail: The connection to the mail server broke off", "nobody@example.org: 550 5.1.1 No such user here",
           "Not received by centre@example.org, nobody@example.org, third@example.org: temp.txt, bufr.bin"},
          {"mail: The mail server refused recipients; nobody@example.org: 550 5.1.1 No such user here; "
           "Not received by nobody@example.org: temp.txt, bufr.bin"}},
         {{"temp.txt", {"centre@example.org", "third@example.org"}},
          {"bufr.bin", {"centre@example.org", "third@example.org"}},
          {"temp.txt", {"nobody@example.org"}},
          {"bufr.bin", {"nobody@example.org"}}}},
        // Stored as pasted, with a blank after it: the address is read without it.
        {"one of three recipients stored with a blank after its address",
         {{"Centre", "centre@example.org"}, {"Archive", "archive@example.org "}, {"Third", "third@example.org"}},
         "", "temp.txt", {}, 0, noQuestion, true, {}, nullptr, {}, {"bufr.bin"}, 0, {},
         {{"temp.txt", {"centre@example.org", "archive@example.org", "third@example.org"}},
          {"bufr.bin", {"centre@example.org", "archive@example.org", "third@example.org"}}},
         {"centre@example.org", "archive@example.org", "third@example.org"}},
        // An entry that is no address even without its blanks is its own failure: the others get
        // every file, and the text names the entry as stored, its blanks visible, and why.
        {"one of three recipients stored as no address",
         {{"Centre", "centre@example.org"}, {"Archive", "archive @example.org "}, {"Third", "third@example.org"}},
         "", "temp.txt", {}, 0, cancel, false, {}, "mail",
         {"Recipients have invalid record",
          "\"archive @example.org \" is not an e-mail address: it holds a blank",
          "Not received by \"archive @example.org \": temp.txt, bufr.bin"},
         {"bufr.bin"}, 0, {},
         {{"temp.txt", {"centre@example.org", "third@example.org"}},
          {"bufr.bin", {"centre@example.org", "third@example.org"}}},
         {"centre@example.org", "third@example.org"}},
        // A To: line pasted whole is read as mail programs read it: each of its addresses gets
        // every file once, and brackets inside a quoted name are the name's.
        {"a recipient stored as two addresses, another with brackets in its quoted name",
         {{"", "Archive <archive@example.org>, Second <second@example.org>"},
          {"", "\"A <b@c.org>\" <third@example.org>"}},
         "", "temp.txt", {}, 0, noQuestion, true, {}, nullptr, {}, {"bufr.bin"}, 0, {},
         {{"temp.txt", {"archive@example.org", "second@example.org", "third@example.org"}},
          {"bufr.bin", {"archive@example.org", "second@example.org", "third@example.org"}}},
         {"archive@example.org", "second@example.org", "third@example.org"}},
        {"Russian attachment name", {{"Centre", "centre@example.org"}}, "", russianName, {}, 0, noQuestion, true,
         {"centre@example.org"}, nullptr, {}},
        // Not even root creates a file there.
        {"unwritable folder", {}, "/proc", "a.txt", {}, 0, noQuestion, false, {}, "data",
         {"/proc/a.txt", "target: folder"}},
        {"unanswered Retry question", {{"Nobody", "nobody@example.org"}}, "", "a.txt", {"nobody@example.org"},
         0, nobody, false, {}, "mail", {"nobody@example.org", "550 5.1.1 No such user here"}},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string seq = "X" + std::to_string(row);
        const std::string title = "Edge " + std::to_string(row++);
        std::vector<std::pair<std::string, std::string>> texts = {{elementKey(seq, "d", "fmtId"), "test.abc"},
                                                                  {elementKey(seq, "d", "fnMask"), c.fileName}};
        std::vector<elementRow_t> steps;
        if (c.recipients.empty()) {
            steps.push_back({"f", "addTgtP", "folder"});
            texts.push_back({elementKey(seq, "f", "Target path"), c.folder});
        } else {
            steps.push_back({"m", "addEmail", "mail"});
            texts.push_back({elementKey(seq, "m", "mail-profile"), "M1"});
            options()->setBool(elementKey(seq, "m", "mail-data-asInclude"), true, false);
            options()->setBool(elementKey(seq, "m", "mail-data-for-each"), !c.laterFiles.empty(), false);
            for (size_t i = 0; i < c.recipients.size(); ++i) {
                const std::string cell = "smtp-recipients.cv." + std::to_string(i) + ".";
                texts.push_back({elementKey(seq, "m", cell + "rcptName"), c.recipients[i].first});
                texts.push_back({elementKey(seq, "m", cell + "rcptMail"), c.recipients[i].second});
                texts.push_back({elementKey(seq, "m", cell + "rcptUid"), ""});
                options()->setBool(elementKey(seq, "m", cell + "rcptHidden"), false, false);
            }
            options()->setLLong(elementKey(seq, "m", "smtp-recipients.rows"),
                                static_cast<int64_t>(c.recipients.size()));
        }
        steps.push_back({"d", "addData", "data"});
        for (size_t i = 0; i < c.laterFiles.size(); ++i) {
            const std::string uid = "d" + std::to_string(i + 2);
            steps.push_back({uid, "addData", "later data"});
            texts.push_back({elementKey(seq, uid, "fmtId"), "test.bin"});
            texts.push_back({elementKey(seq, uid, "fnMask"), c.laterFiles[i]});
        }
        makeSequence(seq, title, steps, texts);
        kvTest::smtpTestPeer peer;
        std::string error;
        std::vector<std::string> arguments;
        for (const auto& address : c.unknown)
            arguments.insert(arguments.end(), {"--unknown", address});
        if (c.unknownTimes > 0)
            arguments.insert(arguments.end(), {"--unknown-times", std::to_string(c.unknownTimes)});
        if (c.dropInData > 0)
            arguments.insert(arguments.end(), {"--drop-data", std::to_string(c.dropInData)});
        ASSERT_TRUE(peer.start(kvTest::smtpTestPeer::startTls, trusted_, error, arguments)) << error;
        sender->getOptions()->setLLong(mail::mailSender::portKey, peer.port());
        kvTest::traceLog log({"rptRun", "emailsndr"});

        auto run = runManual(seq);
        ASSERT_TRUE(run);
        std::shared_ptr<notifications::notifiActions> answered;
        for (const auto& named : c.retried) {
            std::shared_ptr<notifications::notificationElement> element;
            ASSERT_TRUE(kvTest::waitUntil(
                [&] {
                    for (const auto& e : notificationsTitled(title))
                        if (auto actions = e->getActions();
                            actions && actions->size() == 2u && actions != answered) {
                            element = e;
                            answered = actions;
                            return true;
                        }
                    return false;
                },
                60));
            for (const auto& part : named)
                EXPECT_NE(element->getTextArg().find(part), std::string::npos) << element->getTextArg();
            for (auto& action : *answered)
                if (action.code == "1")
                    notifications::runAction(action, *element);
        }
        if (c.answer != noQuestion) {
            auto element = waitForRetry(title);
            ASSERT_TRUE(element);
            EXPECT_EQ(element->getTextArg().rfind(std::string(c.failed) + ": ", 0), 0u) << element->getTextArg();
            for (const auto& part : c.named)
                EXPECT_NE(element->getTextArg().find(part), std::string::npos) << element->getTextArg();
            if (c.answer == cancel) {
                ASSERT_TRUE(choose(title, "0"));
            } else {
                EXPECT_EQ(reports().activeRuns(), 1) << "the question waits for its bound";
                now.fetch_add(boundSeconds * 1000);
            }
        }
        ASSERT_TRUE(waitRunsEnded());
        const auto note = run->notification();
        ASSERT_TRUE(note);
        if (c.succeeds) {
            EXPECT_EQ(note->getText().text, "Success") << note->getTextArg();
        } else {
            EXPECT_EQ(note->getText().text, "Error executing report: %1");
            EXPECT_EQ(note->getTextArg().rfind(std::string(c.failed) + ": ", 0), 0u) << note->getTextArg();
            for (const auto& part : c.named) {
                EXPECT_NE(note->getTextArg().find(part), std::string::npos) << note->getTextArg();
                EXPECT_TRUE(log.has(part)) << part;
            }
        }
        if (c.answer == nobody) {
            EXPECT_EQ(log.messagesAt(spdlog::level::warn, "taken as Cancel").size(), 1u);
        }
        if (c.recipients.empty())
            continue;

        const auto list = peer.messages();
        if (!c.received.empty()) {
            ASSERT_EQ(list.size(), c.received.size());
            for (size_t i = 0; i < list.size(); ++i) {
                EXPECT_EQ(attachmentName(list[i]), c.received[i].first) << i;
                EXPECT_EQ(list[i].at("to").get<std::vector<std::string>>(), c.received[i].second) << i;
            }
            // Each file reached each recipient once.
            std::vector<std::string> files = {c.fileName};
            files.insert(files.end(), c.laterFiles.begin(), c.laterFiles.end());
            std::vector<std::string> receivers = c.receivers;
            if (receivers.empty())
                for (const auto& recipient : c.recipients)
                    receivers.push_back(recipient.second);
            for (const auto& file : files)
                for (const auto& address : receivers) {
                    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                                            [&](const nlohmann::json& m) {
                                                const auto to = m.at("to").get<std::vector<std::string>>();
                                                return attachmentName(m) == file &&
                                                       std::find(to.begin(), to.end(), address) != to.end();
                                            }),
                              1)
                        << file << " to " << address;
                }
            continue;
        }
        if (c.delivered.empty() && c.recipients.size() < fifty.size()) {
            EXPECT_TRUE(list.empty());
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        const nlohmann::json& message = list.front();
        std::vector<std::string> envelope = message.at("to").get<std::vector<std::string>>();
        if (c.delivered.empty()) {
            EXPECT_EQ(envelope.size(), c.recipients.size());
        } else {
            EXPECT_EQ(envelope, c.delivered);
        }
        // Every header line within RFC 5322's 998 characters, and each recipient named.
        std::ifstream raw(peer.folder() / "msg-0.eml", std::ios::binary);
        std::string line;
        while (std::getline(raw, line) && !(line.empty() || line == "\r"))
            EXPECT_LE(line.size(), 999u) << line.substr(0, 60); // with its CR
        std::string named;
        for (const char* header : {"To", "Cc"})
            for (const auto& value : kvTest::headerValues(message, header))
                named += value;
        for (const auto& [name, address] : c.recipients)
            EXPECT_NE(named.find(address), std::string::npos) << address;
        EXPECT_TRUE(message.at("defects").empty()) << message.at("defects").dump();
        EXPECT_EQ(attachmentName(message), c.fileName);
        EXPECT_EQ(message.at("strictFileNames"), nlohmann::json::array({c.fileName}));
    }
}

TEST_F(reportMail, StepsWithoutTheirTargetFailWithConfigErrors) {
    makeReportsApp();
    app_->run();
    makeSequence("C", "Completion",
                 {{"m", "addEmail", "mail"}, {"c1", "cmplTgt", "close"}, {"c2", "cmplTgt", "close again"}},
                 {{"repSequences.C.steps.m.mail-profile", "M9"}});
    auto sequence = reports().sequenceByUid("C");
    auto second = std::dynamic_pointer_cast<reports::stepCompleteTarget>(sequence->stepByUid("c2"));
    ASSERT_TRUE(second);
    options()->setString(elementKey("C", "c1", "TargetUid"), "m", false);
    EXPECT_TRUE(second->targetChoices().empty()) << "the first completion step already closes it";
    options()->setString(elementKey("C", "c1", "TargetUid"), "", false);
    const auto choices = second->targetChoices();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].first, "m");
    EXPECT_EQ(choices[0].second, "Add E-Mail (mail)");

    auto run = reports().execute(reports::executionContext("C", meteoSession::sourceOfSession(session()),
                                                           session()->getTelemetryData(), true, true, {}));
    ASSERT_TRUE(waitRunsEnded());
    EXPECT_EQ(run->notification()->getText().text, "Error executing report: %1");
    // The step is named, and what went wrong with it.
    EXPECT_EQ(run->notification()->getTextArg(), "mail: E-Mail component not found; Target initialization error");
}

TEST_F(reportMail, ConfirmationSendsOrCancelsAfterItsTimeOut) {
    makeReportsApp();
    app_->run();
    options()->setString(elementKey("K", "d", "fmtId"), "test.count", false);
    makeSequence("K", "Confirmed", {{"d", "addData", "data"}});
    const struct {
        int32_t type;
        int writes;
    } cases[] = {{reports::confirmation_t::yesByDefault, 1}, {reports::confirmation_t::noByDefault, 0}};
    for (const auto& c : cases) {
        const int before = writes_.load();
        auto run = reports().execute(reports::executionContext("K", meteoSession::sourceOfSession(session()),
                                                               session()->getTelemetryData(), false, true,
                                                               {c.type, 1, "Send the report?"}));
        ASSERT_TRUE(run);
        auto element = run->notification();
        ASSERT_TRUE(element);
        EXPECT_EQ(element->getText().text, "Send the report?");
        auto actions = element->getActions();
        ASSERT_TRUE(actions && actions->size() == 2u);
        EXPECT_EQ((*actions)[0].isDefault, c.type == 1);
        EXPECT_EQ((*actions)[1].isDefault, c.type == 2);
        run.reset();
        // The notification centre takes the default action by itself.
        ASSERT_TRUE(kvTest::waitUntil(
            [&] {
                auto now = element->getActions();
                return !now || now->size() != 2u;
            },
            30));
        ASSERT_TRUE(waitRunsEnded());
        EXPECT_EQ(writes_.load() - before, c.writes) << c.type;
    }
}

using namespace kvTest::decodedFlight;

std::string attachmentBytes(const nlohmann::json& message, const std::string& fileName) {
    for (const auto& part : message.at("parts"))
        if (part.at("fileName").is_string() && part.at("fileName").get<std::string>() == fileName) {
            const std::string hex = part.at("hex").get<std::string>();
            std::string bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            return bytes;
        }
    return {};
}

// A flight fed record by record as the decoder feeds it: at "done" the fly-completed trigger
// sends one e-mail with the sounding's TEMP and its data file.
TEST_F(reportMail, FinishedFlightMailsItsTempAndDataFile) {
    kvTest::smtpTestPeer peer;
    std::string error;
    ASSERT_TRUE(peer.start(kvTest::smtpTestPeer::startTls, trusted_, error)) << error;
    // No undulation: the chain's heights are the ellipsoid's.
    kvTest::writeFlatGeoid(dir_ / "zmSysData" / "egm2.5.dat", 45.0);
    makeReportsApp();
    ASSERT_TRUE(addSender(peer.port()));
    configure("fm-35");
    configure("zoro");
    auto o = session()->getOptions();
    o->setDouble("station.pos.lat", stationLat, false);
    o->setDouble("station.pos.lon", stationLon, false);
    o->setDouble("station.pos.alt", stationAlt, false);
    o->setDouble("station.launchpad.height", stationAlt, false);
    o->setBool("prepare.errlim.use", false, false);
    o->setDouble("surface.pressure", 1013.0, false);
    o->setDouble("surface.height", stationAlt, false);
    o->setDouble("surface.temp", 15.0, false);
    o->setDouble("surface.humidity", 80.0, false);
    o->setLLong("fly.end.autocm", 1);
    o->setLLong("fly.end.actions", 0);
    session()->invalidateStationPosition();

    const std::string m = "repSequences.F.steps.m.";
    options()->setString(m + "smtp-recipients.cv.0.rcptMail", "centre@example.org", false);
    options()->setString(m + "smtp-recipients.cv.0.rcptName", "Centre", false);
    options()->setBool(m + "smtp-recipients.cv.0.rcptHidden", false, false);
    options()->setString(m + "smtp-recipients.cv.0.rcptUid", "", false);
    options()->setLLong(m + "smtp-recipients.rows", 1);
    options()->setBool(m + "mail-data-asInclude", true, false);
    options()->setLLong(elementKey("F", "e", "event-type"), 0);
    setElementRows("F", false, {{"e", "trgOnEvt", "flight completed"}});
    const auto out = dir_ / "out";
    std::filesystem::create_directories(out);
    makeSequence("F", "Flight report",
                 {{"m", "addEmail", "mail"},
                  {"t", "addData", "TEMP"},
                  {"z", "addData", "data file"},
                  {"f", "addTgtP", "folder"}},
                 {{m + "mail-profile", "M1"},
                  {elementKey("F", "t", "fmtId"), "fm-35"},
                  {elementKey("F", "t", "fmtCfg"), "default"},
                  {elementKey("F", "t", "fnMask"), "temp.txt"},
                  {elementKey("F", "z", "fmtId"), "zoro"},
                  {elementKey("F", "z", "fmtCfg"), "default"},
                  {elementKey("F", "z", "fnMask"), "flight.zoro"},
                  {elementKey("F", "f", "Target path"), out.string()}});
    app_->run();

    auto states = session()->getStateController();
    const int groundSeconds = 60;
    const double top = 12000.0;
    int second = 0;
    auto feed = [&] {
        auto record = flightRecord(second++, groundSeconds, top);
        session()->collectDecodedData(record, nullptr);
    };
    feed();
    ASSERT_EQ(states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator), 0);
    while (second < groundSeconds)
        feed();
    // The operator starts the flight at the launch; the fall ends it by itself.
    ASSERT_EQ(states->switchToState("flyup", meteoSession::sessionStates::stateSrcOperator), 0);
    // The trigger reads the session's state when its event arrives; a flight fed this fast
    // would be over before then.
    auto trigger = std::dynamic_pointer_cast<reports::triggerEventBased>(
        reports().sequenceByUid("F")->triggerByUid("e"));
    ASSERT_TRUE(trigger);
    ASSERT_TRUE(kvTest::waitUntil([&] { return trigger->isArmed(); }, 60));
    const int lastSecond = groundSeconds + static_cast<int>((top - stationAlt) / 5.0) + 400;
    while (second < lastSecond && states->currentStateId() != "done")
        feed();
    ASSERT_EQ(states->currentStateId(), "done");

    ASSERT_TRUE(peer.waitForCount(1));
    ASSERT_TRUE(kvTest::waitUntil([&] { return reports().activeRuns() == 0; }, 60));
    const auto list = peer.messages();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(reports().executeRequests(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(out)) << "the folder step came after the data";

    // The session's own TEMP of the finished flight.
    auto fm35 = registry().makeFormat("fm-35");
    auto snapshot = meteoSession::telemetryDataClass::makeSnapshot(*session()->getTelemetryData(),
                                                                   meteoSession::noLockHeld);
    formats::fmtIOContext_t own(meteoSession::sourceOfSession(session()), snapshot, 1, fm35.get(), app_->formatIO(),
                                "default");
    own.setNonInteractive(true);
    std::stringstream ownTemp;
    ASSERT_TRUE(fm35->saveToStream(ownTemp, own, nullptr)) << own.getError().text;
    const std::string mailed = attachmentBytes(list[0], "temp.txt");
    EXPECT_EQ(mailed, ownTemp.str());
    EXPECT_NE(mailed.find("TTAA"), std::string::npos) << mailed;

    // The data file read into a fresh table gives the flight's records and special points.
    const std::string data = attachmentBytes(list[0], "flight.zoro");
    ASSERT_FALSE(data.empty());
    auto zoro = registry().makeFormat("zoro");
    auto fresh = std::make_shared<meteoSession::telemetryDataClass>(true, true);
    formats::fmtIOContext_t load(nullptr, fresh, 0, zoro.get(), app_->formatIO(), "default");
    std::stringstream in(data, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(zoro->loadFromStream(in, load)) << load.getError().text;
    EXPECT_EQ(fresh->recordCount(), snapshot->recordCount());
    const auto* flown = snapshot->findExtendedData("spTemp");
    const auto* loaded = fresh->findExtendedData("spTemp");
    ASSERT_TRUE(flown && loaded);
    ASSERT_GT(flown->size(), 2u);
    ASSERT_EQ(loaded->size(), flown->size());
    for (size_t i = 0; i < flown->size(); ++i)
        EXPECT_EQ(loaded->indexAt(i), flown->indexAt(i)) << i;
}

} // namespace
