// Fuzz target for the options file reader and the option record streams.
//
// The input is taken as a whole options file, then as a record stream with a
// budget and count from its first bytes. Whatever loads must survive a write
// and read-back unchanged. Built by scripts/fuzz.sh, not by CI.
#include "options/kvOptionsHolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

using kvOptions::kvOptionsHolder;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Writes h as a record stream and reads it back: same keys, same texts.
void roundTrip(kvOptionsHolder& h) {
    std::stringstream io;
    uint64_t bytes = 0;
    uint32_t records = 0;
    check(h.writeToStream(io, bytes, records));
    check(records == h.count());
    kvOptionsHolder back("", nullptr);
    check(back.readFromStream(io, bytes, records));
    check(back.count() == h.count());
    for (const std::string& key : h.keys()) {
        auto a = h.getValue(key);
        auto b = back.getValue(key);
        check(a && b);
        check(a->type() == b->type() && a->width() == b->width());
        check(a->toString() == b->toString());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    {
        kvOptionsHolder h("fuzz", nullptr);
        std::istringstream in(input);
        h.loadFromStream(in);
        roundTrip(h);
    }
    if (size >= 8) {
        uint32_t budget = 0, count = 0;
        std::memcpy(&budget, data, 4);
        std::memcpy(&count, data + 4, 4);
        kvOptionsHolder h("fuzz", nullptr);
        std::istringstream in(input.substr(8));
        h.readFromStream(in, budget, count % 4096);
        roundTrip(h);
    }
    return 0;
}
