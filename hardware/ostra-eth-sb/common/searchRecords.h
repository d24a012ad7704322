#pragma once
// The board's answer to a network search: a header, then named and typed
// records. Parsing, record look-up and the records' text form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bsOstraEth {

inline constexpr uint16_t searchPort = 7719;
inline constexpr uint16_t tunerFinderPort = 7720;
inline constexpr uint32_t searchMagicDefaultPort = 0x03301F0A;
inline constexpr uint32_t searchMagicOtherPort = 0x03301F0B;
inline constexpr size_t searchRequestSize = 58;
inline constexpr const char* boardDevType = "ZM-OSB";

// Value types of a record.
enum searchValueType : uint8_t {
    svtInt8 = 1,
    svtUInt8 = 2,
    svtInt16 = 3,
    svtUInt16 = 4,
    svtInt32 = 5,
    svtUInt32 = 6,
    svtText = 8,
    svtUInt64 = 11,
};

struct searchRecord_t {
    uint8_t type = 0;
    uint8_t length = 0;
    uint8_t value[256] = {};
    std::string name;
};

// The 58-byte search request for the finder's local port.
std::vector<uint8_t> buildSearchRequest(uint16_t localPort);

// False for a malformed answer; records found before a fault stay in out.
bool parseSearchAnswer(const uint8_t* data, size_t size, std::vector<searchRecord_t>& out);
bool findSearchRecord(const std::vector<searchRecord_t>& records, const std::string& name, searchRecord_t& out);
std::string searchRecordText(const searchRecord_t& record);

} // namespace bsOstraEth
