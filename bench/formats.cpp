// Native data file and archive: a native save against the bare stream form of
// the same table's records in the same iterations; save and load cost per
// record at 10,000 and 50,000 records (whole and packed records), in memory
// and through a file, and the loads again with the caches emptied before
// each; the copy an archiving run costs its caller against the
// save it queues; and a first scan of the archive per file at 500 and 5,000
// files; TEMP, BUFR and the native file written from a snapshot of a table
// without a session against the same write through a session.
//
// Freed memory stays with the allocator for the whole run: otherwise blocks
// above glibc's largest mmap threshold (32 MB; the records of 50,000 rows
// take 44 MB) come fresh from the kernel on every iteration while smaller
// ones are reused, and the per-record figures would compare page faults, not
// the code. In-memory saves reuse one buffer and loads read one stream.
#include "appCore/kvApplication.h"
#include "bench/benchApplication.h"
#include "archive/archiveController.h"
#include "archive/archiveHost.h"
#include "formats/crossMeteoDataFile.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsHost.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/specialPointFlags.h"
#include "dataContainers/telemetryDataClass.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "tests/support/soundingFlight.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using meteoSession::telemetryDataClass;

namespace {

// The formats and the archive, the native data file's configurations set up.
kvBench::benchApplication& environment() {
    static const auto formatsKeeper = std::make_shared<formats::formatsHostKeeper>();
    static const auto archiveKeeper = std::make_shared<archive::archiveHostKeeper>();
    static kvBench::benchApplication e(
        "kvFormatsBench", archiveKeeper->factory(formatsKeeper),
        [](kvApp::kvApplication& app) {
            app.getOptions()->setBool("fmtc.zoro.default.configured", true, false);
            app.getOptions()->setBool("fmtc.zoro.packed.configured", true, false);
            app.getOptions()->setBool("fmtc.zoro.packed.shrinkDataFile", true, false);
        },
        formatsKeeper);
    return e;
}

// A sounding of n records with the attributes, points and weather of a flight.
std::shared_ptr<telemetryDataClass> makeTable(size_t n) {
    auto table = std::make_shared<telemetryDataClass>(true, true);
    auto attributes = std::make_shared<kvOptions::kvOptionsHolder>(std::string());
    for (int i = 0; i < 60; ++i)
        attributes->setString("station.attribute" + std::to_string(i), "value " + std::to_string(i), false);
    attributes->setDouble("raw.flyoutDate", 1715299200.0, false);
    attributes->setDouble("vozu.flytb", 23400.0, false);
    table->setOptions(attributes, meteoSession::noLockHeld);
    const auto lock = table->lockWrite();
    for (size_t i = 0; i < n; ++i) {
        auto r = std::make_unique<telemetryDataClass::record_t>();
        r->clear();
        r->referenceTime = static_cast<double>(i);
        r->referenceTimeValid = true;
        // 35 km at the largest table: a height a balloon reaches, which a data file accepts.
        r->coordFilt.geopotentialHeight = static_cast<double>(i) * 0.7;
        r->coordFilt.geopotentialHeightValid = true;
        r->humiTempFilt.temperature = 15.0 - i * 0.003;
        r->humiTempFilt.temperatureValid = true;
        r->humiTempFilt.humidity = 60.0;
        r->humiTempFilt.humidityValid = true;
        table->appendRecord(*r, &lock);
    }
    table->startIndex(10, &lock);
    for (size_t i = 100; i < n; i += 500)
        table->specPointsTemp()->setPoint(i, meteoSession::spManual);
    return table;
}

std::shared_ptr<telemetryDataClass> tableOf(size_t n) {
    static std::map<size_t, std::shared_ptr<telemetryDataClass>> tables;
    auto& table = tables[n];
    if (!table)
        table = makeTable(n);
    return table;
}

std::string configurationOf(int64_t packed) {
    return packed ? "packed" : "default";
}

// A whole native data file into memory (the figure), paired in every
// iteration with the records' bare stream form, what the file frames: the
// counter "vsStreamForm" is the ratio of their sums, which drifts of the
// machine's load touch alike.
void BM_NativeSave(benchmark::State& state) {
    auto& env = environment();
    const auto table = tableOf(static_cast<size_t>(state.range(0)));
    const bool packed = state.range(1) != 0;
    const auto format = env.registry().makeFormat("zoro");
    formats::fmtIOContext_t context(nullptr, table, 0, format.get(), env.app().formatIO(), configurationOf(state.range(1)));
    std::stringstream streamForm(std::ios::in | std::ios::out | std::ios::binary);
    std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
    std::chrono::duration<double> streamFormTime{0};
    std::chrono::duration<double> saveTime{0};
    // One untimed save first: the streams' first growth and the table's first
    // walk cost a loaded machine up to a hundred times a warm save, and one
    // such iteration alone would pass for the whole figure.
    {
        uint32_t bytes = 0;
        uint32_t count = 0;
        const auto lock = table->lockRead();
        table->saveRecords(streamForm, bytes, count, packed);
    }
    format->saveToStream(file, context, nullptr);
    for (auto _ : state) {
        file.seekp(0);
        const auto start = std::chrono::steady_clock::now();
        {
            streamForm.seekp(0);
            uint32_t bytes = 0;
            uint32_t count = 0;
            const auto lock = table->lockRead();
            benchmark::DoNotOptimize(table->saveRecords(streamForm, bytes, count, packed));
        }
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(format->saveToStream(file, context, nullptr));
        const auto end = std::chrono::steady_clock::now();
        streamFormTime += middle - start;
        saveTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
    }
    state.counters["vsStreamForm"] = saveTime.count() / streamFormTime.count();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NativeLoad(benchmark::State& state) {
    auto& env = environment();
    const auto table = tableOf(static_cast<size_t>(state.range(0)));
    const auto format = env.registry().makeFormat("zoro");
    std::stringstream in(std::ios::in | std::ios::out | std::ios::binary);
    {
        formats::fmtIOContext_t context(nullptr, table, 0, format.get(), env.app().formatIO(), configurationOf(state.range(1)));
        format->saveToStream(in, context, nullptr);
    }
    for (auto _ : state) {
        auto copy = std::make_shared<telemetryDataClass>(true, true);
        formats::fmtIOContext_t context(nullptr, copy, 0, format.get(), env.app().formatIO(), "default");
        in.clear();
        if (!format->loadFromStream(in, context))
            state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor of the plain save: the same record images copied one by one into
// a reused buffer, the bytes the stream form writes and nothing else. Its
// per-record ratio between 10,000 and 50,000 records is what the memory
// hierarchy alone gives a save (the images of 10,000 records still sit in
// the large caches, those of 50,000 do not).
void BM_RecordImagesCopied(benchmark::State& state) {
    const auto table = tableOf(static_cast<size_t>(state.range(0)));
    const auto lock = table->lockRead();
    const auto& records = table->telemetry().records();
    std::vector<char> copy(records.size() * sizeof(telemetryDataClass::record_t));
    for (auto _ : state) {
        char* to = copy.data();
        for (const auto& r : records) {
            std::memcpy(to, &r, sizeof r);
            to += sizeof r;
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What a queued archiving run costs its caller: the table's snapshot.
void BM_ArchiveSnapshot(benchmark::State& state) {
    const auto table = tableOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(telemetryDataClass::makeSnapshot(*table, meteoSession::noLockHeld));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::string savedFileOf(const benchmark::State& state) {
    return (environment().folder() / ("saved" + std::to_string(state.range(0)) + "_" +
                                      std::to_string(state.range(1)) + ".zoro"))
        .string();
}

// What the run then does with it: the data file written to the disk (flushed
// to it and renamed into place), as the archiver writes it.
void BM_NativeSaveToFile(benchmark::State& state) {
    auto& env = environment();
    const auto table = tableOf(static_cast<size_t>(state.range(0)));
    const auto format = env.registry().makeFormat("zoro");
    formats::fmtIOContext_t context(nullptr, table, 0, format.get(), env.app().formatIO(), configurationOf(state.range(1)));
    const std::string path = savedFileOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(format->saveToFile(path, context, nullptr));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The file the save above left, read into a fresh table as the archive and a
// session read it.
void BM_NativeLoadFromFile(benchmark::State& state) {
    auto& env = environment();
    const auto format = env.registry().makeFormat("zoro");
    const std::string path = savedFileOf(state);
    for (auto _ : state) {
        auto copy = std::make_shared<telemetryDataClass>(true, true);
        formats::fmtIOContext_t context(nullptr, copy, 0, format.get(), env.app().formatIO(), "default");
        if (!format->loadFromFile(path, context) || copy->recordCount() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reads memory of twice the largest cache's size, so that neither the stored
// bytes nor the rows a load leaves behind are in any cache when the next one
// starts.
void emptyCaches() {
    static std::vector<char> memory = [] {
        size_t largest = 0;
        for (const auto& cache : benchmark::CPUInfo::Get().caches)
            largest = std::max(largest, static_cast<size_t>(cache.size));
        return std::vector<char>(std::max<size_t>(2 * largest, size_t{64} << 20), 1);
    }();
    size_t sum = 0;
    for (size_t i = 0; i < memory.size(); i += 64)
        sum += static_cast<unsigned char>(memory[i]);
    benchmark::DoNotOptimize(sum);
}

// The two loads above (the third argument: 0 from memory, 1 from the file
// the save to the disk left) with the caches emptied before each, as a
// flight's file is met in use: read once. The loads above run warm; at
// 10,000 records the stream and the rows' reused memory (17 MB together)
// stay in the large caches from one load to the next, at 50,000 (87 MB)
// they do not, so their ratio counts the caches as well as the code. Here
// both sizes fetch every byte from memory: the per-record ratio is the
// code's own.
void BM_NativeLoadCold(benchmark::State& state) {
    auto& env = environment();
    const auto table = tableOf(static_cast<size_t>(state.range(0)));
    const auto format = env.registry().makeFormat("zoro");
    const bool fromFile = state.range(2) != 0;
    const std::string path = savedFileOf(state);
    std::stringstream in(std::ios::in | std::ios::out | std::ios::binary);
    {
        formats::fmtIOContext_t context(nullptr, table, 0, format.get(), env.app().formatIO(), configurationOf(state.range(1)));
        if (fromFile ? !format->saveToFile(path, context, nullptr) : !format->saveToStream(in, context, nullptr))
            state.SkipWithError("not saved");
    }
    for (auto _ : state) {
        state.PauseTiming();
        emptyCaches();
        state.ResumeTiming();
        auto copy = std::make_shared<telemetryDataClass>(true, true);
        formats::fmtIOContext_t context(nullptr, copy, 0, format.get(), env.app().formatIO(), "default");
        in.clear();
        const bool loaded = fromFile ? format->loadFromFile(path, context) : format->loadFromStream(in, context);
        if (!loaded || copy->recordCount() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A first scan of a folder of n data files until each was read for its attributes.
void BM_ArchiveFirstScan(benchmark::State& state) {
    auto& env = environment();
    const auto files = static_cast<size_t>(state.range(0));
    const fs::path folder = env.folder() / ("scan" + std::to_string(files));
    if (!fs::exists(folder)) {
        const auto format = env.registry().makeFormat("zoro");
        formats::fmtIOContext_t context(nullptr, makeTable(3), 0, format.get(), env.app().formatIO(), "default");
        std::stringstream out;
        format->saveToStream(out, context, nullptr);
        const std::string bytes = out.str();
        for (size_t i = 0; i < files; ++i) {
            const fs::path sub = folder / std::to_string(i % 50);
            fs::create_directories(sub);
            std::ofstream(sub / ("flight" + std::to_string(i) + ".zoro"), std::ios::binary) << bytes;
        }
    }
    for (auto _ : state) {
        archive::archiveController controller(env.app(), &env.registry(), folder.string());
        uint32_t seen = 0;
        while (!controller.checkChanged(seen) || seen < files)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// One format's output from a sounding source, both ways in every iteration
// (in turns, first one way, then the other): as the program writes today,
// through a meteo session's source with the table handed beside it, and from
// a snapshot source over a copy of the table, no session anywhere. The
// figure is the snapshot's time; "vsSession" is the ratio of the two sums.
// Formats: 0 TEMP, 1 BUFR, 2 the native file; a 7,200-record ascent.
void BM_WriteFromSnapshot(benchmark::State& state) {
    static const char* const formatIds[] = {"fm-35", "bufr", "zoro"};
    auto& env = environment();
    static const auto flight = [] {
        soundingTest::flight_t f;
        f.topPressure = soundingTest::icaoPressure(5.0 * 7199);
        return soundingTest::makeSoundingWithPoints(f);
    }();
    auto session = std::make_shared<meteoSession::MeteoSessionController>(
        "msess0", std::make_shared<kvOptions::kvOptionsHolder>("app"), nullptr, 0);
    session->init(session);
    const auto format = env.registry().makeFormat(formatIds[state.range(0)]);
    formats::fmtIOContext_t bySession(meteoSession::sourceOfSession(session), flight, 0, format.get(),
                                      env.app().formatIO(), "default");
    const auto snapshot = std::make_shared<meteoSession::snapshotSoundingSource>(
        *flight, meteoSession::noLockHeld, session->getUid());
    formats::fmtIOContext_t bySnapshot(snapshot, snapshot->telemetry(), 0, format.get(), env.app().formatIO(),
                                       "default");
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    std::chrono::duration<double> sessionTime{0};
    std::chrono::duration<double> snapshotTime{0};
    size_t sessionBytes = 0;
    size_t snapshotBytes = 0;
    bool first = true;
    const auto write = [&](formats::fmtIOContext_t& context, std::chrono::duration<double>& sum, size_t& bytes) {
        out.seekp(0);
        const auto start = std::chrono::steady_clock::now();
        if (!format->saveToStreamDefault(out, context))
            state.SkipWithError("not written");
        const auto end = std::chrono::steady_clock::now();
        bytes = static_cast<size_t>(out.tellp());
        sum += end - start;
        return std::chrono::duration<double>(end - start).count();
    };
    for (auto _ : state) {
        double seconds = 0;
        if (first) {
            write(bySession, sessionTime, sessionBytes);
            seconds = write(bySnapshot, snapshotTime, snapshotBytes);
        } else {
            seconds = write(bySnapshot, snapshotTime, snapshotBytes);
            write(bySession, sessionTime, sessionBytes);
        }
        first = !first;
        state.SetIterationTime(seconds);
    }
    if (sessionBytes != snapshotBytes)
        state.SkipWithError("the two ways wrote different sizes");
    state.counters["vsSession"] = snapshotTime.count() / sessionTime.count();
    state.counters["bytes"] = static_cast<double>(snapshotBytes);
}

BENCHMARK(BM_NativeSave)
    ->ArgsProduct({{10000, 50000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);
BENCHMARK(BM_NativeLoad)->ArgsProduct({{10000, 50000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordImagesCopied)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveSnapshot)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeSaveToFile)->ArgsProduct({{10000, 50000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NativeLoadFromFile)->ArgsProduct({{10000, 50000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NativeLoadCold)
    ->ArgsProduct({{10000, 50000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_WriteFromSnapshot)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ArchiveFirstScan)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
