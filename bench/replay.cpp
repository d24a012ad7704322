// The replay of a recorded flight taken apart: what reading the hardware log, unpacking its
// telemetry bits, decoding the samples and processing the decoded records each cost alone, per
// second of the recording (counter usPerRecordingSecond, CPU of the benchmark's thread; the
// decoding and the processing per second of the flight up to its end, where the whole replay
// stops). Their sum is what the whole replay (kvreplay, measured by scripts/bench.sh) comes near.
//
// The flight is the hardware log named by KV_BENCH_FLIGHT, by default run/demo/flight.hwbl, the
// 30 km model flight that scripts/bench.sh makes with sondesim, with its truth file beside it; the
// processing sees the geoid grid named by KV_BENCH_GEOID, by default run/zmSysData/egm2.5.dat, as
// the replay's station does. The unpacking is also shown one sample at a time, as the replay did
// it before.
#include "appCore/kvApplication.h"
#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"
#include "hardware/ostra-eth-sb/telemetryBits.h"
#include "hardware/simulating/hwLogFormat.h"
#include "hardware/simulating/simulators/hwblFile.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "programStart/demoConfiguration.h"
#include "programStart/programStart.h"
#include "tests/decoders/decoderSessionStub.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t sampleRate = 48000;
constexpr const char* replayAppId = "kvreplay"; // the configuration kvreplay writes and reads
// The part a benchmark measures: 0 reading, 1 unpacking, 2 decoding, 3 processing.
enum part_t : int { readPart = 0, unpackPart = 1, decodePart = 2, processPart = 3 };

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::string flightPath() {
    const char* named = std::getenv("KV_BENCH_FLIGHT");
    return named && *named ? named : "run/demo/flight.hwbl";
}

// The recording as the replay hands it on: the channel's telemetry records, each a body
// [component index][kind][payload], and the recording's length.
struct recording_t {
    std::vector<std::vector<uint8_t>> bits;   // payloads of bit records
    std::vector<std::vector<int8_t>> samples; // payloads of full-quality records
    double seconds = 0.0;
    bool ok = false;
};

// Reads every record of the file as the replay does (header, then body); keep: the telemetry
// payloads are copied out.
bool readRecording(const std::string& path, recording_t* keep, double& seconds) {
    simulator::hwblFile file(path);
    if (file.load({}, {}) != simulator::simulatorErrorNone || file.count() == 0)
        return false;
    seconds = static_cast<double>(file.time(file.count() - 1)) / 1000.0;
    for (size_t i = 0; i < file.count(); ++i) {
        simulator::hwLogRecordHeader header;
        if (file.header(i, header) != simulator::simulatorErrorNone)
            return false;
        if (header.type == simulator::hwLogComponentRecord)
            continue;
        uint32_t size = 0;
        uint32_t error = 0;
        const uint8_t* body = file.body(header, size, error);
        if (!body)
            return false;
        if (size < 8)
            continue;
        uint32_t kind = 0;
        std::memcpy(&kind, body + 4, 4);
        benchmark::DoNotOptimize(body[size - 1]);
        if (!keep)
            continue;
        if (kind == simulator::channelKindTelemetryBits)
            keep->bits.emplace_back(body + 8, body + size);
        else if (kind == simulator::channelKindTelemetry)
            keep->samples.emplace_back(reinterpret_cast<const int8_t*>(body + 8),
                                       reinterpret_cast<const int8_t*>(body + size));
    }
    return true;
}

const recording_t& recording() {
    static const recording_t r = [] {
        recording_t made;
        made.ok = readRecording(flightPath(), &made, made.seconds);
        return made;
    }();
    return r;
}

// Every sample of the recording, unpacked.
const std::vector<int8_t>& allSamples() {
    static const std::vector<int8_t> samples = [] {
        std::vector<int8_t> all;
        for (const auto& b : recording().bits) {
            const size_t at = all.size();
            all.resize(at + 8 * b.size());
            bsOstraEth::expandTelemetryBits(b.data(), b.size(), all.data() + at);
        }
        for (const auto& s : recording().samples)
            all.insert(all.end(), s.begin(), s.end());
        return all;
    }();
    return samples;
}

