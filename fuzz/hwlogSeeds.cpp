// Writes the seed corpus of the hwlog fuzz target: hardware logs with the
// log record's own writer (a plain and a compressed one, each with the run
// id, component records and data records of several kinds) and a session log
// with every record kind the replay knows. Each seed starts with the byte
// that picks its format.
//
//   hwlogSeeds <corpus folder>
#include "hardware/simulating/hwLogFormat.h"
#include "hardware/simulating/hwLogRecord.h"
#include "hardware/simulating/streamWriter.h"

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace simulator;

namespace {

template <typename T> void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Bytes that do not compress, so the seeds pass the readers' 1024-byte minimum.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

std::string hardwareLog(bool compress) {
    streamWriter writer(nullptr, nullptr, ""); // holds the compress switch only
    writer.setCompress(compress);
    std::ostringstream out;
    uint64_t time = 5000;
    const auto write = [&](hwLogRecord record) {
        record.setTime(time += 40);
        record.writeTo(out);
    };
    write(hwLogRecord::runIdRecord(&writer, "runId:seed_1_2x"));
    write(hwLogRecord(&writer, "tunerChannel", "channel-0", dt::trString("Tuner", "ctx"), 0));
    write(hwLogRecord(&writer, "lcpLocator", "locator-hw0", dt::trString(), 1));
    for (uint32_t i = 0; i < 4; ++i) {
        const auto samples = noise(600, i);
        write(hwLogRecord(&writer, 0, channelKindTelemetry, samples.data(), samples.size()));
    }
    const std::vector<uint8_t> quiet(2000, 128); // shrinks when compressed
    write(hwLogRecord(&writer, 0, channelKindTelemetryBits, quiet.data(), quiet.size()));
    const uint8_t status[25] = {25, 0, 0x20, 0x4E, 0x05, 0x18, 1, 0, 1, 0, 1, 1};
    write(hwLogRecord(&writer, 0, channelKindStatus, status, sizeof status));
    hwLogRecord pieces(&writer, 1, 7);
    const uint32_t length = 3;
    pieces.append(&length, sizeof length);
    pieces.append("abc", 3);
    write(std::move(pieces));
    return std::string(1, '\0') + out.str();
}

std::string sessionRecord(uint32_t time, uint8_t kind, const std::string& raw) {
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::string stored(length, '\0');
    compress2(reinterpret_cast<Bytef*>(stored.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    stored.resize(length);
    zmslRecordHeader header;
    header.time = time;
    header.kind = kind;
    header.storedLength = static_cast<uint32_t>(stored.size());
    header.rawLength = static_cast<uint32_t>(raw.size());
    std::string out(reinterpret_cast<const char*>(&header), sizeof header);
    return out + stored;
}

std::string sessionLog() {
    std::string status(29, '\0');
    const int64_t frequency = 403500000;
    const double rssi = -85.5;
    const int32_t afc = 2196;
    std::memcpy(status.data(), &frequency, 8);
    std::memcpy(status.data() + 12, &rssi, 8);
    std::memcpy(status.data() + 20, &afc, 4);
    std::string spectrum;
    for (const double v : {403000000.0, -1000.0, 1000.0, 60000.0, 0.0})
        put(spectrum, v);
    put(spectrum, int32_t(4));
    spectrum += std::string("\x00\x40\x80\xFF", 4);
    const auto samples = noise(1200, 7);
    const std::string telemetry(samples.begin(), samples.end());
    std::string log = sessionRecord(100, zmslKindTelemetry, telemetry.substr(0, 50)) +
                      sessionRecord(200, zmslKindChannelStatus, status) +
                      sessionRecord(210, zmslKindTelemetryBits, std::string("\x80\x00\x5A", 3)) +
                      sessionRecord(220, zmslKindSpectrum, spectrum) +
                      sessionRecord(230, zmslKindTelemetryAlt, telemetry);
    return std::string(1, '\x01') + log;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: hwlogSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {{"plain.hwbl", hardwareLog(false)},
                 {"compressed.hwbl", hardwareLog(true)},
                 {"session.zmsl", sessionLog()}};
    for (const auto& seed : seeds) {
        std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::cerr << "hwlogSeeds: cannot write " << (folder / seed.name).string() << "\n";
            return 1;
        }
    }
    return 0;
}
