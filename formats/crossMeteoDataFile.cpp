#include "formats/crossMeteoDataFile.h"

#include "logControl/processLogger.h"
#include "formats/fmtIOContext.h"
#include "formats/formatConfigurations.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/buildInfo.h"
#include "utilities/numberText.h"
#include "utilities/numericUtils.h"
#include "utilities/telemetryRecordCheck.h"

#include <array>
#include <cstring>
#include <exception>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

KV_LOG_GROUP("fmtZoro", "Meteo sounding data file", 4);

namespace formats {

namespace {

using meteoSession::tableLock;
using meteoSession::telemetryDataClass;

constexpr char fileTitle[] = "Meteo Sounding Data File";
constexpr uint8_t fileVersionByte = 2;
constexpr uint16_t crcStart = 0xFFFF;
constexpr size_t crcFrom = 6; // the CRC covers a header from its length field on

void putU16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void putU32(uint8_t* at, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        at[b] = static_cast<uint8_t>(v >> (8 * b));
}

void putU64(uint8_t* at, uint64_t v) {
    for (int b = 0; b < 8; ++b)
        at[b] = static_cast<uint8_t>(v >> (8 * b));
}

uint16_t getU16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

uint32_t getU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

uint16_t headerCrc(const uint8_t* header, size_t length) {
    return kvUtils::crc16Modbus(header + crcFrom, static_cast<uint32_t>(length - crcFrom), crcStart);
}

bool hasMagic(const uint8_t* at) {
    return std::memcmp(at, crossMeteoDataFile::magic, sizeof crossMeteoDataFile::magic) == 0;
}

bool writeBytes(std::ostream& out, const uint8_t* bytes, size_t count) {
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    return out.good();
}

bool readBytes(std::istream& in, uint8_t* bytes, size_t count) {
    in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
    return static_cast<size_t>(in.gcount()) == count;
}

// Writes one chunk: its header with a zero length first, the body, then the
// finished header over the first one. The length is what the body took.
class chunkWriter {
public:
    explicit chunkWriter(std::iostream& out) : out_(out) {}

    bool begin(const std::string& name, uint16_t type) {
        start_ = out_.tellp();
        if (start_ < 0)
            return false;
        header_.fill(0);
        std::memcpy(header_.data(), crossMeteoDataFile::magic, sizeof crossMeteoDataFile::magic);
        putU16(&header_[6], crossMeteoDataFile::chunkHeaderLength);
        putU32(&header_[8], crossMeteoDataFile::chunkHeaderLength);
        std::memcpy(&header_[16], name.data(), std::min(name.size(), crossMeteoDataFile::chunkNameLength));
        putU16(&header_[28], type);
        return writeBytes(out_, header_.data(), header_.size());
    }

    bool end(uint32_t items) {
        const std::streamoff end = out_.tellp();
        if (end < start_ || end - start_ > std::numeric_limits<uint32_t>::max())
            return false;
        putU32(&header_[8], static_cast<uint32_t>(end - start_));
        putU32(&header_[12], items);
        putU16(&header_[4], headerCrc(header_.data(), header_.size()));
        out_.seekp(start_);
        if (!writeBytes(out_, header_.data(), header_.size()))
            return false;
        out_.seekp(end);
        ++count_;
        return out_.good();
    }

    uint16_t count() const { return count_; }

private:
    std::iostream& out_;
    std::streamoff start_ = 0;
    std::array<uint8_t, crossMeteoDataFile::chunkHeaderLength> header_{};
    uint16_t count_ = 0;
};

struct chunkEntry_t {
    std::streamoff position = 0;
    uint16_t headerLength = 0;
    uint32_t length = 0;
    uint32_t items = 0;
    uint16_t type = 0;
    std::string name;
};

// The header and the chunk directory; false at the first fault.
bool readDirectory(std::iostream& in, std::vector<chunkEntry_t>& chunks) {
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size < crossMeteoDataFile::fileHeaderLength)
        return false;
    std::vector<uint8_t> header(crossMeteoDataFile::fileHeaderLength);
    if (!readBytes(in, header.data(), header.size()) || !hasMagic(header.data()))
        return false;
    const uint16_t length = getU16(&header[6]);
    if (length <= 46 || length > size)
        return false;
    if (length > header.size()) {
        const size_t had = header.size();
        header.resize(length);
        if (!readBytes(in, header.data() + had, length - had))
            return false;
    }
    if (headerCrc(header.data(), length) != getU16(&header[4]))
        return false;

