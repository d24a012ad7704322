// The audio controller's share of the telemetry path: telemetryPlay with 1 and
// 4 sessions hearing their telemetry, while the telemetry players read from a
// collecting output (as a sound card's callback thread would). items_per_second
// counts samples handed over, to set against BM_decode of bench_decoders
// (the S7 decoder's samples per second on the same 0.1 s blocks at 48 kHz):
// the goal is at most a fifth of the decoder's cost per sample.
//
// BM_eventSounds decodes the six event sounds (made by scripts/makeEventSounds.sh)
// once each, as the controller does on the first play of each.
#include "appCore/kvApplication.h"
#include "appCore/kvAppConfiguration.h"
#include "audio/audioController.h"
#include "audio/code/playSourceFile.h"
#include "bench/benchFolder.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/sessionFactory.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "tests/support/collectingOutput.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t rate = 48000;
constexpr size_t block = rate / 10;

// A running application whose sessions all have their telemetry sound on,
// its audio controller on a collecting output.
class audioBenchApplication {
public:
    explicit audioBenchApplication(int sessions) {
        folder_ = std::make_unique<benchFolder>("kvBenchAudio");
        std::filesystem::create_directories("benchApp");
        kvOptions::kvOptionsHolder holder("app");
        holder.setLLong("app.meteosessions", sessions);
        holder.saveToFile("benchApp/options.cfg");
        kvApp::kvApplication::startOptions_t options;
        options.sessionFactory = meteoSession::makeSessionFactory();
        options.audioFactory = [this](kvApp::kvApplication& app) {
            auto made = std::make_shared<audio::audioController>(app, output_);
            controller_ = made.get();
            return made;
        };
        app_ = std::make_unique<kvApp::kvApplication>("benchApp", 1, argv_, "runId:bench", options);
        app_->run();
        for (size_t i = 0; i < app_->sessionsCount(); ++i) {
            const std::string msid = app_->getSession(i)->getUid();
            const std::string shortKey = "audio.tlp." + msid + ".en";
            app_->getOptions()->setBool(app_->getAppId() + "." + shortKey, true, false);
            if (auto d = app_->getConfiguration()->findDescriptor(0, kvOptions::ownerApplication, shortKey))
                d->runChangeHandler();
            sessionIds_.push_back(msid);
        }
    }
    ~audioBenchApplication() {
        app_.reset();
        folder_.reset();
    }
    audioBenchApplication(const audioBenchApplication&) = delete;
    audioBenchApplication& operator=(const audioBenchApplication&) = delete;

    audio::audioController& controller() { return *controller_; }
    const std::vector<std::string>& sessionIds() const { return sessionIds_; }

private:
    std::unique_ptr<benchFolder> folder_;
    std::shared_ptr<kvTest::collectingOutput> output_ = std::make_shared<kvTest::collectingOutput>();
    audio::audioController* controller_ = nullptr;
    char program_[6] = "bench";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<kvApp::kvApplication> app_;
    std::vector<std::string> sessionIds_;
};

void BM_telemetryPlay(benchmark::State& state) {
    audioBenchApplication app(static_cast<int>(state.range(0)));
    if (app.sessionIds().size() != static_cast<size_t>(state.range(0))) {
        state.SkipWithError("the application did not make the sessions");
        return;
    }
    for (const auto& msid : app.sessionIds()) {
        const auto* entry = app.controller().telemetryEntry(msid);
        if (!entry || !entry->enabled.load()) {
            state.SkipWithError("a session's telemetry sound is off");
            return;
        }
    }
    std::vector<int8_t> samples(block);
    for (size_t i = 0; i < block; ++i)
        samples[i] = static_cast<int8_t>((i * 37) % 200 - 100);
    for (auto _ : state)
        for (const auto& msid : app.sessionIds())
            app.controller().telemetryPlay(msid, samples.data(), samples.size(), rate);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * app.sessionIds().size() * block));
}
BENCHMARK(BM_telemetryPlay)->ArgName("sessions")->Arg(1)->Arg(4)->UseRealTime();

void BM_eventSounds(benchmark::State& state) {
    benchFolder folder("kvBenchEventSounds");
    const std::string make = std::string("bash '") + KV_SOURCE_DIR + "/scripts/makeEventSounds.sh' sounds";
    std::vector<std::string> files;
    if (std::system(make.c_str()) == 0)
        for (const auto& entry : std::filesystem::directory_iterator("sounds"))
            files.push_back(entry.path().string());
    if (files.size() != 6) {
        state.SkipWithError("scripts/makeEventSounds.sh did not make the six sounds (lame?)");
        return;
    }
    for (auto _ : state)
        for (const auto& file : files) {
            audio::playSourceFile source(file, audio::asfAuto);
            benchmark::DoNotOptimize(source.isReady());
        }
}
BENCHMARK(BM_eventSounds)->Unit(benchmark::kMillisecond);

} // namespace
