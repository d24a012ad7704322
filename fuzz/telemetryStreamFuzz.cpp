// Fuzz target for the telemetry table's stored forms: its recovery blocks
// (records image, indexes, options, data locks, local weather, special points
// and inversions) and the stream form of the records.
//
// The input is a row of blocks, each a key byte, a 4-byte little-endian
// length (cut to what is left) and the bytes, restored one after another into
// one table as a recovery does. Whatever was restored must hold only true or
// false in its flags, and must survive a write and read-back into a fresh
// table unchanged. Built by scripts/fuzz.sh, not by CI.
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using meteoSession::telemetryDataClass;

namespace {

// A key byte of this value feeds the stream form of the records (record count
// first) to loadRecords; every other value is a recovery block key.
constexpr uint8_t keyRecordStream = 0x13;

// Position of a key in the order the table announces its blocks.
int restoreRank(uint8_t key) {
    const int order[] = {telemetryDataClass::keyRecords, keyRecordStream,
                         telemetryDataClass::keyIndexes, telemetryDataClass::keyOptions,
                         telemetryDataClass::keyDataLocks, telemetryDataClass::keyLocalWeather};
    for (int i = 0; i < static_cast<int>(std::size(order)); ++i)
        if (order[i] == key)
            return i;
    return static_cast<int>(std::size(order)) + key; // extended containers by key, unknown keys after
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Reads every flag of the table as a bool: a byte other than 0 or 1 there is
// caught by the undefined behaviour sanitizer.
template <typename Table> int countSetFlags(const Table& table) {
    int set = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto* record = static_cast<const uint8_t*>(table.record(i));
        for (const auto& column : table.allDescriptors()) {
            if (!column.hasFlag())
                continue;
            bool flag = false;
            std::memcpy(&flag, record + column.flagOffset, 1);
            set += flag ? 1 : 0;
        }
    }
    return set;
}

// Writes with save, reads back into the fresh table with load, writes again:
// both writes must agree.
template <typename Save, typename Load> void roundTrip(Save&& save, Load&& load, Save&& saveBack) {
    std::ostringstream out;
    uint32_t bytes = 0;
    uint32_t count = 0;
    check(save(out, bytes, count));
    check(bytes == out.str().size());
    std::istringstream in(out.str());
    check(load(in, bytes, count));
    std::ostringstream again;
    uint32_t bytesAgain = 0;
    uint32_t countAgain = 0;
    check(saveBack(again, bytesAgain, countAgain));
    check(again.str() == out.str() && countAgain == count);
}

volatile int flagSink = 0;

void checkRestored(telemetryDataClass& table) {
    int set = countSetFlags(table.telemetry()) + countSetFlags(table.localWeather());
    for (const auto& record : table.telemetry().records())
        set += record.locked ? 1 : 0;
    flagSink = set;

    telemetryDataClass back(true, true);
    using save_t = std::function<bool(std::ostream&, uint32_t&, uint32_t&)>;
    roundTrip(save_t([&](std::ostream& o, uint32_t& b, uint32_t& c) { return table.saveRecords(o, b, c, true); }),
              [&](std::istream& i, uint32_t b, uint32_t c) { return back.loadRecords(i, b, c); },
              save_t([&](std::ostream& o, uint32_t& b, uint32_t& c) { return back.saveRecords(o, b, c, true); }));
    roundTrip(
        save_t([&](std::ostream& o, uint32_t& b, uint32_t& c) { return table.saveLocalWeather(o, b, c, true); }),
        [&](std::istream& i, uint32_t b, uint32_t c) { return back.loadLocalWeather(i, b, c); },
        save_t([&](std::ostream& o, uint32_t& b, uint32_t& c) { return back.saveLocalWeather(o, b, c, true); }));
    roundTrip(save_t([&](std::ostream& o, uint32_t& b, uint32_t& c) { return table.saveDataLocks(o, b, c); }),
              [&](std::istream& i, uint32_t b, uint32_t c) { return back.loadDataLocks(i, b, c); },
              save_t([&](std::ostream& o, uint32_t& b, uint32_t& c) { return back.saveDataLocks(o, b, c); }));
    check(table.extendedData().size() == back.extendedData().size());
    for (size_t i = 0; i < table.extendedData().size(); ++i) {
        auto& mine = *table.extendedData()[i];
        auto& theirs = *back.extendedData()[i];
        auto saveWith = [](meteoSession::indexBasedExtendedDataBase& c) {
            return save_t([&c](std::ostream& o, uint32_t& b, uint32_t& n) {
                int32_t bytes = 0;
                int32_t count = 0;
                const bool ok = c.save(o, bytes, count);
                b = static_cast<uint32_t>(bytes);
                n = static_cast<uint32_t>(count);
                return ok;
            });
        };
        roundTrip(saveWith(mine), [&](std::istream& in, uint32_t b, uint32_t n) { return theirs.load(in, b, n); },
                  saveWith(theirs));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    struct block_t {
        int rank;
        uint8_t key;
        std::string bytes;
    };
    std::vector<block_t> blocks;
    for (size_t at = 0; size - at >= 5;) {
        const uint8_t key = data[at];
        uint32_t length = 0;
        std::memcpy(&length, data + at + 1, 4);
        at += 5;
        const size_t take = std::min<size_t>(length, size - at);
        blocks.push_back({restoreRank(key), key, std::string(reinterpret_cast<const char*>(data + at), take)});
        at += take;
    }
    // A recovery hands the blocks over in the order the table announced them.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const block_t& a, const block_t& b) { return a.rank < b.rank; });

    // One thread only: the loads below run without the table's lock.
    telemetryDataClass table(true, true);
    table.setSessionHooks({{}, [] { return std::make_shared<kvOptions::kvOptionsHolder>("fuzz", nullptr); }, {}});
    for (const block_t& b : blocks) {
        std::istringstream in(b.bytes);
        if (b.key == keyRecordStream) {
            uint32_t count = 0;
            if (b.bytes.size() < 4)
                continue;
            std::memcpy(&count, b.bytes.data(), 4);
            in.seekg(4);
            table.loadRecords(in, static_cast<uint32_t>(b.bytes.size() - 4), count);
        } else {
            table.restoreRecoveryData(b.key, in, b.bytes.size());
        }
    }
    checkRestored(table);
    return 0;
}
