// Fuzz target for the locator protocol's packet parser and, through the
// command registry, every command reader.
//
// The input is a received byte stream, handed to a FIFO adapter in pieces
// whose sizes come from the input itself, parsed as a connection parses it.
// Every packet taken must be a whole, checked frame; every reader must stay
// inside its packet. Built by scripts/fuzz.sh, not by CI.
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"
#include "locatorControlProtocol/lcp/proto/commandRegistry.h"
#include "locatorControlProtocol/lcp/proto/configCommands.h"
#include "locatorControlProtocol/lcp/proto/packet.h"
#include "locatorControlProtocol/lcp/proto/telemetryCommands.h"
#include "locatorControlProtocol/lcp/proto/transValue.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// What a station or a locator does with a packet of each kind.
void readAll(const lcp::packet& p) {
    if (const auto* registration = lcp::findCommandRegistration(p.getCommand())) {
        const auto command = registration->factory(p);
        check(command && command->getCommand() == p.getCommand());
        check(command->getBytes() == p.getBytes());
    }
    const lcp::cmdConfigSubscribeAck subscribeAck(p);
    const lcp::cmdDataWindow window(p);
    if (window.isValid()) {
        check(window.getFirstBlock().size() == window.getHeader().points);
        for (size_t i = 0; i < window.getHeader().points; i += 7)
            (void)window.getHeader().valueAt(i);
        (void)window.getHeader().indexOf(window.getHeader().valueAt(window.getHeader().marker));
    }
    const lcp::cmdConfigGetValueAck value(p);
    for (uint32_t type = 0; type <= 6; ++type) {
        lcp::transValue v(type, uint8_t(value.getValue().size()));
        v.data() = value.getValue();
        (void)v.toText();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lcp::fifoBasedIoAdapter adapter(1 << 16);
    lcp::packet target;
    size_t at = 0, pushed = 0, parsedBytes = 0;
    // Piece sizes come from the input: 1 to 256 bytes.
    size_t piece = size ? size_t(data[0]) + 1 : 1;
    for (int round = 0; at < size && round < 100000; ++round) {
        const size_t n = adapter.pushInput(data + at, std::min(piece, size - at));
        at += n;
        pushed += n;
        piece = size_t(data[at % size]) % 64 + 1;
        for (int step = 0; step < 100000; ++step) {
            const size_t before = adapter.read(nullptr, 0, false);
            const lcp::packet::parseResult_t result = target.doParse(adapter);
            const size_t after = adapter.read(nullptr, 0, false);
            check(after <= before);
            if (result == lcp::packet::needMore) {
                check(after == before);
                break;
            }
            if (result == lcp::packet::parsed) {
                const auto& bytes = target.getBytes();
                check(target.isValid() && bytes.size() >= 12 && bytes.size() <= lcp::packet::maxLength);
                check(before - after == bytes.size());
                check(size_t(bytes[10] | (bytes[11] << 8)) == bytes.size());
                check(lcp::packet::crc16(bytes.data() + 6, bytes.size() - 6, 0xFFFF) ==
                      (bytes[4] | (bytes[5] << 8)));
                parsedBytes += bytes.size();
                readAll(target);
            }
        }
    }
    check(parsedBytes <= pushed);
    return 0;
}
