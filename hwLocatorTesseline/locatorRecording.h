#pragma once
// The locator's part of the hardware log: the payloads of its record kinds
// (locatorKind... in hwLogFormat.h), the recorder of the parameters the
// locator sends, and the replay that reads the records back and hands what
// they hold to a replay target. Payloads are packed little-endian fields; a
// text is its 16-bit length followed by its bytes.
#include "locatorControlProtocol/lcp/conns/clientTools/dataWindowHeader.h"
#include "locatorControlProtocol/lcp/conns/clientTools/parameterModel.h"
#include "locatorControlProtocol/lcp/proto/cfgType.h"
#include "locatorControlProtocol/lcp/proto/transValue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace lcp {
class connParameters;
}
namespace simulator {
class componentInterface;
class streamWriter;
} // namespace simulator

namespace hardware {

namespace locatorRecords {

// Sample rate, count, then the 8-bit samples.
std::vector<uint8_t> telemetry(int32_t sampleRate, const int8_t* samples, size_t count);
// A 32-byte header block behind its own length (the length, the six header
// fields, zeros), then each block behind its length.
std::vector<uint8_t> window(const lcp::dataWindowHeader_t& header, const std::vector<uint8_t>& first,
                            const std::vector<uint8_t>& second);
// The four doubles, the count, the level bytes.
std::vector<uint8_t> spectrum(double startFrequency, double stopFrequency, double minLevel, double maxLevel,
                              const uint8_t* levels, uint16_t count);
// Tree, id, data length, data.
std::vector<uint8_t> parameterValue(lcp::cfgType_t tree, uint16_t id, const std::vector<uint8_t>& data);
// Tree, id, value type, list id, value size, parent id, caption, name, the
// 8-byte minimum and maximum.
std::vector<uint8_t> parameterDescription(lcp::cfgType_t tree, const lcp::parameterDescription& description);
// Tree, list id, item index, name, value, label.
std::vector<uint8_t> listItem(lcp::cfgType_t tree, uint16_t listId, uint16_t index,
                              const lcp::listItem_t& item);

} // namespace locatorRecords

// What the replay of the locator's records gives back, on the simulator's thread.
class locatorReplayTarget {
public:
    virtual ~locatorReplayTarget() = default;
    virtual void replayTelemetry(int32_t sampleRate, const int8_t* samples, uint32_t count) = 0;
    virtual void replayWindow(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
                              const lcp::dataWindowHeader_t& header) = 0;
    virtual void replayParameterValue(lcp::cfgType_t tree, uint16_t id, const std::vector<uint8_t>& data) = 0;
    virtual void replayParameterDescription(lcp::cfgType_t tree,
                                            std::shared_ptr<lcp::parameterDescription> description) = 0;
    virtual void replayListItem(lcp::cfgType_t tree, uint16_t listId, uint16_t index,
                                lcp::listItem_t item) = 0;
    virtual void replaySpectrum(double startFrequency, double stopFrequency, double minLevel, double maxLevel,
                                const uint8_t* levels, uint16_t count) = 0;
};

// Hands one record of the locator's kinds to the target. Lengths come from
// the file: a record whose lengths reach past its end, or that is cut short,
// is dropped (a list item is taken as it reads); another kind is ignored.
// True when the target got the record.
bool replayLocatorRecord(uint32_t kind, const void* data, size_t size, locatorReplayTarget& target);

// The parameters trap's recording: each description and each value list
// once per log file, and every value. Fully locked: one mutex covers a whole
// call, the bookkeeping and the log file serial alike, so callers on several
// threads write each description and list once per file. The trap runs
// inside the parameter set's lock and the lists are read under this one:
// the parameter set's lock, then this, then the writer's.
class locatorParameterRecorder {
public:
    // The records belong to the component; the log lines name the object.
    locatorParameterRecorder(const simulator::componentInterface& component, const void* logObject)
        : component(component), logObject(logObject) {}

    // lists: where the value lists are read (may be null: none are written).
    void recordParameter(simulator::streamWriter& writer, lcp::connParameters* lists,
                         const lcp::transValue& value, const lcp::parameterDescription& description,
                         lcp::cfgType_t tree);

private:
    const simulator::componentInterface& component;
    const void* const logObject;
    std::mutex mutex;       // guards the three below
    int logFileSerial = -1; // the hardware log file seen last
    std::unordered_map<uint32_t, bool> describedParameters;
    std::unordered_map<uint32_t, bool> loggedLists;
};

} // namespace hardware
