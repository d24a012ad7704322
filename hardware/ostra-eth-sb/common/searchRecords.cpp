#include "hardware/ostra-eth-sb/common/searchRecords.h"

#include "hardware/ostra-eth-sb/common/osvcProtocol.h"
#include "utilities/numberText.h"

#include <cstdio>
#include <cstring>

namespace bsOstraEth {

namespace {

// Little-endian value of a numeric record; 0 when its length is not the width.
uint64_t numericValue(const searchRecord_t& r, size_t width) {
    if (r.length != width)
        return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v |= uint64_t(r.value[i]) << (8 * i);
    return v;
}

void sizeRemain(const char* code) {
    std::printf("size remain %s \r\n", code);
    std::fflush(stdout);
}

} // namespace

std::vector<uint8_t> buildSearchRequest(uint16_t localPort) {
    std::vector<uint8_t> request(searchRequestSize, 0);
    const bool defaultPort = localPort == tunerFinderPort;
    osvcProtocol::putLe(request.data(), defaultPort ? searchMagicDefaultPort : searchMagicOtherPort, 4);
    osvcProtocol::putLe(request.data() + 4, searchRequestSize, 4);
    if (!defaultPort)
        osvcProtocol::putLe(request.data() + 40, localPort, 4);
    return request;
}

bool parseSearchAnswer(const uint8_t* data, size_t size, std::vector<searchRecord_t>& out) {
    out.clear();
    if (size < searchRequestSize)
        return false;
    const uint32_t magic = osvcProtocol::getLe32(data);
    if (magic != searchMagicDefaultPort && magic != searchMagicOtherPort)
        return false;
    const uint32_t h = osvcProtocol::getLe32(data + 4);
    if (h < searchRequestSize || h > size)
        return false;
    if (h == searchRequestSize || size <= searchRequestSize + 1 || h == size || data[58] == 0 || data[h] == 0)
        return true;
    const unsigned count = data[h];
    size_t at = h + 1;
    size_t left = size - h - 1;
    while (true) {
        if (left <= 1) {
            sizeRemain("0x04");
            return false;
        }
        const size_t n = data[at++];
        --left;
        if (n + 2 > left) {
            sizeRemain("0x02");
            return false;
        }
        searchRecord_t r;
        r.name.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
        r.type = data[at++];
        r.length = data[at++];
        left -= n + 2;
        if (r.length > left) {
            sizeRemain("0x01");
            return false;
        }
        std::memcpy(r.value, data + at, r.length);
        r.value[r.length] = 0;
        at += r.length;
        left -= r.length;
        out.push_back(std::move(r));
        if (out.size() == count)
            return true;
    }
}

bool findSearchRecord(const std::vector<searchRecord_t>& records, const std::string& name, searchRecord_t& out) {
    for (const searchRecord_t& r : records)
        if (r.name == name) {
            out = r;
            return true;
        }
    return false;
}

std::string searchRecordText(const searchRecord_t& r) {
    switch (r.type) {
    case svtInt8:
        return kvUtils::integerText(int(int8_t(numericValue(r, 1))));
    case svtUInt8:
        return kvUtils::integerText(int(numericValue(r, 1)));
    case svtInt16:
        return kvUtils::integerText(int16_t(numericValue(r, 2)));
    case svtUInt16:
        return kvUtils::integerText(int(numericValue(r, 2)));
    case svtInt32:
        return kvUtils::integerText(int32_t(numericValue(r, 4)));
    case svtUInt32:
        return kvUtils::integerText(int64_t(numericValue(r, 4)));
    case svtText:
        return std::string(reinterpret_cast<const char*>(r.value));
    case svtUInt64:
        return kvUtils::integerText(numericValue(r, 8));
    default:
        return "unknown type";
    }
}

} // namespace bsOstraEth
