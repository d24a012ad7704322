#pragma once
// Layout of the binary options file and of the option record streams that
// other containers embed (the holder's saveToFile, loadFromFile, writeToStream
// and readFromStream implement it).
//
// All integers are little-endian. File header: magic (4), header length (4,
// 12; larger values are accepted and the records still start at offset 12),
// record count (4). Record: key length L (2, 1 to 512), key (L bytes, no
// terminator), value type (2), data length N (4), data (N bytes): integers
// with their width, boolean 1 byte, floating 4 or 8 bytes, text its bytes
// (N may be 0), binary never (N 0, not restored).
#include <cstddef>
#include <cstdint>

namespace kvOptions {

inline constexpr uint32_t optionsFileMagic = 0x33F3F433u;
inline constexpr uint32_t optionsFileHeaderLength = 12;
// Fixed part of a record around the key and the data: L, type and N.
inline constexpr size_t optionRecordOverhead = 8;

} // namespace kvOptions