class keepingReceiver : public zmDecoders::decodedTelemetryReceiver {
public:
    bool collectDecodedData(kvBaseTypes::zmTelemetryRecordStruct& record,
                            kvBaseTypes::telemetryAttributes_t*) override {
        records.push_back(record);
        return true;
    }
    void sondeCompletionSignal(int) override {}
    std::vector<kvBaseTypes::zmTelemetryRecordStruct> records;
};

// The S7 decoder (the demo station's) over the first share of the samples, in the replay's blocks,
// decoded as they come.
void decodeAll(keepingReceiver& receiver, double share = 1.0) {
    kvTest::fakeDecoderSession session;
    zmDecoders::decoderRunOptions_t run;
    run.worker = false;
    zmDecoders::TelemetryDecoderS7 decoder(&session, run);
    const auto& samples = allSamples();
    constexpr size_t block = 16000;
    const zmDecoders::signalRecord_t signal;
    const auto end = static_cast<size_t>(share * static_cast<double>(samples.size()));
    for (size_t at = 0; at < end; at += block) {
        kvBaseTypes::telemetryAttributes_t attributes{sampleRate, 0, 0};
        const auto n = static_cast<uint32_t>(std::min(block, end - at));
        decoder.putData(samples.data() + at, n, &receiver, signal, &attributes);
        decoder.decodeBuffered();
    }
}

const std::vector<kvBaseTypes::zmTelemetryRecordStruct>& decodedRecords() {
    static const auto records = [] {
        keepingReceiver receiver;
        decodeAll(receiver);
        return receiver.records;
    }();
    return records;
}

// The truth file beside the hardware log.
std::string truthPath() {
    std::string truth = flightPath();
    if (const auto dot = truth.rfind('.'); dot != std::string::npos)
        truth.erase(dot);
    return truth + ".csv";
}

// The model's station and surface, from the truth file.
const std::map<std::string, double>& modelStation() {
    static const std::map<std::string, double> model = [] {
        std::map<std::string, double> read;
        if (!programStart::readModelStation(truthPath(), read))
            read.clear();
        return read;
    }();
    return model;
}

// The geoid grid the replay's station sees (KV_BENCH_GEOID, by default the one scripts/bench.sh
// makes); the processing corrects every height by it.
std::string geoidPath() {
    const char* named = std::getenv("KV_BENCH_GEOID");
    return named && *named ? named : "run/zmSysData/egm2.5.dat";
}

// A station folder of its own in the temporary folder, worked in while it lives, as kvreplay
// works in its folder; removed afterwards.
class stationFolder {
public:
    stationFolder() : before_(std::filesystem::current_path()) {
        std::string name = (std::filesystem::temp_directory_path() / "kvBenchReplay.XXXXXX").string();
        if (!mkdtemp(name.data()))
            return;
        folder_ = name;
        std::error_code ec;
        const auto grid = std::filesystem::absolute(geoidPath(), ec);
        if (std::filesystem::is_regular_file(grid, ec))
            std::filesystem::create_directory_symlink(grid.parent_path(), folder_ / "zmSysData", ec);
        std::filesystem::create_directories(folder_ / "arch", ec);
        std::filesystem::current_path(folder_, ec);
        ok_ = !ec;
    }
    ~stationFolder() {
        std::error_code ec;
        std::filesystem::current_path(before_, ec);
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ec);
    }
    stationFolder(const stationFolder&) = delete;
    stationFolder& operator=(const stationFolder&) = delete;

    bool ok() const { return ok_; }
    std::string archive() const { return (folder_ / "arch").string() + "/"; }

private:
    std::filesystem::path before_;
    std::filesystem::path folder_;
    bool ok_ = false;
};

