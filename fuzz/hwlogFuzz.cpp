// Fuzz target for the replay readers of recorded streams: the hardware log
// (".hwbl") and the session log (".ZMSL").
//
// The first byte picks the format (even: hardware log, odd: session log), the
// rest is the file. A file the reader takes is walked record by record as the
// replay would: every body read (and inflated), component records parsed,
// data records split into component index, kind and payload, session records
// turned into channel messages and those read back. Nothing may crash, hang
// or allocate past the readers' bounds. Not part of CI.
#include "hardware/simulating/channelSnapshots.h"
#include "hardware/simulating/hwLogRecord.h"
#include "hardware/simulating/simulators/hwblFile.h"
#include "hardware/simulating/simulators/zmslFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace simulator;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// One reader of each kind for the whole run: a reader's block cache is large.
void walkHardwareLog(hwblFile& file) {
    if (file.load({}, {}) != simulatorErrorNone)
        return;
    check(file.count() > 0);
    std::vector<simulatorBase::componentEntry_t> table;
    file.components(table);
    for (size_t i = 0; i < file.count(); ++i) {
        check(i == 0 || file.time(i) >= file.time(i - 1));
        hwLogRecordHeader header;
        if (file.header(i, header) != simulatorErrorNone)
            continue;
        uint32_t size = 0;
        uint32_t error = simulatorErrorNone;
        const uint8_t* body = file.body(header, size, error);
        if (!body) {
            check(error == simulatorErrorRead || error == simulatorErrorInflate ||
                  error == simulatorErrorInflateInit);
            continue;
        }
        check(size <= hwLogMaxRawLength);
        hwLogRecord reader;
        if (header.type == hwLogComponentRecord) {
            reader.parseComponentRecord(body, size, header);
            continue;
        }
        hwLogRecord data(body, size);
        uint32_t index = 0, kind = 0;
        if (!data.read(index) || !data.read(kind))
            continue;
        // A payload read as length-prefixed pieces, as a component's replay hook reads its own.
        std::vector<uint8_t> piece;
        while (data.readBytes(piece))
            check(piece.size() <= size);
        check(data.isOverrun());
    }
}

void walkSessionLog(zmslFile& file) {
    if (file.load({}, {}) != simulatorErrorNone)
        return;
    check(!file.index().empty() && file.startIndex() < file.index().size());
    double channelFrequency = 403000000.0;
    std::vector<uint8_t> message;
    for (const auto& entry : file.index()) {
        uint32_t size = 0;
        const uint8_t* body = file.body(entry, size);
        if (!body)
            continue;
        check(size == entry.header.rawLength && size <= zmslMaxRawLength);
        uint32_t kind = 0;
        if (!zmslChannelMessage(entry.header.kind, body, size, channelFrequency, kind, message))
            continue;
        if (kind == channelKindStateSnapshot) {
            channelStateSnapshot_t state;
            check(decodeStateSnapshot(message.data(), message.size(), state));
        } else if (kind == channelKindSpectrumSnapshot) {
            hardware::tunerChannelInfo_t spectrum;
            check(decodeSpectrumSnapshot(message.data(), message.size(), spectrum));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("kvHwlogFuzz_" + std::to_string(::getpid()))).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    static hwblFile hardwareLog(path);
    static zmslFile sessionLog(path);
    if (data[0] % 2 == 0)
        walkHardwareLog(hardwareLog);
    else
        walkSessionLog(sessionLog);
    return 0;
}
