// Writes the seed corpus of the telemetryStream fuzz target with the table's
// own writers: the recovery blocks of a short flight and of an empty table
// (through the recovery controller's separate files), and the stream form of
// the flight's records, plain and packed.
//
//   telemetryStreamSeeds <corpus folder>
#include "debugging/recovery/appRecoveryCtl.h"
#include "debugging/recovery/recoveryOwner.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using meteoSession::telemetryDataClass;

namespace {

constexpr uint8_t keyRecordStream = 0x13; // as the fuzz target reads it

void appendBlock(std::string& seed, uint8_t key, const std::string& bytes) {
    seed.push_back(static_cast<char>(key));
    const auto n = static_cast<uint32_t>(bytes.size());
    for (int b = 0; b < 4; ++b)
        seed.push_back(static_cast<char>((n >> (8 * b)) & 0xFF));
    seed += bytes;
}

// A climb of 100 m per record with a ground inversion and a turning wind.
void fly(telemetryDataClass& t, int records) {
    for (int i = 0; i < records; ++i) {
        telemetryDataClass::record_t r{};
        r.clear();
        const double h = 100.0 * i;
        r.coordFilt.geopotentialHeight = h;
        r.coordFilt.geopotentialHeightValid = true;
        r.coordFilt.wgs84 = {55.75, 37.6, h + 150.0};
        r.coordFilt.wgs84Valid = true;
        r.referenceTime = 20.0 * i;
        r.referenceTimeValid = true;
        const double t0 = i < 3 ? 2.0 + 1.5 * i : 6.5 - 0.8 * (i - 3);
        r.humiTempFilt.temperature = r.humiTempFilt.temperatureNoRadCorr = t0;
        r.humiTempFilt.temperatureValid = r.humiTempFilt.temperatureNoRadCorrValid = true;
        r.humiTempFilt.humidity = 90.0 - 7.0 * i + (i % 3 == 0 ? 15.0 : 0.0);
        r.humiTempFilt.humidityValid = true;
        r.windFilt.speed = 3.0 + (i % 4) * 2.5;
        r.windFilt.speedValid = true;
        r.windFilt.dirGradPlain = 180.0 + 25.0 * std::sin(i);
        r.windFilt.dirGradPlainValid = true;
        r.pressureCalc = 1000.0 * std::pow(1.0 - h / 44330.0, 5.255);
        r.pressureCalcValid = true;
        r.addingCounter = i;
        t.appendRecord(r, meteoSession::noLockHeld);
    }
    if (records > 0) {
        t.startIndex(0, meteoSession::noLockHeld);
        t.indexDataProcessDataToIdx(static_cast<size_t>(records - 1), true, meteoSession::noLockHeld);
    }
}

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Every block the table handed to the controller, in the table's order.
std::string recoverySeed(telemetryDataClass& t, const fs::path& base, const std::string& name) {
    t.saveRecoveryBlocks(meteoSession::noLockHeld);
    if (!appRecoveryCtl::saveRecoveryInfoToSeparateFiles(base.string()))
        return {};
    std::string seed;
    const int32_t keys[] = {telemetryDataClass::keyRecords,   telemetryDataClass::keyIndexes,
                            telemetryDataClass::keyOptions,   telemetryDataClass::keyDataLocks,
                            telemetryDataClass::keyLocalWeather, 2, 3, 4, 5, 6};
    for (const int32_t key : keys) {
        const std::string tail = "." + name + "." + std::to_string(key) + ".bin";
        for (const auto& e : fs::recursive_directory_iterator(base)) {
            const std::string file = e.path().filename().string();
            if (file.size() >= tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0)
                appendBlock(seed, static_cast<uint8_t>(key), readFile(e.path()));
        }
    }
    return seed;
}

std::string streamSeed(const telemetryDataClass& t, bool pack) {
    std::ostringstream out;
    uint32_t bytes = 0;
    uint32_t count = 0;
    t.saveRecords(out, bytes, count, pack);
    std::string block;
    for (int b = 0; b < 4; ++b)
        block.push_back(static_cast<char>((count >> (8 * b)) & 0xFF));
    block += out.str();
    std::string seed;
    appendBlock(seed, keyRecordStream, block);
    return seed;
}

bool writeSeed(const fs::path& folder, const std::string& name, const std::string& seed) {
    std::ofstream f(folder / name, std::ios::binary | std::ios::trunc);
    f << seed;
    std::cout << name << ": " << seed.size() << " bytes\n";
    return !seed.empty() && static_cast<bool>(f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: telemetryStreamSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    const fs::path base = fs::temp_directory_path() / ("kv_seeds_" + std::to_string(::getpid()));
    fs::remove_all(base);
    recoveryOwner appKey;
    recoveryOwner* app = &appKey;
    appRecoveryCtl::appBinding_t binding;
    binding.id = "seeds";
    binding.folder = base.string();
    appRecoveryCtl::registerApplication(app, binding);

    bool ok = true;
    {
        telemetryDataClass flight(true, true, "flight", app);
        auto options = std::make_shared<kvOptions::kvOptionsHolder>("seed", nullptr);
        options->setString("fly.uid", "A1", false);
        options->setDouble("fly.h0", 152.5, false);
        flight.setOptions(options, meteoSession::noLockHeld);
        fly(flight, 12);
        flight.setEndIndex(10, meteoSession::noLockHeld);
        kvBaseTypes::dataLock_t lock;
        lock.setLockType(kvBaseTypes::dataLock_t::lockFromPointToPoint);
        lock.setFromIndex(2);
        lock.setToIndex(4);
        lock.setComment("seed");
        lock.setDescription(dt::trString("Locked by report", "reports"));
        flight.addDataLock(lock, meteoSession::noLockHeld);
        telemetryDataClass::localWeather_t w{};
        w.clear();
        w.temperature = 4.5;
        w.temperatureValid = true;
        w.pressureMeasured = 1001.3;
        w.pressureMeasuredValid = true;
        w.setSourceName("ground");
        flight.appendLocalWeather(w, "ground");
        ok = writeSeed(folder, "flight.bin", recoverySeed(flight, base, "flight")) && ok;
        ok = writeSeed(folder, "streamPlain.bin", streamSeed(flight, false)) && ok;
        ok = writeSeed(folder, "streamPacked.bin", streamSeed(flight, true)) && ok;
    }
    fs::remove_all(base);
    {
        telemetryDataClass empty(true, true, "empty", app);
        ok = writeSeed(folder, "empty.bin", recoverySeed(empty, base, "empty")) && ok;
    }
    fs::remove_all(base);
    {
        telemetryDataClass small(true, true, "small", app);
        fly(small, 2);
        ok = writeSeed(folder, "small.bin", recoverySeed(small, base, "small")) && ok;
    }
    fs::remove_all(base);
    appRecoveryCtl::unregisterApplication(app);
    return ok ? 0 : 1;
}
