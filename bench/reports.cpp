// Cost of the report sequences: one telemetry-collected event handed through
// ten sequences of three custom and height triggers each (compare with the
// session's own processing per record, bench_processing), and one run with a
// TEMP step and a folder target on a 7,200-record flight against the TEMP
// writer alone.
#include "application/appEvents.h"
#include "appCore/kvApplication.h"
#include "archive/archiveHost.h"
#include "bench/benchFolder.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsHost.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/sessionFactory.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "programStart/reportsAppServices.h"
#include "reports/reportContext.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "tests/support/soundingFlight.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr size_t flightRecords = 7200;
constexpr size_t groundRecords = 60;
constexpr double stationLat = 55.75, stationLon = 37.62, stationAlt = 150.0;

kvBaseTypes::zmTelemetryRecordStruct flightRecord(size_t i) {
    const double airborne = i < groundRecords ? 0.0 : static_cast<double>(i - groundRecords);
    const double h = stationAlt + 5.0 * airborne;
    const double metrePerDegreeLon = 111320.0 * std::cos(stationLat * M_PI / 180.0);
    kvBaseTypes::zmTelemetryRecordStruct r{};
    r.clear();
    const kvBaseTypes::Wgs84Coord_t geo{stationLat, stationLon + 10.0 * airborne / metrePerDegreeLon, h};
    geoUtils::wgs84_to_ecef(geo, r.coord.ecef);
    r.coord.ecefValid = true;
    r.referenceTime = 36000.0 + static_cast<double>(i);
    r.referenceTimeValid = true;
    const double above = h - stationAlt;
    r.humiTemp.temperatureNoRadCorr = 15.0 - 6.5 * std::min(above, 11000.0) / 1000.0;
    r.humiTemp.temperatureNoRadCorrValid = true;
    r.humiTemp.humidity = std::max(2.0, 80.0 - above / 400.0);
    r.humiTemp.humidityValid = true;
    return r;
}

// A running application with its formats, archive and reports controller in a
// folder of its own; flown: its session fed a 7,200-record flight.
class reportsBench {
public:
    explicit reportsBench(bool flown) {
        folder_ = std::make_unique<benchFolder>("kvBenchReports");
        std::filesystem::create_directories("benchRep");
        {
            kvOptions::kvOptionsHolder holder("app");
            holder.setBool("fmtc.fm-35.default.configured", true, false);
            holder.saveToFile("benchRep/options.cfg");
        }
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        options.sessionFactory = meteoSession::makeSessionFactory();
        options.formatsFactory = formats_->factory();
        options.archiveFactory = archive_->factory(formats_);
        options.reportsFactory = [this](kvApp::kvApplication& app, const reports::runServices_t& services) {
            auto made = std::make_shared<reports::reportsController>(
                programStart::reportsAppServicesOf(app), services, reports::reportsHosts_t{formats_, {}});
            reports_ = made;
            return std::shared_ptr<kvApp::reportServices>(made);
        };
        app_ = std::make_unique<kvApp::kvApplication>("benchRep", 1, argv_, "runId:bench", options);
        session_ = app_->getSession(0);
        auto o = session_->getOptions();
        o->setDouble("station.pos.lat", stationLat, false);
        o->setDouble("station.pos.lon", stationLon, false);
        o->setDouble("station.pos.alt", stationAlt, false);
        o->setDouble("station.launchpad.height", stationAlt, false);
        o->setBool("prepare.errlim.use", false, false);
        session_->invalidateStationPosition();
        app_->run();
        if (!flown)
            return;
        auto record = flightRecord(0);
        session_->collectDecodedData(record, nullptr);
        session_->getStateController()->switchToState("ready", meteoSession::sessionStates::stateSrcOperator);
        for (size_t i = 1; i < flightRecords; ++i) {
            record = flightRecord(i);
            session_->collectDecodedData(record, nullptr);
        }
    }
    ~reportsBench() {
        session_.reset();
        app_.reset();
        folder_.reset();
    }

    void setText(const std::string& key, const std::string& value) {
        app_->getOptions()->setString(key, value, false);
    }
    void setRows(const std::string& table,
                 const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
        for (size_t i = 0; i < rows.size(); ++i)
            for (const auto& [column, value] : rows[i])
                setText(table + ".cv." + std::to_string(i) + "." + column, value);
        app_->getOptions()->setLLong(table + ".rows", static_cast<int64_t>(rows.size()));
    }

    std::unique_ptr<benchFolder> folder_;
    std::shared_ptr<formats::formatsHostKeeper> formats_ = std::make_shared<formats::formatsHostKeeper>();
    std::shared_ptr<archive::archiveHostKeeper> archive_ = std::make_shared<archive::archiveHostKeeper>();
    std::weak_ptr<reports::reportsController> reports_;
    char program_[6] = "bench";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<kvApp::kvApplication> app_;
    std::shared_ptr<meteoSession::MeteoSessionController> session_;
};

