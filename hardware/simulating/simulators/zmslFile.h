#pragma once
// A session log opened for replay: the index of its records, their inflated
// bodies, and what each record becomes for the tuner channel. Used by one
// thread at a time.
#include "hardware/simulating/hwLogFormat.h"
#include "utilities/blockFileReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace simulator {

class zmslFile {
public:
    struct entry_t {
        zmslRecordHeader header;
        uint64_t offset = 0;
    };

    explicit zmslFile(std::string path);

    // Indexes the records; simulatorErrorNone, or why the file is refused
    // (open, short, chain, abandoned when stop answered true).
    uint32_t load(const std::function<bool()>& stop, const std::function<void(float)>& progress);
    const std::vector<entry_t>& index() const { return index_; }
    // Where a refused chain broke off.
    uint64_t chainEnd() const { return chainEnd_; }
    // The first channel status, else the first record.
    size_t startIndex() const;
    // The first record (in file order) whose time is at or after ms; the
    // count of records when there is none.
    size_t firstAtOrAfter(uint32_t ms) const;
    // A record's inflated body; null when it cannot be read or inflated, or
    // is too long to replay. Valid until the next call.
    const uint8_t* body(const entry_t& entry, uint32_t& size);

private:
    const std::string path_;
    kvUtils::blockFileReader reader_{524288, 2};
    std::vector<entry_t> index_;
    uint64_t chainEnd_ = 0;
    // The latest time up to each record, for a binary search.
    std::vector<uint32_t> latest_;
    std::vector<uint8_t> readBuffer_;
    std::vector<uint8_t> inflateBuffer_;
};

// What one session record becomes for the tuner channel: the message kind
// and bytes; false when it gives nothing. A channel status replaces the
// channel frequency, against which a spectrum's offset is taken.
bool zmslChannelMessage(uint8_t recordKind, const uint8_t* body, uint32_t size, double& channelFrequency,
                        uint32_t& kind, std::vector<uint8_t>& bytes);

} // namespace simulator