// The decoded records fed on this thread to the first session of an application set up as the
// replay's station (the demo configuration: the model's station and surface, the geoid grid, the
// S7 decoder with its radiation correction, the end at the fall), made ready after the first
// record as the replay does, up to the end of the flight, where the whole replay stops too. This
// thread does what the decoder's thread does with a record in the replay; what the session hands
// to its other threads (delayed tasks, saves, the archive) is not counted there either. cpu gets
// the feeding's processor time, the application's start and end left out. Gives the share of
// the records fed: they come once a second, so this is the share of the recording processed.
double processAll(double* cpu = nullptr) {
    const auto& records = decodedRecords();
    if (records.empty() || modelStation().empty())
        return 0.0;
    const std::string truth = std::filesystem::absolute(truthPath()).string();
    stationFolder station;
    if (!station.ok() || !programStart::writeDemoConfiguration(replayAppId, truth, station.archive(), 1))
        return 0.0;
    size_t fed = 0;
    {
        char name[] = "bench_replay";
        char* argv[] = {name, nullptr};
        kvApp::kvApplication app(replayAppId, 1, argv, "runId:bench", programStart::stationStartOptions());
        if (app.endRequested())
            return 0.0;
        app.run();
        const auto session = app.getSession(0);
        const auto states = session ? session->getStateController() : nullptr;
        if (!states)
            return 0.0;
        const double start = threadCpuSeconds();
        while (fed < records.size() && states->currentStateId() != "done") {
            auto record = records[fed++];
            session->collectDecodedData(record, nullptr);
            if (fed == 1) {
                dt::trString refusal;
                states->switchToState("ready", meteoSession::sessionStates::stateSrcOperator, &refusal);
            }
        }
        if (cpu)
            *cpu = threadCpuSeconds() - start;
    }
    return static_cast<double>(fed) / static_cast<double>(records.size());
}

// The share of the recording up to the end of the flight, found by processing it once.
double flightShare() {
    static const double share = processAll();
    return share;
}

void BM_ReplayPart(benchmark::State& state) {
    const auto& r = recording();
    if (!r.ok) {
        state.SkipWithError(("no hardware log at " + flightPath() + " (KV_BENCH_FLIGHT)").c_str());
        return;
    }
    const auto part = static_cast<part_t>(state.range(0));
    // Made before the timing: each part starts from what the one before gave.
    if (part >= decodePart) {
        // Decoding and processing end where the flight ends, which the model's station lets the
        // session find.
        if (modelStation().empty()) {
            state.SkipWithError("no truth file beside the hardware log (KV_BENCH_FLIGHT)");
            return;
        }
        benchmark::DoNotOptimize(allSamples().data());
        benchmark::DoNotOptimize(decodedRecords().data());
    }
    std::vector<int8_t> unpacked;
    double cpu = 0.0;
    // Share of the recording the part goes through. The sonde's fall after the flight's end
    // decodes at another cost per second, and the whole replay stops at the end.
    double covered = part == decodePart ? flightShare() : 1.0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        switch (part) {
        case readPart: {
            double seconds = 0.0;
            readRecording(flightPath(), nullptr, seconds);
            break;
        }
        case unpackPart:
            for (const auto& b : r.bits) {
                unpacked.resize(8 * b.size());
                bsOstraEth::expandTelemetryBits(b.data(), b.size(), unpacked.data());
                benchmark::DoNotOptimize(unpacked.data());
            }
            break;
        case decodePart: {
            keepingReceiver receiver;
            decodeAll(receiver, covered);
            state.counters["records"] = static_cast<double>(receiver.records.size());
            break;
        }
        case processPart: {
            double feeding = 0.0;
            covered = processAll(&feeding);
            cpu += feeding;
            continue; // the application's start and end are not the processing
        }
        }
        cpu += threadCpuSeconds() - start;
    }
    const double seconds = covered * r.seconds;
    state.counters["recordingSeconds"] = seconds;
    state.counters["usPerRecordingSecond"] =
        seconds > 0 ? 1e6 * cpu / static_cast<double>(state.iterations()) / seconds : 0.0;
}
BENCHMARK(BM_ReplayPart)
    ->ArgName("part")
    ->DenseRange(readPart, processPart)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The unpacking as it was: one sample at a time, its byte and bit found for each.
void BM_UnpackOneSampleAtATime(benchmark::State& state) {
    const auto& r = recording();
    if (!r.ok) {
        state.SkipWithError("no hardware log (KV_BENCH_FLIGHT)");
        return;
    }
    std::vector<int8_t> unpacked;
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        for (const auto& b : r.bits) {
            unpacked.assign(8 * b.size(), 0);
            for (size_t i = 0; i < unpacked.size(); ++i)
                unpacked[i] =
                    (b[i / 8] >> (7 - i % 8)) & 1 ? bsOstraEth::bitSetSample : bsOstraEth::bitClearSample;
            benchmark::DoNotOptimize(unpacked.data());
        }
        cpu += threadCpuSeconds() - start;
    }
    state.counters["usPerRecordingSecond"] = 1e6 * cpu / static_cast<double>(state.iterations()) / r.seconds;
}
BENCHMARK(BM_UnpackOneSampleAtATime)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