// One event through 10 sequences of two custom triggers and one height trigger,
// none of which changes its state (no run starts).
void BM_TelemetryEventThroughTriggers(benchmark::State& state) {
    reportsBench bench(true);
    std::vector<std::vector<std::pair<std::string, std::string>>> sequences;
    for (int s = 0; s < 10; ++s) {
        const std::string uid = "S" + std::to_string(s);
        const std::string prefix = "repSequences." + uid;
        bench.setRows(prefix + ".repSequenceTriggers",
                      {{{"trgUid", "c1"}, {"trgType", "trgCust"}, {"trgDescription", "temperature"}},
                       {{"trgUid", "c2"}, {"trgType", "trgCust"}, {"trgDescription", "pressure"}},
                       {{"trgUid", "h"}, {"trgType", "trgOnHeRchd"}, {"trgDescription", "height"}}});
        bench.setRows(prefix + ".repSequenceElements",
                      {{{"elUid", "d"}, {"elType", "addData"}, {"elDescription", "d"}}});
        bench.setText(prefix + ".steps.c1.vtype", "tmprf");
        bench.setText(prefix + ".steps.c2.vtype", "prc");
        sequences.push_back({{"seqUid", uid}, {"seqDescr", uid}});
    }
    bench.setRows("repSequences", sequences);
    auto reports = bench.reports_.lock();
    reports->resyncSequences(-1);
    // In flight, above the height trigger's level and the custom triggers' 123.
    bench.session_->getStateController()->doSwitchToState(
        "flyup", meteoSession::sessionStates::stateSrcOperator, true, nullptr);
    const events::telemetryCollected event(bench.session_);
    reports->eventReceive(event);
    const uint64_t before = reports->executeRequests();
    for (auto _ : state)
        reports->eventReceive(event);
    if (reports->executeRequests() != before)
        state.SkipWithError("a trigger fired");
    state.SetItemsProcessed(state.iterations());
}

// A sounding through the standard atmosphere with its special points, about 7,200 records.
std::shared_ptr<meteoSession::telemetryDataClass> flownTable() {
    soundingTest::flight_t flight;
    flight.ascentRate = 4.6;
    return soundingTest::makeSoundingWithPoints(flight);
}

void BM_Fm35WriterAlone(benchmark::State& state) {
    reportsBench bench(false);
    auto& registry = bench.formats_->host()->registry();
    const auto table = flownTable();
    state.counters["records"] = static_cast<double>(table->recordCount());
    for (auto _ : state) {
        auto format = registry.makeFormat("fm-35");
        auto snapshot = meteoSession::telemetryDataClass::makeSnapshot(*table, meteoSession::noLockHeld);
        formats::fmtIOContext_t context(meteoSession::sourceOfSession(bench.session_), snapshot, 1,
                                        format.get(), bench.app_->formatIO(), "default");
        context.setNonInteractive(true);
        std::stringstream out;
        if (!format->saveToStream(out, context, nullptr))
            state.SkipWithError("the writer failed");
        benchmark::DoNotOptimize(out.str());
    }
}

void BM_RunFm35ToFolder(benchmark::State& state) {
    reportsBench bench(false);
    const auto table = flownTable();
    const auto out = std::filesystem::current_path() / "out";
    std::filesystem::create_directories(out);
    bench.setRows("repSequences.R.repSequenceElements",
                  {{{"elUid", "f"}, {"elType", "addTgtP"}, {"elDescription", "folder"}},
                   {{"elUid", "t"}, {"elType", "addData"}, {"elDescription", "TEMP"}}});
    bench.setText("repSequences.R.steps.f.Target path", out.string());
    bench.setText("repSequences.R.steps.t.fmtId", "fm-35");
    bench.setText("repSequences.R.steps.t.fmtCfg", "default");
    bench.setText("repSequences.R.steps.t.fnMask", "temp.txt");
    bench.setRows("repSequences", {{{"seqUid", "R"}, {"seqDescr", "TEMP to folder"}}});
    auto reports = bench.reports_.lock();
    reports->resyncSequences(-1);
    auto sequence = reports->sequenceByUid("R");
    for (auto _ : state) {
        reports::reportContext run(sequence,
                                   reports::executionContext("R",
                                                             meteoSession::sourceOfSession(bench.session_),
                                                             table, false, true, {}),
                                   *reports, reports->runServices());
        if (run.run().code != errRet::success)
            state.SkipWithError("the run failed");
    }
}

} // namespace

BENCHMARK(BM_TelemetryEventThroughTriggers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fm35WriterAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunFm35ToFolder)->Unit(benchmark::kMillisecond);