    const uint16_t count = getU16(&header[41]);
    std::streamoff position = length;
    std::vector<uint8_t> chunk;
    for (uint16_t i = 0; i < count; ++i) {
        chunk.assign(crossMeteoDataFile::chunkHeaderLength, 0);
        in.seekg(position);
        if (position + crossMeteoDataFile::chunkHeaderLength > size || !readBytes(in, chunk.data(), chunk.size()) ||
            !hasMagic(chunk.data()))
            return false;
        chunkEntry_t entry;
        entry.position = position;
        entry.headerLength = getU16(&chunk[6]);
        entry.length = getU32(&chunk[8]);
        // Shorter than the fields read from it: damaged.
        if (entry.headerLength < crossMeteoDataFile::chunkHeaderLength || entry.length < entry.headerLength)
            return false;
        if (entry.headerLength > chunk.size()) {
            const size_t had = chunk.size();
            chunk.resize(entry.headerLength);
            if (!readBytes(in, chunk.data() + had, entry.headerLength - had))
                return false;
        }
        if (headerCrc(chunk.data(), entry.headerLength) != getU16(&chunk[4]) || position + entry.length > size)
            return false;
        entry.items = getU32(&chunk[12]);
        entry.type = getU16(&chunk[28]);
        const char* name = reinterpret_cast<const char*>(&chunk[16]);
        entry.name.assign(name, strnlen(name, crossMeteoDataFile::chunkNameLength));
        position += entry.length;
        chunks.push_back(std::move(entry));
    }
    return true;
}

// The file has no check value over its bodies: random bytes in a body read
// as values. A row that holds one that cannot be makes the file damaged,
// named in the context's error. Each row is checked as it is read, while it
// is still in the caches: a second pass over a long flight's rows would
// fetch them all from memory again.
template <typename Row>
meteoSession::telemetryDataClass::rowCheck_t<Row> rowPossible(const char* what, uint32_t count,
                                                              fmtIOContext_t& context) {
    return [what, count, &context](size_t i, const Row& row) {
        const std::string found = kvBaseTypes::impossibleValue(row);
        if (found.empty())
            return true;
        const std::string text = std::string(what) + " " + kvUtils::integerText(i + 1) + " of " +
                                 kvUtils::integerText(count) + " is damaged: " + found;
        KVLOG_W << "Sounding data file refused: " << text;
        context.setError(text);
        return false;
    };
}

} // namespace

const fmtBasicInfo_t& crossMeteoDataFile::staticBasicInfo() {
    static const fmtBasicInfo_t info = [] {
        fmtBasicInfo_t i;
        i.id = "zoro";
        i.name = "Meteo Sounding Data File";
        i.className = className;
        i.extension = "zoro";
        i.description = "Meteo Sounding Data File";
        i.canSave = true;
        i.canLoad = true;
        i.textFormat = 0;
        i.factory = factory;
        return i;
    }();
    return info;
}

std::unique_ptr<formatBase> crossMeteoDataFile::factory() {
    return std::make_unique<crossMeteoDataFile>();
}

std::shared_ptr<kvOptions::kvOptDescriptors>
crossMeteoDataFile::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    if (!options)
        return {};
    auto set = std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(options));
    set->setOwner(kvOptions::ownerInterface, options->name());
    formatConfigurations::setNameDefault(set->newDescriptor()
                                             ->setPage("Saving")
                                             .setGroup("3|Meteosounding data file")
                                             .setOwnerClass(className)
                                             .setKey("name")
                                             .setValueType(kvOptions::dvtString)
                                             .setOrder(0)
                                             .setCaption("Configuration name"),
                                         *set);
    set->newDescriptor()
        ->setPage("Saving")
        .setGroup("3|Meteosounding data file")
        .setOwnerClass(className)
        .setKey("shrinkDataFile")
        .setValueType(kvOptions::dvtBool)
        .setDefaultBool(false)
        .setOrder(2)
        .setCaption("Minimize size on saving (but slower)");
    return set;
}

bool crossMeteoDataFile::saveToStreamDefault(std::iostream& out, fmtIOContext_t& context) {
    if (!context.requireConfigured())
        return false;
    const std::shared_ptr<telemetryDataClass> table = context.getTelemetryData();
    if (!table) {
        context.setError("No telemetry data to save", className);
        return false;
    }
    const auto options = context.getConfigOptions();
    const bool shrink = options && options->getBool("shrinkDataFile", false);

    std::array<uint8_t, fileHeaderLength> header{};
    std::memcpy(header.data(), magic, sizeof magic);
    putU16(&header[6], fileHeaderLength);
    header[8] = fileVersionByte;
    std::memcpy(&header[9], fileTitle, sizeof fileTitle - 1);
    out.seekp(0);
    if (!writeBytes(out, header.data(), header.size()))
        return false;

    chunkWriter chunk(out);
    const tableLock lock = table->lockRead();
    if (!chunk.begin("DataOptions", chunkOptions))
        return false;
    // The flight summary goes into the attributes before they are written.
    meteoSession::sessionAttributes(*table).calcFlyStatistics(&lock, false);
    uint32_t items = 0;
    if (const auto attributes = table->options()) {
        uint64_t bytes = 0;
        if (!attributes->writeToStream(out, bytes, items))
            return false;
    }
    if (!chunk.end(items))
        return false;

    uint32_t bytes = 0;
    if (!chunk.begin("DataRecords", chunkRecords) || !table->saveRecords(out, bytes, items, shrink) ||
        !chunk.end(items))
        return false;

    for (const auto& container : table->extendedData()) {
        if (!container->isStorable() || container->size() == 0)
            continue;
        int32_t extendedBytes = 0;
        int32_t count = 0;
        if (!chunk.begin(container->name(), chunkExtended) || !container->save(out, extendedBytes, count) ||
            !chunk.end(static_cast<uint32_t>(count)))
            return false;
    }

    if (!chunk.begin("LocalWeather", chunkLocalWeather) || !table->saveLocalWeather(out, bytes, items, shrink) ||
        !chunk.end(items))
        return false;
    if (!chunk.begin("dataLocks", chunkDataLocks) || !table->saveDataLocks(out, bytes, items) || !chunk.end(items))
        return false;

    const std::streamoff end = out.tellp();
    putU16(&header[41], chunk.count());
    putU64(&header[47], kvUtils::softwareVersionStamp());
    putU16(&header[4], headerCrc(header.data(), header.size()));
    out.seekp(0);
    if (!writeBytes(out, header.data(), header.size()))
        return false;
    out.seekp(end);
    return out.good();
}

bool crossMeteoDataFile::loadFromStream(std::iostream& in, fmtIOContext_t& context) {
    const std::shared_ptr<telemetryDataClass> table = context.getTelemetryData();
    if (!table)
        return false;
    std::vector<chunkEntry_t> chunks;
    if (!readDirectory(in, chunks)) {
        KVLOGO_D << "Not a sounding data file, or its headers are damaged";
        return false;
    }

    const auto& source = context.getSource();
    const bool partial = context.isPartialData();
    // Attributes read for a sounding's own flow belong to the application; a detached load's to none.
    kvOptions::optionsApplication* const application = source ? context.getAppOptions() : nullptr;
    const bool ownTable = source && source->telemetry() == table;
    bool ok = false;
    {
        tableLock lock = table->lockWrite();
        table->clear(&lock);
        try {
            bool result = false;
            for (const chunkEntry_t& chunk : chunks) {
                if (chunk.length == chunk.headerLength)
                    continue;
                const std::streamoff body = chunk.position + chunk.headerLength;
                const uint32_t bodyLength = chunk.length - chunk.headerLength;
                in.clear();
                in.seekg(body);
                const bool skip = partial && chunk.type != chunkOptions;
                switch (chunk.type) {
                case chunkOptions: {
                    auto holder = std::make_shared<kvOptions::kvOptionsHolder>(std::string(), application);
                    result = holder->readFromStream(in, bodyLength, chunk.items) && !in.fail();
                    if (result)
                        table->setOptions(holder, &lock);
                    break;
                }
                case chunkRecords:
                case chunkDataLocks:
                case chunkLocalWeather:
                case chunkExtended:
                    if (skip) {
                        in.seekg(body + bodyLength);
                        result = !in.fail();
                    } else if (chunk.type == chunkRecords) {
                        result = table->loadRecords(in, bodyLength, chunk.items,
                                                    rowPossible<telemetryDataClass::record_t>(
                                                        "Telemetry record", chunk.items, context));
                    } else if (chunk.type == chunkDataLocks) {
                        result = table->loadDataLocks(in, bodyLength, chunk.items);
                    } else if (chunk.type == chunkLocalWeather) {
                        result = table->loadLocalWeather(in, bodyLength, chunk.items,
                                                         rowPossible<telemetryDataClass::localWeather_t>(
                                                             "Local weather reading", chunk.items, context));
                    } else {
                        auto* container = table->findExtendedData(chunk.name);
                        result = container && container->load(in, bodyLength, chunk.items);
                    }
                    break;
                default:
                    break; // a later kind of chunk: passed over
                }
                if (!result)
                    break;
            }
            ok = result && !in.fail();
        } catch (const std::exception& e) {
            KVLOGO_E << "Sounding data file not read: " << e.what();
            ok = false;
        }
        if (!ok)
            table->clear(&lock);
        if (ownTable)
            reportLoadToSession(context, ok, &lock);
    }
    if (!ownTable)
        reportLoadToSession(context, ok, meteoSession::noLockHeld);
    return ok;
}

} // namespace formats
