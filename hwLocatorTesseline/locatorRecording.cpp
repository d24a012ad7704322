#include "hwLocatorTesseline/locatorRecording.h"

#include "hwLocatorTesseline/locatorLogGroup.h"
#include "hardware/simulating/hwLogFormat.h"
#include "hardware/simulating/streamWriter.h"
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"

#include <cstring>
#include <string>

namespace hardware {

namespace {

constexpr uint32_t windowBlockSize = 32;
constexpr size_t windowPadding = 16;
constexpr size_t limitSize = 8;

// Little-endian fields one after the other; a field that does not fit reads
// as zero (a text as empty) and marks the record short.
class payloadReader {
public:
    payloadReader(const void* data, size_t size) : at(static_cast<const uint8_t*>(data)), left(size) {}
    template <class T> T number() {
        T v{};
        if (left < sizeof(T)) {
            isShort = true;
            left = 0;
            return v;
        }
        std::memcpy(&v, at, sizeof(T));
        at += sizeof(T);
        left -= sizeof(T);
        return v;
    }
    std::vector<uint8_t> bytes(size_t n) {
        if (left < n) {
            isShort = true;
            left = 0;
            return {};
        }
        std::vector<uint8_t> out(at, at + n);
        at += n;
        left -= n;
        return out;
    }
    std::string text() {
        const auto b = bytes(number<uint16_t>());
        return std::string(b.begin(), b.end());
    }
    size_t remaining() const { return left; }
    const uint8_t* position() const { return at; }
    bool isShort = false;

private:
    const uint8_t* at;
    size_t left;
};

// Little-endian fields appended to a payload under construction.
class payloadBuilder {
public:
    template <class T> payloadBuilder& number(T v) { return append(&v, sizeof v); }
    payloadBuilder& text(const std::string& t) {
        number<uint16_t>(uint16_t(t.size()));
        return append(t.data(), t.size());
    }
    payloadBuilder& append(const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

} // namespace

// ---- Payloads -------------------------------------------------------------------

namespace locatorRecords {

std::vector<uint8_t> telemetry(int32_t sampleRate, const int8_t* samples, size_t count) {
    payloadBuilder p;
    p.number<int32_t>(sampleRate).number<int32_t>(int32_t(count)).append(samples, count);
    return std::move(p.bytes);
}

std::vector<uint8_t> window(const lcp::dataWindowHeader_t& header, const std::vector<uint8_t>& first,
                            const std::vector<uint8_t>& second) {
    payloadBuilder p;
    p.number<uint32_t>(windowBlockSize).number<uint32_t>(windowBlockSize);
    for (uint16_t field : {header.marker, header.start, header.stop, header.highlightBegin,
                           header.highlightEnd, header.points})
        p.number<uint16_t>(field);
    const uint8_t zeros[windowPadding] = {};
    p.append(zeros, sizeof zeros);
    p.number<uint32_t>(uint32_t(first.size())).append(first.data(), first.size());
    p.number<uint32_t>(uint32_t(second.size())).append(second.data(), second.size());
    return std::move(p.bytes);
}

std::vector<uint8_t> spectrum(double startFrequency, double stopFrequency, double minLevel, double maxLevel,
                              const uint8_t* levels, uint16_t count) {
    payloadBuilder p;
    p.number(startFrequency).number(stopFrequency).number(minLevel).number(maxLevel).number(count);
    p.append(levels, count);
    return std::move(p.bytes);
}

std::vector<uint8_t> parameterValue(lcp::cfgType_t tree, uint16_t id, const std::vector<uint8_t>& data) {
    payloadBuilder p;
    p.number<uint16_t>(uint16_t(tree)).number<uint16_t>(id).number<uint32_t>(uint32_t(data.size()));
    p.append(data.data(), data.size());
    return std::move(p.bytes);
}

std::vector<uint8_t> parameterDescription(lcp::cfgType_t tree, const lcp::parameterDescription& description) {
    payloadBuilder p;
    p.number<uint16_t>(uint16_t(tree))
        .number<uint16_t>(description.getId())
        .number<uint16_t>(uint16_t(description.getValueType()))
        .number<uint16_t>(description.getListId())
        .number<uint8_t>(description.getValueSize())
        .number<uint16_t>(description.getParentId())
        .text(description.getDescription())
        .text(description.getName())
        .append(description.getMin().data(), limitSize)
        .append(description.getMax().data(), limitSize);
    return std::move(p.bytes);
}

std::vector<uint8_t> listItem(lcp::cfgType_t tree, uint16_t listId, uint16_t index,
                              const lcp::listItem_t& item) {
    payloadBuilder p;
    p.number<uint16_t>(uint16_t(tree))
        .number<uint16_t>(listId)
        .number<uint16_t>(index)
        .text(item.getName())
        .number<uint16_t>(item.getValue())
        .text(item.getLabel());
    return std::move(p.bytes);
}

} // namespace locatorRecords

// ---- Replay ---------------------------------------------------------------------

bool replayLocatorRecord(uint32_t kind, const void* data, size_t size, locatorReplayTarget& target) {
    payloadReader in(data, size);
    switch (kind) {
    case simulator::locatorKindTelemetry: {
        const int32_t rate = in.number<int32_t>();
        const int32_t count = in.number<int32_t>();
        // The count comes from the file: a damaged log must not make it reach
        // past the payload, nor turn negative into a huge length.
        if (in.isShort || count < 0 || size_t(count) > in.remaining())
            return false;
        target.replayTelemetry(rate, reinterpret_cast<const int8_t*>(in.position()), uint32_t(count));
        return true;
    }
    case simulator::locatorKindWindow: {
        if (in.number<uint32_t>() != windowBlockSize)
            return false;
        in.number<uint32_t>();
        lcp::dataWindowHeader_t header;
        header.marker = in.number<uint16_t>();
        header.start = in.number<uint16_t>();
        header.stop = in.number<uint16_t>();
        header.highlightBegin = in.number<uint16_t>();
        header.highlightEnd = in.number<uint16_t>();
        header.points = in.number<uint16_t>();
        in.bytes(windowPadding);
        const uint32_t a = in.number<uint32_t>();
        if (in.isShort || a > in.remaining())
            return false;
        const auto first = in.bytes(a);
        const uint32_t b = in.number<uint32_t>();
        if (in.isShort || b > in.remaining())
            return false;
        const auto second = in.bytes(b);
        target.replayWindow(first, second, header);
        return true;
    }
    case simulator::locatorKindParameterValue: {
        const auto tree = in.number<uint16_t>();
        const auto id = in.number<uint16_t>();
        const auto length = in.number<uint32_t>();
        if (in.isShort || length > in.remaining())
            return false;
        target.replayParameterValue(lcp::cfgType_t(tree), id, in.bytes(length));
        return true;
    }
    case simulator::locatorKindParameterDescription: {
        const auto tree = in.number<uint16_t>();
        auto description = std::make_shared<lcp::parameterDescription>(in.number<uint16_t>());
        description->setValueType(in.number<uint16_t>());
        description->setListId(in.number<uint16_t>());
        description->setValueSize(in.number<uint8_t>());
        description->setParentId(in.number<uint16_t>());
        description->setDescription(in.text());
        description->setName(in.text());
        const auto minimum = in.bytes(limitSize);
        const auto maximum = in.bytes(limitSize);
        if (in.isShort)
            return false;
        description->setMin(minimum.data());
        description->setMax(maximum.data());
        target.replayParameterDescription(lcp::cfgType_t(tree), std::move(description));
        return true;
    }
    case simulator::locatorKindListItem: {
        const auto tree = in.number<uint16_t>();
        const auto list = in.number<uint16_t>();
        const auto index = in.number<uint16_t>();
        std::string name = in.text();
        const auto value = in.number<uint16_t>();
        std::string label = in.text();
        target.replayListItem(lcp::cfgType_t(tree), list, index,
                              lcp::listItem_t(value, std::move(name), std::move(label)));
        return true;
    }
    case simulator::locatorKindSpectrum: {
        const double start = in.number<double>();
        const double stop = in.number<double>();
        const double minLevel = in.number<double>();
        const double maxLevel = in.number<double>();
        const uint16_t count = in.number<uint16_t>();
        if (in.isShort || count > in.remaining())
            return false;
        target.replaySpectrum(start, stop, minLevel, maxLevel, in.position(), count);
        return true;
    }
    default:
        return false;
    }
}

// ---- Recording the parameters ---------------------------------------------------------

void locatorParameterRecorder::recordParameter(simulator::streamWriter& writer, lcp::connParameters* lists,
                                               const lcp::transValue& value,
                                               const lcp::parameterDescription& description,
                                               lcp::cfgType_t tree) {
    std::lock_guard<std::mutex> lock(mutex);
    const bool logging = writer.isEnabled();
    if (writer.fileChanged(logFileSerial) && logging) {
        describedParameters.clear();
        loggedLists.clear();
    }
    const auto write = [&](uint32_t kind, const std::vector<uint8_t>& payload) {
        writer.writeRecord(&component, kind, {{payload.data(), payload.size()}});
    };
    const uint32_t key = uint32_t(description.getId()) * 65536u + uint32_t(tree);
    if (!describedParameters[key]) {
        if (logging)
            write(simulator::locatorKindParameterDescription,
                  locatorRecords::parameterDescription(tree, description));
        KVLOG_LOCATOR(::kvLog::verbose, logObject)
            << "Locator write description: "
            << "  succ = " << (logging ? "YES" : "NO") << "  cfgt = " << tree
            << "  index = " << description.getId() << "  name = " << description.getName();
        describedParameters[key] = logging;
        if (description.getValueType() == lcp::valueType::listChoice) {
            const uint32_t listKey = uint32_t(description.getListId()) * 65536u + uint32_t(tree);
            std::vector<lcp::listItem_t> items;
            if (!loggedLists[listKey] && lists && lists->getListItems(tree, description.getListId(), items)) {
                loggedLists[listKey] = true;
                for (size_t i = 0; i < items.size() && logging; ++i)
                    write(simulator::locatorKindListItem,
                          locatorRecords::listItem(tree, description.getListId(), uint16_t(i), items[i]));
            }
        }
    }
    if (logging)
        write(simulator::locatorKindParameterValue,
              locatorRecords::parameterValue(tree, description.getId(), value.data()));
}

} // namespace hardware
