// Fuzz target for the locator protocol's command readers and writers.
//
// The first input byte picks a command code, the rest is its payload, framed
// with a good checksum so that the parser passes it on. Every reader must
// stay inside its packet; a message that reads as valid must come out of its
// writer byte for byte as it went in (up to the bytes the reader ignores).
// Built by scripts/fuzz.sh, not by CI.
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"
#include "locatorControlProtocol/lcp/proto/authCommands.h"
#include "locatorControlProtocol/lcp/proto/commandRegistry.h"
#include "locatorControlProtocol/lcp/proto/configCommands.h"
#include "locatorControlProtocol/lcp/proto/packet.h"
#include "locatorControlProtocol/lcp/proto/telemetryCommands.h"
#include "utilities/numericUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

const uint16_t codes[] = {0x1001, 0x1002, 0x1003, 0x1004, 0x2001, 0x2002, 0x3001, 0x3002,
                          0x3003, 0x4001, 0x4002, 0x4003, 0x5001, 0x5002, 0x5010, 0x5011,
                          0x5021, 0x5022, 0x5031, 0x5032, 0x5041, 0x5042, 0x5051, 0x5052};

// The payload the reader consumed: the bytes a writer must reproduce.
std::vector<uint8_t> consumed(const lcp::packet& read) {
    const auto& bytes = read.getBytes();
    return std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 12 + long(read.getCursor()));
}

std::vector<uint8_t> payloadOf(const lcp::packet& written) {
    const auto& bytes = written.getBytes();
    return std::vector<uint8_t>(bytes.begin() + 12, bytes.end());
}

// Writers trust their arguments (block lengths); only what read as valid is
// written again.
template <class W> void sameAsWritten(const lcp::packet& read, W write) {
    if (read.isValid())
        check(consumed(read) == payloadOf(write()));
}

// Reads the packet with its command's reader and writes the result again.
void readAndWrite(const lcp::packet& p) {
    using namespace lcp;
    switch (p.getCommand()) {
    case cmdAuthBeginCode: {
        const cmdAuthBegin m(p);
        sameAsWritten(m, [&] { return cmdAuthBegin(m.getChallenge(), m.getResponseLength(), 5); });
        break;
    }
    case cmdAuthLevelAckCode: {
        const cmdAuthLevelAck m(p);
        sameAsWritten(m, [&] { return cmdAuthLevelAck(m.getAccessMask(), 5); });
        break;
    }
    case cmdConfiguredTelemetryCode: {
        const cmdConfiguredTelemetry m(p);
        sameAsWritten(m, [&] {
            return cmdConfiguredTelemetry(m.getWsendfr(), m.getWcomp(), m.getTsamplr(), m.getTcomp(), 5);
        });
        break;
    }
    case cmdDataTelemetryCode: {
        const cmdDataTelemetry m(p);
        const void* samples = m.getFormat() == 1 ? static_cast<const void*>(m.getSamples16().data())
                                                 : static_cast<const void*>(m.getSamples8().data());
        sameAsWritten(
            m, [&] { return cmdDataTelemetry(m.getFormat(), m.getSampleRate(), samples, m.getCount(), 5); });
        break;
    }
    case cmdDataWindowCode: {
        const cmdDataWindow m(p);
        sameAsWritten(m, [&] {
            return cmdDataWindow(m.getHeader(), m.getFirstBlock().data(), m.getSecondBlock().data(), 5);
        });
        break;
    }
    case cmdSpectrumDataCode: {
        const cmdSpectrumData m(p);
        sameAsWritten(m, [&] {
            return cmdSpectrumData(m.getStartFrequency(), m.getStopFrequency(), m.getMinLevel(),
                                   m.getMaxLevel(), m.getLevels().data(), m.getLevelCount(), 5);
        });
        break;
    }
    case cmdDebugMessageCode: {
        const cmdDebugMessage m(p);
        sameAsWritten(
            m, [&] { return cmdDebugMessage(m.getRecords().data(), uint16_t(m.getRecords().size()), 5); });
        break;
    }
    case cmdConfigGetDescriptionAckCode: {
        const cmdConfigGetDescriptionAck m(p);
        sameAsWritten(m, [&] {
            return cmdConfigGetDescriptionAck(m.getCfgType(), m.getParameterCount(), m.getListCount(), 5);
        });
        break;
    }
    case cmdConfigGetParamAckCode: {
        const cmdConfigGetParamAck m(p);
        sameAsWritten(m, [&] {
            return cmdConfigGetParamAck(m.getCfgType(), m.getParameterId(), m.getName(), m.getDescription(),
                                        m.getParentId(), uint8_t(m.getValueType()), m.getValueSize(),
                                        m.getListId(), m.getMinimum(), m.getMaximum(), m.getFlags(), 5);
        });
        break;
    }
    case cmdConfigGetValueAckCode: {
        const cmdConfigGetValueAck m(p);
        sameAsWritten(m, [&] {
            return cmdConfigGetValueAck(m.getCfgType(), m.getParameterId(), m.getValue().data(),
                                        uint16_t(m.getValue().size()), 5);
        });
        break;
    }
    case cmdConfigSetValueAckCode: {
        const cmdConfigSetValueAck m(p);
        sameAsWritten(m, [&] {
            return cmdConfigSetValueAck(m.getCfgType(), m.getParameterId(), m.getValue().data(),
                                        uint16_t(m.getValue().size()), m.getResult(), m.getText(), 5);
        });
        break;
    }
    case cmdConfigGetListAckCode: {
        const cmdConfigGetListAck m(p);
        sameAsWritten(m, [&] {
            return cmdConfigGetListAck(m.getCfgType(), m.getListId(), m.getItemIndex(), m.getItemValue(),
                                       m.getName(), m.getLabel(), 5);
        });
        break;
    }
    case cmdConfigSubscribeCode: {
        const cmdConfigSubscribe m(p);
        // Records the payload lacks read as 0: compare only whole messages.
        if (m.isValid() && m.getCursor() == 7 + 4 * m.getRecords().size())
            sameAsWritten(
                m, [&] { return cmdConfigSubscribe(m.getCfgType(), m.getRecords(), m.getFlags(), 5); });
        break;
    }
    case cmdConfigSubscribeAckCode: {
        const cmdConfigSubscribeAck m(p);
        sameAsWritten(m, [&] { return cmdConfigSubscribeAck(m.getResult(), m.getText(), 5); });
        break;
    }
    default:
        if (const auto* registration = findCommandRegistration(p.getCommand()))
            check(registration->factory(p) != nullptr);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 + lcp::packet::maxPayload)
        return 0;
    const uint16_t code = codes[data[0] % (sizeof codes / sizeof codes[0])];
    const size_t length = 12 + size - 1;
    std::vector<uint8_t> frame = {0xFF,
                                  0x55,
                                  0x55,
                                  0xFA,
                                  0,
                                  0,
                                  uint8_t(code),
                                  uint8_t(code >> 8),
                                  9,
                                  0,
                                  uint8_t(length),
                                  uint8_t(length >> 8)};
    frame.insert(frame.end(), data + 1, data + size);
    const uint16_t crc = kvUtils::crc16Modbus(frame.data() + 6, uint32_t(frame.size() - 6), 0xFFFF);
    frame[4] = uint8_t(crc);
    frame[5] = uint8_t(crc >> 8);

    lcp::fifoBasedIoAdapter adapter(1 << 16);
    adapter.pushInput(frame.data(), frame.size());
    lcp::packet received;
    check(received.doParse(adapter) == lcp::packet::parsed);
    readAndWrite(received);
    return 0;
}
