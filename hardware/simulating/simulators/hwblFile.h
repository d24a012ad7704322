#pragma once
// A hardware log opened for replay: where each record stands and when it is
// due, the components its component records name, and the records read back
// from the file when they are played. Used by one thread at a time.
//
// Only the offset and the time of a record are kept (12 bytes a record), so
// a long log loads at the pace of a short one; its header is read again when
// the record is played.
#include "hardware/simulating/hwLogFormat.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "utilities/blockFileReader.h"

#include <functional>
#include <string>
#include <vector>

namespace simulator {

class hwblFile {
public:
    explicit hwblFile(std::string path);

    // Walks the record headers; simulatorErrorNone, or why the file is
    // refused (open, short, chain). stop and progress are called every
    // thousand records or so.
    uint32_t load(const std::function<bool()>& stop, const std::function<void(float)>& progress);
    size_t count() const { return offsets_.size(); }
    // ms after the first record's time, never earlier than the record's
    // before (the writer stamps its run id record when it opens the file,
    // after what waited for it).
    uint32_t time(size_t index) const { return times_[index]; }
    // The first record (in file order) whose time is at or after ms; count()
    // when there is none.
    size_t firstAtOrAfter(uint64_t ms) const;
    // Record index's header, its time the replay time; an error (read) when
    // the file no longer holds it.
    uint32_t header(size_t index, hwLogRecordHeader& out);
    // The entries of the component records in order (one that does not parse
    // is left out); an error when a body cannot be had.
    uint32_t components(std::vector<simulatorBase::componentEntry_t>& out);
    // A record's body, inflated when it was compressed; null with the error
    // (read, inflate) when it cannot be had. Valid until the next call.
    const uint8_t* body(const hwLogRecordHeader& header, uint32_t& size, uint32_t& error);
    // Where in the file the last error that has a place was found: the
    // record at which the chain broke, or whose header or body failed.
    uint64_t errorByte() const { return errorByte_; }
    const std::string& path() const { return path_; }

private:
    const std::string path_;
    kvUtils::blockFileReader reader_{524288, 2};
    uint64_t fileSize_ = 0;
    uint64_t errorByte_ = noErrorByte;
    std::vector<uint64_t> offsets_;
    std::vector<uint32_t> times_;
    std::vector<size_t> componentRecords_;
    std::vector<uint8_t> readBuffer_;
    std::vector<uint8_t> inflateBuffer_;
};

} // namespace simulator
