// The mail sender: one e-mail with a 5 MB attachment to the tests' SMTP peer
// (aiosmtpd, implicit TLS with a private CA) on loopback. Reports the send
// time beside that of curl's command-line upload of the same MIME message to
// the same peer, and the resident memory the send adds above what the caller
// held before (the attachment's own buffer is the caller's).
#include "tests/mailSender/smtpTestPeer.h"

#include "appCore/kvApplication.h"
#include "bench/benchFolder.h"
#include "mailSender/mailSender.h"
#include "options/kvOptionsLinkedCollection.h"
#include "platform/memoryPages.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t attachmentBytes = 5 * 1024 * 1024;

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long residentBytes() {
    malloc_trim(0);
    return platform::residentBytes();
}

// Samples the resident size until stopped; the highest value seen.
class peakSampler {
public:
    peakSampler() : thread_([this] {
        while (!stop_.load()) {
            peak_.store(std::max(peak_.load(), platform::residentBytes()));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }) {}
    long stop() {
        stop_.store(true);
        thread_.join();
        return std::max(peak_.load(), platform::residentBytes());
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

struct mailBench {
    mailBench() {
        std::string error;
        if (!kvTest::makeTlsIdentity(certificates.path(), "peer", identity, error) ||
            !peer.start(kvTest::smtpTestPeer::implicitTls, identity, error, {"--raw-only"})) {
            std::fprintf(stderr, "mail bench: %s\n", error.c_str());
            std::abort();
        }
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        app = std::make_unique<kvApp::kvApplication>("mailBench", 1, argv, "bench", options);
        sender = std::make_shared<mail::mailSender>(*app);
        sender->setUidLoadConfig("M1");
        auto o = sender->getOptions();
        o->setString(mail::mailSender::serverKey, "127.0.0.1", false);
        o->setLLong(mail::mailSender::portKey, peer.port());
        o->setBool(mail::mailSender::securedKey, true, false);
        o->setString(mail::mailSender::loginKey, kvTest::peerLogin, false);
        o->setString(mail::mailSender::passwordKey, kvTest::peerPassword, false);
        o->setString(mail::mailSender::senderKey, "Station <ua@example.org>", false);
        o->setString(mail::mailSender::caFileKey, identity.cert, false);
        app->run();
        // One small e-mail first: the TLS libraries' code pages and the
        // connection's first buffers do not count as the big one's memory.
        auto warmUp = std::make_shared<mail::email>();
        warmUp->setSubject("warm-up");
        warmUp->addRecipient(mail::address_t("", "ops@example.org", false));
        auto entry = std::make_shared<mail::queuedEmail>();
        entry->email = std::move(warmUp);
        sender->sendMail(entry);
        while (!entry->completed.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sent = 1;
    }
    ~mailBench() {
        sender.reset();
        app.reset();
    }

    benchFolder folder{"kvMailBench"};
    kvTest::tempDir certificates{"kvMailBenchTls"};
    kvTest::tlsIdentity_t identity;
    kvTest::smtpTestPeer peer;
    char program[10] = "kestrovin";
    char* argv[2] = {program, nullptr};
    std::unique_ptr<kvApp::kvApplication> app;
    std::shared_ptr<mail::mailSender> sender;
    size_t sent = 0;
};

void BM_mailFiveMegabytes(benchmark::State& state) {
    static mailBench bench;
    std::vector<char> data(attachmentBytes);
    std::mt19937 random(7);
    for (char& c : data)
        c = static_cast<char>(random());
    double sendSeconds = 0, curlSeconds = 0;
    long peakAbove = 0;
    for (auto _ : state) {
        const long baseline = residentBytes();
        peakSampler sampler;
        const double start = nowSeconds();
        {
            auto message = std::make_shared<mail::email>();
            message->setSubject("BUFR 27612");
            message->setText("Sounding of 27612 attached.\r\n");
            message->addRecipient(mail::address_t("Ops", "ops@example.org", false));
            message->addAttachment(mail::attachment_t(data.data(), data.size(), "flight.bufr", ""));
            auto entry = std::make_shared<mail::queuedEmail>();
            entry->email = std::move(message);
            bench.sender->sendMail(entry);
            while (!entry->completed.load(std::memory_order_acquire))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (entry->result != mail::mailSent) {
                state.SkipWithError(("send failed: " + entry->error.text).c_str());
                break;
            }
        }
        const double sendTime = nowSeconds() - start;
        peakAbove = std::max(peakAbove, sampler.stop() - baseline);
        sendSeconds += sendTime;

        // The same MIME message, as the peer received it, through curl.
        const auto eml = bench.peer.folder() / ("msg-" + std::to_string(bench.sent) + ".eml");
        ++bench.sent;
        const double curlStart = nowSeconds();
        const auto upload = kvTest::runCommand(
            "curl -s -S --ssl-reqd --cacert '" + bench.identity.cert + "' --user " + kvTest::peerLogin + ":" +
            kvTest::peerPassword + " --mail-from ua@example.org --mail-rcpt ops@example.org --upload-file '" +
            eml.string() + "' smtps://127.0.0.1:" + std::to_string(bench.peer.port()));
        curlSeconds += nowSeconds() - curlStart;
        ++bench.sent;
        if (upload.status != 0) {
            state.SkipWithError(("curl failed: " + upload.output).c_str());
            break;
        }
        state.SetIterationTime(sendTime);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["send_ms"] = sendSeconds / n * 1000;
    state.counters["curl_ms"] = curlSeconds / n * 1000;
    state.counters["send_per_curl"] = curlSeconds > 0 ? sendSeconds / curlSeconds : 0;
    state.counters["peak_MB"] = static_cast<double>(peakAbove) / (1024 * 1024);
    state.counters["peak_per_attachment"] = static_cast<double>(peakAbove) / attachmentBytes;
}
BENCHMARK(BM_mailFiveMegabytes)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace
