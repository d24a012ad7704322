// The holder's persistence: the binary options file and the record streams.
#include "options/optionsFile.h"

#include "logControl/processLogger.h"
#include "options/kvOptionsHolder.h"
#include "platform/fileSystem.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <mutex>
#include <ostream>
#include <sstream>
#include <vector>

namespace kvOptions {

// The file is part of the holder's unit and logs in the holder's group.
namespace detail {
logGroup_t& holderLogGroup();
}
#define KVLOG_FILE(sev) KVLOG_AT(::kvOptions::detail::holderLogGroup(), sev, static_cast<const void*>(this))

namespace {

// Little-endian helpers; the file is little-endian whatever the host.
template <class T> void putLE(std::string& out, T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(b, b + sizeof(T));
    out.append(reinterpret_cast<const char*>(b), sizeof(T));
}

void appendNative(std::string& out, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = n; i > 0; --i)
            out.push_back(c[i - 1]);
    } else {
        out.append(c, n);
    }
}

template <class T> bool readLE(std::istream& in, T& v) {
    unsigned char b[sizeof(T)];
    if (!in.read(reinterpret_cast<char*>(b), sizeof(T)))
        return false;
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(b, b + sizeof(T));
    std::memcpy(&v, b, sizeof(T));
    return true;
}

bool writableKey(const std::string& key) {
    return !key.empty() && key.size() <= maxOptionKeyLength;
}

// One record (L, key, type, N, data) appended to out.
void encodeRecord(std::string& out, const std::string& key, const zmOptionValue& value) {
    putLE<uint16_t>(out, static_cast<uint16_t>(key.size()));
    out.append(key);
    value.readLocked([&](int32_t type, const void* storage, int32_t width) {
        putLE<uint16_t>(out, static_cast<uint16_t>(type));
        if (!storage || width <= 0) {
            putLE<uint32_t>(out, 0);
            return;
        }
        switch (type) {
        case ovtInteger:
        case ovtBoolean:
        case ovtFloating:
            // The storage as it is: N is the value's width.
            putLE<uint32_t>(out, static_cast<uint32_t>(width));
            appendNative(out, storage, static_cast<size_t>(width));
            break;
        case ovtText: {
            const std::string& text = *static_cast<const std::string*>(storage);
            const size_t n = std::min<size_t>(text.size(), std::numeric_limits<uint32_t>::max());
            putLE<uint32_t>(out, static_cast<uint32_t>(n));
            out.append(text.data(), n);
            break;
        }
        default:
            // Binary values and unknown types are never persisted.
            putLE<uint32_t>(out, 0);
            break;
        }
    });
}

bool acceptedPair(uint16_t type, uint32_t n) {
    switch (type) {
    case ovtInteger:
        return n == 1 || n == 2 || n == 4 || n == 8;
    case ovtBoolean:
        return n == 1;
    case ovtFloating:
        return n == 4 || n == 8;
    case ovtText:
        return true;
    default:
        return false;
    }
}

// Reads (or skips) the N data bytes of a record and makes its value; null
// when the pair is not one that is stored. False on a short read.
bool readData(std::istream& in, uint16_t type, uint32_t n, std::shared_ptr<zmOptionValue>& value) {
    value.reset();
    if (!acceptedPair(type, n)) {
        in.ignore(static_cast<std::streamsize>(n));
        return static_cast<uint32_t>(in.gcount()) == n && !in.fail();
    }
    if (type == ovtText) {
        // Grown as the bytes arrive, so a forged length cannot make us
        // allocate more than the file holds.
        std::string text;
        uint32_t left = n;
        while (left > 0) {
            const uint32_t chunk = std::min<uint32_t>(left, 1u << 16);
            const size_t old = text.size();
            text.resize(old + chunk);
            if (!in.read(text.data() + old, chunk))
                return false;
            left -= chunk;
        }
        value = std::make_shared<zmOptionValue>(static_cast<int32_t>(ovtText), text);
        return true;
    }
    unsigned char b[8];
    if (!in.read(reinterpret_cast<char*>(b), n))
        return false;
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(b, b + n);
    value = std::make_shared<zmOptionValue>(static_cast<int32_t>(type), b, static_cast<int32_t>(n));
    return true;
}

// A zero-length text record is the empty text (a cleared option must stay
// cleared after a restart); other zero-length records carry nothing.
std::shared_ptr<zmOptionValue> emptyRecordValue(uint16_t type) {
    if (type == ovtText)
        return std::make_shared<zmOptionValue>(static_cast<int32_t>(ovtText), std::string());
    return nullptr;
}

} // namespace

size_t kvOptionsHolder::writableCountLocked() const {
    size_t n = 0;
    for (const auto& e : entries_)
        if (writableKey(e.first))
            ++n;
    return n;
}

bool kvOptionsHolder::writeRecordsLocked(std::ostream& out, uint64_t* bytes, uint32_t* records) {
    // In key order, so the same entries always give the same bytes (a data
    // file saved again after a load is the file it was).
    std::vector<const std::pair<const std::string, std::shared_ptr<zmOptionValue>>*> sorted;
    sorted.reserve(entries_.size());
    for (const auto& entry : entries_)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string record;
    for (const auto* entry : sorted) {
        const auto& [key, value] = *entry;
        // Keys the reader would refuse are never written (they cannot be set
        // any more, but a file must stay readable whatever the holder holds).
        if (!writableKey(key))
            continue;
        record.clear();
        encodeRecord(record, key, *value);
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
        if (bytes)
            *bytes += record.size();
        if (records)
            ++*records;
        if (!out)
            return false;
    }
    return true;
}

bool kvOptionsHolder::saveToFile(const std::string& path) {
    // Built in memory first: the file is made readable by its owner only
    // (options hold secrets such as the proxy password) before anything goes in.
    std::ostringstream out(std::ios::binary);
    bool ok;
    {
        std::shared_lock lock(lock_);
        const size_t count = writableCountLocked();
        std::string header;
        putLE<uint32_t>(header, optionsFileMagic);
        putLE<uint32_t>(header, optionsFileHeaderLength);
        putLE<uint32_t>(header, static_cast<uint32_t>(count));
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        ok = out.good() && writeRecordsLocked(out, nullptr, nullptr);
    }
    if (!ok) {
        KVLOG_FILE(::kvLog::error) << "Options file write failed: " << path;
        return false;
    }
    const std::string bytes = std::move(out).str();
    if (!platform::writePrivateFile(path, bytes.data(), bytes.size())) {
        KVLOG_FILE(::kvLog::error) << "Options file cannot be written: " << path << ": "
                                   << std::strerror(errno);
        return false;
    }
    return true;
}

bool kvOptionsHolder::writeToStream(std::ostream& out, uint64_t& bytes, uint32_t& records) {
    bytes = 0;
    records = 0;
    std::shared_lock lock(lock_);
    return writeRecordsLocked(out, &bytes, &records) && out.good();
}

bool kvOptionsHolder::loadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        KVLOG_FILE(::kvLog::warning) << "Options file cannot be opened: " << path;
        return false;
    }
    const bool ok = loadFromStream(in);
    if (!ok)
        KVLOG_FILE(::kvLog::warning) << "Options file not read completely: " << path;
    return ok;
}

bool kvOptionsHolder::loadFromStream(std::istream& in) {
    std::unique_lock lock(lock_);
    uint32_t magic = 0, headerLength = 0, count = 0;
    if (!readLE(in, magic) || !readLE(in, headerLength) || !readLE(in, count))
        return false;
    if (magic != optionsFileMagic || headerLength < optionsFileHeaderLength)
        return false;
    // A longer header is accepted; the records still start right here.
    std::string key;
    for (uint32_t r = 0; r < count; ++r) {
        uint16_t keyLength = 0;
        if (!readLE(in, keyLength))
            return false;
        key.resize(keyLength);
        if (keyLength > 0 && !in.read(key.data(), keyLength))
            return false;
        if (keyLength == 0 || keyLength > maxOptionKeyLength)
            return false;
        uint16_t type = 0;
        uint32_t n = 0;
        if (!readLE(in, type) || !readLE(in, n))
            return false;
        std::shared_ptr<zmOptionValue> value;
        if (n == 0)
            value = emptyRecordValue(type);
        else if (!readData(in, type, n, value))
            return false;
        if (value)
            entries_[key] = std::move(value);
        if (!in)
            return false;
    }
    return in.good();
}

bool kvOptionsHolder::readFromStream(std::istream& in, uint64_t budget, uint32_t count) {
    // Callers use it on a holder nobody else touches yet; the lock costs
    // nothing then and keeps a mistaken concurrent reader safe.
    std::unique_lock lock(lock_);
    std::string key;
    for (uint32_t r = 0; r < count; ++r) {
        if (budget < 2)
            return false;
        uint16_t keyLength = 0;
        const bool lengthRead = readLE(in, keyLength);
        budget -= 2;
        if (!lengthRead)
            break;
        if (keyLength > budget)
            return false;
        key.resize(keyLength);
        if (keyLength > 0 && !in.read(key.data(), keyLength))
            break;
        budget -= keyLength;
        if (keyLength == 0 || keyLength > maxOptionKeyLength)
            break;
        if (budget <= 5)
            return false;
        uint16_t type = 0;
        uint32_t n = 0;
        const bool headRead = readLE(in, type) && readLE(in, n);
        budget -= 6;
        if (!headRead)
            break;
        std::shared_ptr<zmOptionValue> value;
        if (n == 0) {
            value = emptyRecordValue(type);
        } else {
            if (n > budget)
                return false;
            const bool dataRead = readData(in, type, n, value);
            budget -= n;
            if (!dataRead)
                break;
        }
        if (value)
            entries_[key] = std::move(value);
        if (!in)
            break;
    }
    changeCounter_.fetch_add(1);
    return in.good();
}

} // namespace kvOptions
