// The tracking locator device in the station program: the CPU that a second
// of 48 kHz telemetry costs from the locator's socket to the session's
// receiver, per set (beside the set's CPU as a whole), with one to four sets (each with its own locator), and
// the resident memory that a set with an idle locator adds, fresh and after
// a long stream has run through its connection's FIFOs. The locators (the
// tests' loopback peer) run in a child process made before any thread, so
// that the figures are the station's alone.
#include "tests/hwLocatorTesseline/locatorPeer.h"

#include "appCore/configurationFile.h"
#include "appCore/kvApplication.h"
#include "bench/benchFolder.h"
#include "hardware/hwBaseStationHardware.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"
#include "hwLocatorTesseline/locatorTcpClient.h"
#include "hwLocatorTesseline/stationDevices.h"
#include "hwLocatorTesseline/tesseLineTunerChannel.h"
#include "hardware/hwSetFactory.h"
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"
#include "options/kvOptionsHolder.h"
#include "platform/memoryPages.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int maxSets = 4;
constexpr uint32_t streamRate = 48000;
constexpr const char* appId = "kvLocatorBench";

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The station's threads: the process without this (the benchmark's) thread,
// which only waits.
double stationCpuSeconds() {
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the program holds: the allocator hands back its free pages first, so
// that blocks freed after a stream do not count.
long residentBytes() {
    malloc_trim(0);
    return platform::residentBytes();
}

bool readAll(int fd, void* data, size_t n) {
    auto* at = static_cast<uint8_t*>(data);
    for (size_t done = 0; done < n;) {
        const ssize_t k = ::read(fd, at + done, n - done);
        if (k <= 0)
            return false;
        done += size_t(k);
    }
    return true;
}

// Four loopback locators in a child process, told over a pipe at what rate
// to stream; made once, while the benchmark process has no other thread.
class locatorProcess {
public:
    static locatorProcess& instance() {
        static locatorProcess process;
        return process;
    }
    uint16_t port(int i) const { return ports_[size_t(i)]; }
    bool ok() const { return ok_; }
    void stream(uint32_t rate) { [[maybe_unused]] ssize_t n = ::write(commands_, &rate, sizeof rate); }
    ~locatorProcess() {
        if (commands_ >= 0)
            close(commands_);
        if (child_ > 0)
            waitpid(child_, nullptr, 0);
    }

private:
    locatorProcess() {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        child_ = fork();
        if (child_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            serve(toChild[0], fromChild[1]);
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        commands_ = toChild[1];
        ok_ = child_ > 0 && readAll(fromChild[0], ports_, sizeof ports_);
        close(fromChild[0]);
    }
    // Until the benchmark closes its end of the pipe.
    static void serve(int commands, int answers) {
        std::vector<std::unique_ptr<locatorTest::locatorPeer>> peers;
        uint16_t ports[maxSets];
        for (int i = 0; i < maxSets; ++i) {
            peers.push_back(std::make_unique<locatorTest::locatorPeer>());
            ports[i] = peers.back()->port();
        }
        [[maybe_unused]] ssize_t n = ::write(answers, ports, sizeof ports);
        close(answers);
        uint32_t rate = 0;
        while (readAll(commands, &rate, sizeof rate))
            for (auto& p : peers)
                p->streamTelemetry(rate);
    }

    pid_t child_ = -1;
    int commands_ = -1;
    uint16_t ports_[maxSets] = {};
    bool ok_ = false;
};

// Stands for a meteo session: reads the channel's frequency and signal level
// for every block, as a session does before it feeds its decoder.
class sessionReceiver : public kvBaseTypes::telemetryReceiver {
public:
    explicit sessionReceiver(std::shared_ptr<hardware::tesseLineTunerChannel> channel)
        : channel_(std::move(channel)) {}
    int receiveTelemetry(const int8_t* bytes, uint32_t count, kvBaseTypes::telemetryAttributes_t*) override {
        const auto frequency = channel_->getFrequency();
        const auto rssi = channel_->getRssi();
        if (frequency.valid && rssi.valid && count)
            checksum_ += uint8_t(bytes[count - 1]);
        samples.fetch_add(count, std::memory_order_relaxed);
        return 0;
    }
    std::atomic<uint64_t> samples{0};

private:
    std::shared_ptr<hardware::tesseLineTunerChannel> channel_;
    uint64_t checksum_ = 0;
};

// The station program with N sets, each with the tracking locator connected
// to its own loopback locator and a session receiver on it.
class station {
public:
    explicit station(int sets) : folder_(appId) {
        auto stored = std::make_shared<kvOptions::kvOptionsHolder>("app");
        stored->setLLong("app.hardwares", sets);
        stored->setLLong("app.meteosessions", 0);
        for (int i = 0; i < sets; ++i) {
            const std::string set = "hw" + std::to_string(i) + ".";
            stored->setString(set + "tunertype", hardware::hwLocatorTesseline::locatorTypeName, false);
            stored->setString(set + "tuneruid", "", false);
            stored->setString(set + "tunersearchsubnet", "127.255.255.255", false);
            stored->setString(set + "tcp.host", "127.0.0.1", false);
            stored->setLLong(set + "tcp.port", locatorProcess::instance().port(i));
            stored->setString(set + "auth.key", "peer-key", false);
        }
        kvApp::saveConfiguration(stored.get(), appId);
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        options.hardwareFactory = hardware::makeHardwareSetFactory(hardware::makeStationDevices);
        app_ = std::make_unique<kvApp::kvApplication>(appId, 1, argv_, "bench", options);
        app_->run();
        for (int i = 0; i < sets; ++i) {
            auto set = app_->findHardware("hw" + std::to_string(i));
            auto device =
                set ? std::dynamic_pointer_cast<hardware::hwLocatorTesseline>(set->getLocator()) : nullptr;
            if (!device)
                continue;
            devices_.push_back(device);
            receivers_.push_back(std::make_unique<sessionReceiver>(device->getTunerChannel()));
            device->addTelemetryReceiver(receivers_.back().get());
        }
    }
    ~station() {
        for (size_t i = 0; i < devices_.size(); ++i)
            devices_[i]->removeTelemetryReceiver(receivers_[i].get());
        // The channels leave the application's event receivers: before it goes.
        receivers_.clear();
        devices_.clear();
        app_.reset();
    }
    // Every locator logged in with its trees loaded.
    bool online() {
        for (int i = 0; i < 600; ++i) {
            bool all = !devices_.empty();
            for (auto& d : devices_)
                all = all && d->isOnline() && d->getTcpClient()->isCompleted();
            if (all)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    uint64_t samples() const {
        uint64_t n = 0;
        for (const auto& r : receivers_)
            n += r->samples.load();
        return n;
    }
    size_t sets() const { return devices_.size(); }

private:
    benchFolder folder_;
    char program_[10] = "kestrovin";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<kvApp::kvApplication> app_;
    std::vector<std::shared_ptr<hardware::hwLocatorTesseline>> devices_;
    std::vector<std::unique_ptr<sessionReceiver>> receivers_;
};

// The locators' process, or none with the benchmark skipped.
locatorProcess* locatorsFor(benchmark::State& state) {
    locatorProcess& locators = locatorProcess::instance();
    if (locators.ok())
        return &locators;
    state.SkipWithError("no locators");
    return nullptr;
}

bool online(station& s, benchmark::State& state) {
    if (s.online())
        return true;
    state.SkipWithError("locators not online");
    return false;
}

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Resident memory of the program with no set, then with N sets whose
// locators are connected and idle: fresh (logged in, trees loaded, the
// subscribed values coming in), and after a stream of twice a FIFO's
// capacity has run through each connection at 100 times the usual rate,
// followed by idling again, which is where every set stands after a long
// run. The figure is per set, against the 40 MB of its two FIFOs; memory
// that the allocator keeps free is not counted.
void BM_IdleSetMemory(benchmark::State& state) {
    const int sets = int(state.range(0));
    locatorProcess* locators = locatorsFor(state);
    if (!locators)
        return;
    constexpr double fifoBytes = 2.0 * double(lcp::locatorConnection::fifoCapacity);
    constexpr uint32_t sweepRate = 100 * streamRate;
    double fresh = 0, swept = 0;
    for (auto _ : state) {
        long base = 0;
        {
            station none(0);
            sleepSeconds(3);
            base = residentBytes();
        }
        station s(sets);
        if (!online(s, state))
            return;
        sleepSeconds(5);
        fresh = double(residentBytes() - base) / sets;
        const uint64_t target = s.samples() + uint64_t(sets) * 2 * lcp::locatorConnection::fifoCapacity;
        locators->stream(sweepRate);
        for (int i = 0; i < 1200 && s.samples() < target; ++i)
            sleepSeconds(0.1);
        locators->stream(0);
        if (s.samples() < target)
            state.SkipWithError("the stream did not get through");
        sleepSeconds(5);
        swept = double(residentBytes() - base) / sets;
    }
    state.counters["fresh_MB_per_set"] = fresh / 1e6;
    state.counters["fresh_percent_of_fifos"] = fresh / fifoBytes * 100;
    state.counters["after_stream_MB_per_set"] = swept / 1e6;
    state.counters["after_stream_percent_of_fifos"] = swept / fifoBytes * 100;
}
BENCHMARK(BM_IdleSetMemory)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The station's CPU per set and per second of 48 kHz telemetry (counted at
// the session receivers). "telemetry_core_percent_per_set" is what the
// telemetry costs on its way from the socket to the receivers: the set's CPU
// while the locators stream, less its CPU while they are connected and
// silent. The silent share is what a set with a logged-in locator spends
// without any telemetry (the subscribed values, each recorded in the
// hardware log, and its threads' periodic passes); it is measured before and
// after the stream and the two are averaged, so that a drift of the machine's
// load during the run does not land on either figure.
// "core_percent_per_set" is everything the set did during the stream.
void BM_TelemetryCpu(benchmark::State& state) {
    const int sets = int(state.range(0));
    locatorProcess* locators = locatorsFor(state);
    if (!locators)
        return;
    constexpr double window = 20;
    double total = 0, idle = 0, streamSeconds = 0;
    const auto silentShare = [](double seconds) {
        const double cpu = stationCpuSeconds(), wall = wallSeconds();
        sleepSeconds(seconds);
        return (stationCpuSeconds() - cpu) / (wallSeconds() - wall);
    };
    for (auto _ : state) {
        station s(sets);
        if (!online(s, state))
            return;
        sleepSeconds(3);
        const double before = silentShare(window / 2);
        locators->stream(streamRate);
        sleepSeconds(3); // the stream's first pages and blocks
        const uint64_t samples = s.samples();
        const double cpu = stationCpuSeconds();
        const double wall = wallSeconds();
        sleepSeconds(window);
        const double used = stationCpuSeconds() - cpu;
        const double elapsed = wallSeconds() - wall;
        streamSeconds = double(s.samples() - samples) / streamRate / sets;
        locators->stream(0);
        if (streamSeconds < window * 0.9)
            state.SkipWithError("the stream fell behind");
        sleepSeconds(3); // the last blocks through the log writer
        const double after = silentShare(window / 2);
        total = used / sets / streamSeconds;
        idle = (before + after) / 2 * elapsed / sets / streamSeconds;
    }
    state.counters["core_percent_per_set"] = total * 100;
    state.counters["idle_core_percent_per_set"] = idle * 100;
    state.counters["telemetry_core_percent_per_set"] = (total - idle) * 100;
    state.counters["stream_s_per_set"] = streamSeconds;
}
BENCHMARK(BM_TelemetryCpu)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
