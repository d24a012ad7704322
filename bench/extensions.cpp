// One decoded record on its way into a session: through an extension's
// decoder (the bytes to the library, the record back through its table's
// append) against a built-in decoder's delivery of a record to the session.
#include "appCore/kvApplication.h"
#include "bench/benchFolder.h"
#include "components/appComponentsController.h"
#include "decoders/decodersRegistry.h"
#include "extensions/extManager.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/sessionFactory.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

class extensionBenchApp {
public:
    extensionBenchApp() {
        folder_ = std::make_unique<benchFolder>("kvBenchExtensions");
        std::filesystem::create_directories("kvExtensions");
        std::filesystem::copy_file(KV_BENCH_EXTENSION, "kvExtensions/kv_ext_x64_bench.so");
        std::filesystem::create_directories("benchApp");
        kvOptions::kvOptionsHolder holder("app");
        holder.setLLong("app.meteosessions", 1);
        holder.setString("appComps.cv.0.compTypeId", "comp.extDecd.kvtest-ext-1.t1", false);
        holder.setString("appComps.cv.0.compUid", "c1", false);
        holder.setString("appComps.cv.0.compDescr", "Bench sonde", false);
        holder.setLLong("appComps.rows", 1);
        holder.saveToFile("benchApp/options.cfg");
        kvApp::kvApplication::startOptions_t options;
        options.sessionFactory = meteoSession::makeSessionFactory();
        auto decoders = std::make_shared<zmDecoders::decodersRegistry>();
        options.decodersRegistry = decoders;
        options.extensionsFactory = ext::makeExtensionManager;
        options.componentsFactory = [decoders](kvApp::kvApplication& app) {
            auto made = std::make_shared<comps::componentsController>(app, decoders.get());
            if (kvApp::extensionServices* extensions = app.getExtManager())
                extensions->componentsFactoryIsOnline(*made->getFactory());
            return std::shared_ptr<kvApp::componentServices>(made);
        };
        app_ = std::make_unique<kvApp::kvApplication>("benchApp", 1, argv_, "runId:bench", options);
        app_->run();
    }
    ~extensionBenchApp() {
        app_.reset();
        folder_.reset();
    }
    std::shared_ptr<meteoSession::MeteoSessionController> session() { return app_->getSession(0); }

private:
    std::unique_ptr<benchFolder> folder_;
    char program_[6] = "bench";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<kvApp::kvApplication> app_;
};

void BM_ExtensionDecoderRecord(benchmark::State& state) {
    extensionBenchApp app;
    auto session = app.session();
    session->getOptions()->setString("decoder", "c1.ed.t1.dec", false);
    session->reinitDecoder(false);
    if (!session->hasDecoder()) {
        state.SkipWithError("the extension's decoder was not made");
        return;
    }
    zmDecoders::signalRecord_t signal;
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    const int8_t block[1] = {120};
    for (auto _ : state)
        session->decodeSamples(block, 1, signal, &attributes);
    state.SetItemsProcessed(state.iterations());
}

void BM_BuiltInDelivery(benchmark::State& state) {
    extensionBenchApp app;
    auto session = app.session();
    // The record as the extension's table hands it over: without attributes,
    // so that both sides do the same work in the session.
    for (auto _ : state) {
        kvBaseTypes::zmTelemetryRecordStruct record{};
        record.humiTemp.temperatureNoRadCorr = 20.0;
        record.humiTemp.temperatureNoRadCorrValid = true;
        session->collectDecodedData(record, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_ExtensionDecoderRecord)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuiltInDelivery)->Iterations(5000)->Unit(benchmark::kMicrosecond);
