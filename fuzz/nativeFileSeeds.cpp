// Writes the seed corpus of the nativeFile fuzz target with the data file's
// own writer: a short flight with every chunk (attributes, records, special
// points and inversions, local weather, data locks), the same flight packed
// ("shrinkDataFile"), and a table with attributes only.
//
//   nativeFileSeeds <corpus folder>
#include "appCore/kvApplication.h"
#include "formats/fmtIOContext.h"
#include "formats/formatsHost.h"
#include "dataContainers/groundInversions.h"
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/specialPointFlags.h"
#include "dataContainers/telemetryDataClass.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "options/kvOptionsHolder.h"
#include "utilities/dataLocks.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using meteoSession::telemetryDataClass;

namespace {

std::shared_ptr<telemetryDataClass> makeFlight(int records) {
    auto table = std::make_shared<telemetryDataClass>(true, true);
    auto attributes = std::make_shared<kvOptions::kvOptionsHolder>(std::string());
    attributes->setString("fly.uid", "S-1", false);
    attributes->setString("station.synindex", "27612", false);
    attributes->setDouble("raw.flyoutDate", 1715299200.0, false);
    attributes->setDouble("vozu.flytb", 23400.0, false);
    table->setOptions(attributes, meteoSession::noLockHeld);
    for (int i = 0; i < records; ++i) {
        telemetryDataClass::record_t r{};
        r.clear();
        r.referenceTime = 2.0 * i;
        r.referenceTimeValid = true;
        r.coordFilt.geopotentialHeight = 150.0 + 10.0 * i;
        r.coordFilt.geopotentialHeightValid = true;
        r.humiTempFilt.temperature = 12.0 - 0.065 * i;
        r.humiTempFilt.temperatureValid = true;
        r.humiTempFilt.humidity = 80.0 - i;
        r.humiTempFilt.humidityValid = i % 2 == 0;
        table->appendRecord(r, meteoSession::noLockHeld);
    }
    if (records > 3) {
        table->startIndex(1, meteoSession::noLockHeld);
        table->setEndIndex(records - 1, meteoSession::noLockHeld);
        table->specPointsTemp()->setPoint(2, meteoSession::spManual);
        table->specPointsHumi()->setPoint(3, meteoSession::spAutomatic);
        table->groundInversions()->list().emplace_back(1, onGroundInversion_t{3});
        telemetryDataClass::localWeather_t w{};
        w.clear();
        w.temperature = 12.5;
        w.temperatureValid = true;
        table->appendLocalWeather(w, "ground");
        kvBaseTypes::dataLock_t lock;
        lock.setLockType(kvBaseTypes::dataLock_t::lockToPoint);
        lock.setToIndex(2);
        lock.setComment("seed");
        table->addDataLock(lock, meteoSession::noLockHeld);
    }
    return table;
}

bool writeSeed(kvApp::kvApplication& app, const formats::formatsFactory& registry, const fs::path& file,
               const std::shared_ptr<telemetryDataClass>& table, const std::string& configId) {
    const auto format = registry.makeFormat("zoro");
    formats::fmtIOContext_t context(nullptr, table, 0, format.get(), app.formatIO(), configId);
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    if (!format->saveToStream(out, context, nullptr)) {
        std::cerr << file.filename().string() << ": " << context.getError().text << "\n";
        return false;
    }
    const std::string bytes = out.str();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    std::cout << file.filename().string() << ": " << bytes.size() << " bytes\n";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: nativeFileSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    fs::create_directories(folder);
    // The application keeps its configuration and logs in a working folder of its own.
    const fs::path work = fs::temp_directory_path() / ("kv_seeds_" + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    bool ok = true;
    {
        char program[] = "nativeFileSeeds";
        char* args[] = {program, nullptr};
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        const auto formatsKeeper = std::make_shared<formats::formatsHostKeeper>();
        options.formatsFactory = formatsKeeper->factory();
        kvApp::kvApplication app("seeds", 1, args, "seeds", options);
        app.getOptions()->setBool("fmtc.zoro.default.configured", true, false);
        app.getOptions()->setBool("fmtc.zoro.packed.configured", true, false);
        app.getOptions()->setBool("fmtc.zoro.packed.shrinkDataFile", true, false);
        const formats::formatsFactory& registry = formatsKeeper->host()->registry();
        const auto flight = makeFlight(6);
        ok = writeSeed(app, registry, folder / "flight.zoro", flight, "default") && ok;
        ok = writeSeed(app, registry, folder / "packed.zoro", flight, "packed") && ok;
        ok = writeSeed(app, registry, folder / "attributes.zoro", makeFlight(0), "default") && ok;
    }
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(work, ec);
    return ok ? 0 : 1;
}
