#pragma once
// Self-describing stream form of a described table: the two flight indexes,
// the stored columns with their codes, then the records. A reader maps stored
// columns to its own by code, so values survive changes of the record layout.
// All integers little-endian. The record count is not part of the form: the
// enclosing block stores it in front.
#include "utilities/describedVector.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

namespace meteoSession::tableStream {

// (mark, value) pairs reported while writing, see writeTable.
using progressCallback_t = std::function<void(int32_t mark, int32_t value)>;

constexpr uint32_t headerBytes = 12;      // start, final, record size
constexpr uint32_t columnFixedBytes = 19; // entry without its code
constexpr uint32_t maxColumnCodeBytes = 512;
// Far above any record this program lays out: a larger stored record size is
// damage, even when no record follows.
constexpr uint32_t maxRecordBytes = 1u << 16;

struct tableImage_t {
    int32_t startIndex = -1;
    int32_t finalIndex = -1;
    const void* records = nullptr; // count records of recordSize bytes back to back
    size_t count = 0;
    size_t recordSize = 0;
    const kvBaseTypes::fieldDescriptorList* columns = nullptr;
};

// Writes the stream form. pack lays the described columns out one after
// another (value, then a presence byte when flagged). bytes and written report
// what went out. False when the stream failed or a record could not be
// packed. The progress callback, when given, receives 256 at the start, 257
// after preparing the packing, 258 after the header, 259 before the columns,
// 260..264 (column j) at the steps of each column entry, 265 (record i)
// before each record and 266 at the end.
bool writeTable(std::ostream& out, const tableImage_t& table, bool pack, uint32_t& bytes, uint32_t& written,
                const progressCallback_t& progress = {});

// Reads a stream form of recordCount records within byteBudget bytes. For
// each record appendCleared appends a cleared record and returns its bytes;
// stored columns are copied into it by code when width and type agree, a
// presence byte other than 0 as set. start and final receive the stored
// indexes. Every size is checked against the budget before anything is
// allocated. False on any inconsistency or stream failure: the caller then
// discards what was appended. Before the first record, reserve (when given)
// receives recordCount, so that the table grows once instead of copying its
// records at every doubling; not when our records would take more than
// maxReserveGrowth times the bytes the stream claims to hold (a crafted
// stream of tiny records must not claim a huge allocation). Each record
// filled goes to accept (when given) with its position before the next is
// read; false there ends the read as failed.
inline constexpr uint64_t maxReserveGrowth = 16;
bool readTable(std::istream& in, uint32_t byteBudget, uint32_t recordCount,
               const kvBaseTypes::fieldDescriptorList& ownColumns, size_t ownRecordSize, int32_t& start,
               int32_t& final, const std::function<void*()>& appendCleared,
               const std::function<void(size_t)>& reserve = {},
               const std::function<bool(size_t, const void*)>& accept = {});

// Little-endian helpers shared by the table's recovery blocks.
void putInt32(std::vector<char>& out, int32_t value);
void putUint32(std::vector<char>& out, uint32_t value);
bool readUint32(std::istream& in, uint32_t& value);
bool readInt32(std::istream& in, int32_t& value);

} // namespace meteoSession::tableStream
