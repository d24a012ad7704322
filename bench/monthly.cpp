// The monthly outputs and the legacy import: CLIMAT TEMP over a month of 15
// and of 60 archived soundings, each with a cold data cache (a fresh
// application: every file loaded and its table built) and with a warm one
// (the month's tables cached), per sounding; the isobar journal from a 5 MB
// template beside zip -9 packing the same parts; the legacy data file import
// per record of a 1 MiB and an 8 MiB file.
#include "appCore/formatServices.h"
#include "appCore/kvApplication.h"
#include "archive/archiveHost.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsHost.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "tests/support/soundingFlight.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using meteoSession::telemetryDataClass;

namespace {

constexpr double may2024 = 1714521600.0; // 2024-05-01 00:00 UTC
constexpr double day = 86400.0;

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A folder of its own as the working folder, the month's archives and the files.
class monthEnvironment {
public:
    monthEnvironment() {
        std::string pattern = (fs::temp_directory_path() / "kvMonthlyBench_XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(folder_);
        auto app = makeApp();
        writeMonth(*app, "m15", 15);
        writeMonth(*app, "m60", 60);
        writeTemplate();
    }
    ~monthEnvironment() {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    std::unique_ptr<kvApp::kvApplication> makeApp() {
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        options.formatsFactory = formats_->factory();
        options.archiveFactory = archive_->factory(formats_);
        auto app = std::make_unique<kvApp::kvApplication>("monthBench", 1, argv_, "bench", options);
        app->getOptions()->setBool("fmtc.zoro.default.configured", true, false);
        app->run();
        return app;
    }

    // Points the archive at the month and waits until every file was listed with its time.
    static void openMonth(kvApp::kvApplication& app, const fs::path& month, size_t count) {
        app.getArchiveServices()->setArchivePath(month.string());
        for (int i = 0; i < 60000; ++i) {
            const auto flights = app.getArchiveServices()->selectFlights([](const kvApp::archivedFlight_t&) { return true; });
            size_t timed = 0;
            for (const auto& f : flights)
                timed += f.flyBeginTime >= 1 ? 1 : 0;
            if (flights.size() == count && timed == count)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::fputs("archive not listed\n", stderr);
        std::abort();
    }

    // The format's output for the month's first sounding, written as a report would.
    static bool write(kvApp::kvApplication& app, const std::string& id, std::string& out) {
        const formats::formatsFactory* host = &formatsRegistry();
        auto format = host->makeFormat(id);
        soundingTest::flight_t f;
        f.topPressure = 100;
        f.date = may2024;
        auto table = soundingTest::makeSounding(f);
        formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app.formatIO(), "default");
        ctx.setNonInteractive(true);
        std::stringstream stream;
        const bool ok = format->saveToStream(stream, ctx, nullptr);
        out = stream.str();
        return ok;
    }

    fs::path month(const std::string& name) const { return folder_ / name; }
    const fs::path& templatePath() const { return template_; }
    const fs::path& templateParts() const { return parts_; }
    const fs::path& folder() const { return folder_; }
    // The format classes the writes and loads make their formats from (the
    // formats are the same whichever application's registry makes them).
    static const formats::formatsFactory& formatsRegistry() {
        static const formats::formatsFactory registry(nullptr);
        return registry;
    }

private:
    void writeMonth(kvApp::kvApplication& app, const std::string& name, int count) {
        const formats::formatsFactory* host = &formatsRegistry();
        for (int i = 0; i < count; ++i) {
            soundingTest::flight_t f;
            f.topPressure = 100;
            f.date = may2024 + (i / 2) * day;
            f.launchOfDay = (i % 2 ? 18.5 : 6.5) * 3600.0;
            auto table = soundingTest::makeSounding(f);
            auto format = host->makeFormat("zoro");
            formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app.formatIO(), "default");
            fs::create_directories(folder_ / name);
            if (!format->saveToFile((folder_ / name / ("s" + std::to_string(i) + ".zoro")).string(), ctx, nullptr))
                std::abort();
        }
    }

    // A workbook of about 5 MB: a large sheet of tags and numbers and an image part.
    void writeTemplate() {
        parts_ = folder_ / "template";
        writeFile(parts_ / "[Content_Types].xml",
                  "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                  "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
        writeFile(parts_ / "xl" / "workbook.xml", "<?xml version=\"1.0\"?><workbook><sheets/></workbook>");
        std::mt19937 random(7);
        std::string sheet = "<?xml version=\"1.0\"?><worksheet><sheetData>";
        const char* tags[] = {"$h85.01$", "$t70.02$", "$d50.03$", "$pg.01$", "$day.02$", "$Tim2.03$", "$Station$"};
        for (int row = 1; sheet.size() < 24 * 1024 * 1024; ++row) {
            const std::string r = std::to_string(row);
            sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>" + tags[row % 7] +
                     "</t></is></c><c r=\"B" + r + "\"><v>" + std::to_string(random() % 1000000) + "." +
                     std::to_string(random() % 1000) + "</v></c><c r=\"C" + r + "\"><f>$A$1+B" + r +
                     "</f></c></row>";
        }
        sheet += "</sheetData></worksheet>";
        writeFile(parts_ / "xl" / "worksheets" / "sheet1.xml", sheet);
        std::string image(1500 * 1024, '\0');
        for (char& c : image)
            c = static_cast<char>(random());
        writeFile(parts_ / "xl" / "media" / "image1.png", image);
        template_ = folder_ / "isobarsJournal.xlsx";
        const std::string command = "cd '" + parts_.string() + "' && zip -q -r -6 '" + template_.string() + "' .";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }

    fs::path folder_;
    fs::path previous_;
    // The hosts the application makes, kept as the program entry keeps them.
    const std::shared_ptr<formats::formatsHostKeeper> formats_ = std::make_shared<formats::formatsHostKeeper>();
    const std::shared_ptr<archive::archiveHostKeeper> archive_ = std::make_shared<archive::archiveHostKeeper>();
    fs::path template_;
    fs::path parts_;
    char program_[10] = "kestrovin";
    char* argv_[2] = {program_, nullptr};
};

monthEnvironment& environment() {
    static monthEnvironment env;
    return env;
}

// Seconds per item of the iteration, under the counter's name.
void perItem(benchmark::State& state, const char* name, int64_t items) {
    state.counters[name] = benchmark::Counter(static_cast<double>(items),
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A fresh application each time: the data cache loads every file and builds its table.
void BM_ClimatTempColdCache(benchmark::State& state) {
    auto& env = environment();
    const auto count = static_cast<size_t>(state.range(0));
    std::string out;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = env.makeApp();
        monthEnvironment::openMonth(*app, env.month("m" + std::to_string(count)), count);
        state.ResumeTiming();
        if (!monthEnvironment::write(*app, "cliTmp", out))
            state.SkipWithError("CLIMAT TEMP not written");
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    perItem(state, "perSounding", state.range(0));
}
BENCHMARK(BM_ClimatTempColdCache)->Arg(15)->Arg(60)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The month's tables cached by a first write.
void BM_ClimatTempWarmCache(benchmark::State& state) {
    auto& env = environment();
    const auto count = static_cast<size_t>(state.range(0));
    auto app = env.makeApp();
    monthEnvironment::openMonth(*app, env.month("m" + std::to_string(count)), count);
    std::string out;
    if (!monthEnvironment::write(*app, "cliTmp", out))
        state.SkipWithError("CLIMAT TEMP not written");
    for (auto _ : state) {
        if (!monthEnvironment::write(*app, "cliTmp", out))
            state.SkipWithError("CLIMAT TEMP not written");
        benchmark::DoNotOptimize(out.data());
    }
    perItem(state, "perSounding", state.range(0));
}
BENCHMARK(BM_ClimatTempWarmCache)->Arg(15)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// The journal of the 15-sounding month from the template, template and tables cached.
void BM_IsobarJournal5MB(benchmark::State& state) {
    auto& env = environment();
    auto app = env.makeApp();
    monthEnvironment::openMonth(*app, env.month("m15"), 15);
    app->getOptions()->setString("fmtc.isoJrn.default.template-file", env.templatePath().string(), false);
    std::string out;
    if (!monthEnvironment::write(*app, "isoJrn", out))
        state.SkipWithError("journal not written");
    for (auto _ : state) {
        if (!monthEnvironment::write(*app, "isoJrn", out))
            state.SkipWithError("journal not written");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["templateMB"] = static_cast<double>(fs::file_size(env.templatePath())) / 1e6;
    state.counters["outputMB"] = static_cast<double>(out.size()) / 1e6;
}
BENCHMARK(BM_IsobarJournal5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// zip -9 packing the template's parts, side by side with the journal.
void BM_Zip9SameParts(benchmark::State& state) {
    auto& env = environment();
    const fs::path out = env.folder() / "zip9.xlsx";
    const std::string command = "cd '" + env.templateParts().string() + "' && zip -q -r -9 '" + out.string() + "' .";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("zip failed");
    }
}
BENCHMARK(BM_Zip9SameParts)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- legacy data files: no attributes, 52 columns of 8 bytes, one empty point group, no DOR values

std::string legacyText(const std::string& text) {
    std::string out(1, '\x07');
    const auto size = static_cast<uint16_t>(text.size() * 2);
    out.append(reinterpret_cast<const char*>(&size), 2);
    for (const char c : text)
        out += std::string{c, '\0'};
    return out;
}

std::string legacyWord(int16_t value) {
    return std::string("\x03\x02\x00", 3) + std::string(reinterpret_cast<const char*>(&value), 2);
}

template <class T> void putLittle(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string legacyFile(uint32_t records) {
    static const char* mnemonics[] = {"Sct", "He",   "Lat",   "Lon",  "vspa", "hsp",  "tmp1f", "hymf", "prsr",
                                      "FHe", "-fX",  "-fY",   "-fZ",  "-sX",  "-sY",  "-sZ",   "drt",  "tsrcf",
                                      "dpt", "pddr", "pdaz",  "pdea", "lsp",  "vspd", "g50",   "g52",  "wpr"};
    constexpr uint32_t columns = 52;
    std::string out = "ZMDF";
    out += static_cast<char>(17);
    for (const uint32_t v : {0u, columns, records, 0u, 33u, 0u, 0u})
        putLittle(out, v);
    for (uint32_t c = 0; c < columns; ++c)
        out += legacyText(mnemonics[c % std::size(mnemonics)]) + legacyWord(9) + legacyWord(8);
    for (uint32_t r = 0; r < records; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            putLittle(out, c == 1 ? 100.0 + r : 0.5 * c + r);
    out += legacyText("sc#");
    for (const uint32_t v : {0u, 0u}) {
        out += '\x02';
        putLittle<uint16_t>(out, 4);
        putLittle(out, v);
    }
    return out;
}

void BM_LegacyImport(benchmark::State& state) {
    auto& env = environment();
    const auto records = static_cast<uint32_t>(state.range(0));
    const fs::path path = env.folder() / ("legacy" + std::to_string(records) + ".zmdf");
    if (!fs::exists(path))
        writeFile(path, legacyFile(records));
    static auto app = env.makeApp();
    const formats::formatsFactory* host = &monthEnvironment::formatsRegistry();
    for (auto _ : state) {
        auto table = std::make_shared<telemetryDataClass>(true, true);
        auto format = host->makeFormatForFile(path.string(), true);
        formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app->formatIO(), "default");
        if (!format->loadFromFile(path.string(), ctx) || table->recordCount() != records)
            state.SkipWithError("legacy file not imported");
    }
    state.counters["fileMiB"] = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
    perItem(state, "perRecord", records);
}
// 2,500 records make a 1 MiB file, 20,000 (the most a file may have) 8 MiB.
BENCHMARK(BM_LegacyImport)->Arg(2500)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
