#include "formats/zmdf/zmdfLegacyFormat.h"

#include "logControl/processLogger.h"
#include "formats/fmtIOContext.h"
#include "formats/zmdf/zmdfFieldLinkage.h"
#include "formats/zmdf/zmdfStreamReader.h"
#include "dataContainers/groundInversions.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <sstream>
#include <vector>

KV_LOG_GROUP("fmrZmdf", "ZMDF file format", 6);

namespace formats {

namespace {

using meteoSession::tableLock;
using meteoSession::telemetryDataClass;

constexpr size_t shortHeaderBytes = 21;
constexpr size_t longHeaderBytes = 33;
constexpr uint8_t versionReadable = 17;
constexpr uint8_t versionShortHeader = 32;
constexpr uint32_t minHeaderLength = 22;
constexpr double radiansToDegrees = 57.29577951308232;

constexpr const char* pointGroups[] = {"spTemp", "spHumi", "spSpd", "spDir"};

uint32_t u32At(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// The special-point type of a legacy point type name.
int32_t pointType(const std::string& name) {
    if (name == "aut")
        return 2;
    if (name == "trp")
        return 4;
    if (name == "gnd")
        return 8;
    if (name == "maw")
        return 16;
    if (name == "mnw")
        return 32;
    return 1; // "man" and anything else
}

std::string warningTail(uint32_t type, uint32_t size) {
    return "  type = " + std::to_string(type) + "  size = " + std::to_string(size);
}

// The header's counts.
struct header_t {
    uint32_t attributes = 0;
    uint32_t fields = 0;
    uint32_t records = 0;
    uint32_t pointGroupsValue = 0;
    uint32_t length = 0;
    uint32_t dorEntries = 0;
};

} // namespace

const fmtBasicInfo_t& zmdfLegacyFormat::staticBasicInfo() {
    static const fmtBasicInfo_t info{.id = "zmdf",
                                     .name = "Z-Meteo Data File Legacy",
                                     .className = className,
                                     .extension = "zmdf",
                                     .description = "Z-Meteo Data File",
                                     .canLoad = true,
                                     .textFormat = 0,
                                     .factory = factory};
    return info;
}

std::unique_ptr<formatBase> zmdfLegacyFormat::factory() {
    return std::make_unique<zmdfLegacyFormat>();
}

std::shared_ptr<kvOptions::kvOptDescriptors>
zmdfLegacyFormat::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options) {
    return newConfigDescriptors(options, "Saving", "3|Meteosounding data file", className, false);
}

bool zmdfLegacyFormat::checkConfiguration(const std::shared_ptr<kvOptions::optionsInterface>&) {
    return false;
}

bool zmdfLegacyFormat::loadFromStream(std::iostream& in, fmtIOContext_t& context) {
    std::array<uint8_t, longHeaderBytes> header{};
    in.read(reinterpret_cast<char*>(header.data()), shortHeaderBytes);
    if (static_cast<size_t>(in.gcount()) != shortHeaderBytes || std::memcmp(header.data(), "ZMDF", 4) != 0)
        return false;
    const uint8_t version = header[4] & 0x7F;
    const bool compressed = (header[4] & 0x80) != 0;
    uint32_t headerLength = shortHeaderBytes;
    if (version == versionReadable) {
        in.seekg(0);
        in.read(reinterpret_cast<char*>(header.data()), longHeaderBytes);
        if (static_cast<size_t>(in.gcount()) != longHeaderBytes)
            return false;
        headerLength = u32At(&header[21]);
        if (headerLength < minHeaderLength || headerLength > longHeaderBytes)
            return false;
    }
    if (!compressed) {
        if (version != versionReadable)
            return false;
        in.clear();
        in.seekg(0);
        return fileImportMDRfromZMDFv2(in, context);
    }

    std::stringstream body(std::ios::in | std::ios::out | std::ios::binary);
    if (version == versionReadable)
        body.write(reinterpret_cast<const char*>(header.data()), headerLength);
    else if (version == versionShortHeader)
        body.write(reinterpret_cast<const char*>(header.data()), shortHeaderBytes);
    uint8_t sizeBytes[4] = {};
    in.read(reinterpret_cast<char*>(sizeBytes), 4);
    if (in.gcount() != 4 || in.fail())
        return false;
    const uint32_t bodySize = u32At(sizeBytes);
    const std::streampos start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(start);
    if (in.fail() || start < 0 || end < start)
        return false;
    const auto compressedLength = static_cast<uint64_t>(end - start);
    if (compressedLength > maxCompressedBytes || bodySize > maxBodyBytes)
        return false;
    std::vector<uint8_t> packed(compressedLength);
    in.read(reinterpret_cast<char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    if (static_cast<uint64_t>(in.gcount()) != compressedLength)
        return false;
    std::vector<uint8_t> unpacked(bodySize, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = packed.data();
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = unpacked.data();
    z.avail_out = static_cast<uInt>(unpacked.size());
    const int result = inflate(&z, Z_NO_FLUSH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    // A cut or damaged stream, or one that gives another size than declared,
    // would leave zeros standing in for data.
    if (result != Z_STREAM_END || produced != bodySize) {
        KVLOGO_W << "Compressed body damaged: inflate result " << result << ", " << produced << " of " << bodySize
                 << " bytes";
        return false;
    }
    body.write(reinterpret_cast<const char*>(unpacked.data()), static_cast<std::streamsize>(unpacked.size()));
    body.seekg(0);
    body.seekp(0);
    if (body.fail() || version != versionReadable)
        return false;
    return fileImportMDRfromZMDFv2(body, context);
}

bool zmdfLegacyFormat::fileImportMDRfromZMDFv2(std::istream& in, fmtIOContext_t& context) {
    std::array<uint8_t, longHeaderBytes> raw{};
    in.read(reinterpret_cast<char*>(raw.data()), longHeaderBytes);
    if (static_cast<size_t>(in.gcount()) != longHeaderBytes)
        return false;
    header_t h;
    h.attributes = u32At(&raw[5]);
    h.fields = u32At(&raw[9]);
    h.records = u32At(&raw[13]);
    h.pointGroupsValue = u32At(&raw[17]);
    h.length = u32At(&raw[21]);
    h.dorEntries = u32At(&raw[25]);
    if (h.records > maxRecords || h.dorEntries > maxDorEntries || h.pointGroupsValue > maxPointGroupsValue ||
        h.fields > maxFields)
        return false;
    const std::shared_ptr<telemetryDataClass> table = context.getTelemetryData();
    if (!table)
        return false;
    in.clear();
    in.seekg(h.length);

    const auto& source = context.getSource();
    kvOptions::optionsApplication* application = context.getAppOptions();
    const bool ownTable = source && source->telemetry() == table;
    zmdf::streamReader_t reader(in);
    bool ok = true;
    {
        tableLock lock = table->lockWrite();
        table->clear(&lock);
        auto holder = std::make_shared<kvOptions::kvOptionsHolder>(std::string(), application);
        table->setOptions(holder, &lock);
        zmdf::fillConverters(converters_);
        auto putRaw = [&](uint32_t type, uint32_t size, const uint8_t* data, const std::string& name, bool attribute) {
            if (!zmdf::applyRaw(converters_, *table, type, size, data, name, attribute))
                KVLOGO_W << (attribute ? "RAW ATT NOT APPLYED: " : "RAW DOR NOT APPLYED: ") << name
                         << warningTail(type, size);
        };

        try {
            // Attributes.
            std::vector<uint8_t> data;
            for (uint32_t i = 0; ok && i < h.attributes; ++i) {
                std::string name = reader.readText();
                uint16_t size = 0;
                const uint8_t type = reader.readHeader(size);
                if (reader.failed()) {
                    ok = false;
                    break;
                }
                if (name.empty()) {
                    reader.skip(size);
                } else if (name[0] == '$') {
                    const std::string text = reader.readText(size);
                    KVLOGO_I << "Att read [AUTO $]: " << name.substr(1) << " = " << text;
                } else {
                    data.assign(size, 0);
                    if (!reader.readBytes(data.data(), size)) {
                        ok = false;
                        break;
                    }
                    if (name[0] == '#')
                        name.erase(0, 1);
                    putRaw(type, size, data.data(), name, true);
                }
                ok = !reader.failed();
            }

            // Record layout.
            const zmdf::mnemonicPairs_t& pairs = zmdf::mnemonicPairs();
            std::vector<zmdf::fieldLinkage_t> columns;
            size_t scratchSize = 16;
            uint64_t recordBytes = 0;
            for (uint32_t i = 0; ok && i < h.fields; ++i) {
                zmdf::fieldLinkage_t column;
                column.mnemo = reader.readText();
                column.type = static_cast<int16_t>(reader.readWord());
                column.size = static_cast<int16_t>(reader.readWord());
                if (reader.failed()) {
                    ok = false;
                    break;
                }
                // A column of no size or a negative type takes no bytes and links nothing.
                if (column.size <= 0 || column.type < 0) {
                    column.size = 0;
                    columns.push_back(std::move(column));
                    continue;
                }
                const auto& descriptors = table->telemetry();
                if (!column.setupLinkage(descriptors, pairs)) {
                    KVLOGO_W << "Field linkage fault: zmdf mnemo = " << column.mnemo
                             << ",  zmdf type/size = " << column.type << "/" << column.size;
                } else if (column.field && !column.adapter) {
                    KVLOGO_W << "Value adapter not found: zmdf mnemo = " << column.mnemo
                             << ",  zoro mnemo = " << column.field->code << ",  zmdf type/size = " << column.type
                             << "/" << column.size << ",  zoro type/size = " << column.field->kind << "/"
                             << column.field->size;
                }
                scratchSize = std::max(scratchSize, static_cast<size_t>(column.size));
                recordBytes += static_cast<uint64_t>(column.size);
                columns.push_back(std::move(column));
            }

            // Records: only as many as the rest of the input can hold.
            auto& records = table->telemetry().records();
            if (ok && recordBytes * h.records > reader.remaining())
                ok = false;
            if (ok) {
                records.resize(h.records);
                std::vector<uint8_t> scratch(scratchSize, 0);
                for (auto& record : records) {
                    record.clear();
                    for (const auto& column : columns) {
                        if (!reader.readBytes(scratch.data(), static_cast<uint64_t>(column.size)))
                            break;
                        zmdf::applyColumn(column, scratch.data(), record);
                    }
                    if (reader.failed()) {
                        table->clear(&lock);
                        ok = false;
                        break;
                    }
                }
            }
            if (ok) {
                zmdf::completeRecords(records);
                table->startIndex(static_cast<int32_t>(zmdf::findStartIndex(records)), &lock);
                table->setEndIndex(static_cast<int32_t>(zmdf::findEndIndex(records)), &lock);
            }

            // Special points.
            const uint32_t groups = h.pointGroupsValue + 1;
            if (ok && groups > std::size(pointGroups))
                ok = false;
            for (uint32_t g = 0; ok && g < groups; ++g) {
                meteoSession::indexBasedExtendedDataBase* container = table->findExtendedData(pointGroups[g]);
                if (container)
                    container->setBulkMode(true);
                uint32_t count = 0;
                bool marker = false;
                for (uint32_t t = 0; t < maxMarkerTexts && !marker; ++t) {
                    marker = reader.readText() == "sc#";
                    if (reader.failed())
                        break;
                }
                if (marker && !reader.readValue(&count, zmdf::typeU32, 4))
                    ok = false;
                uint32_t properties = 0;
                if (!ok || reader.failed() || count > maxPointsPerGroup || !reader.readValue(&properties, zmdf::typeU32, 4)) {
                    ok = false;
                    break;
                }
                // Every property takes at least a record header.
                if (static_cast<uint64_t>(count) * properties * 3 > reader.remaining()) {
                    ok = false;
                    break;
                }
                for (uint32_t p = 0; ok && p < count; ++p) {
                    uint32_t recordIndex = 0;
                    bool haveIndex = false;
                    int32_t flags = 0;
                    for (uint32_t q = 0; ok && q < properties; ++q) {
                        std::string property = reader.readText();
                        if (property.empty()) {
                            ok = false;
                            break;
                        }
                        property.resize(2, ' ');
                        if (property == "id") {
                            haveIndex = reader.readValue(&recordIndex, zmdf::typeU32, 4);
                            ok = haveIndex;
                        } else if (property == "pt") {
                            flags = pointType(reader.readText());
                            ok = !reader.failed();
                        } else {
                            ok = false;
                        }
                    }
                    if (ok && container && haveIndex && recordIndex < h.records && flags != 0)
                        container->addPoint(recordIndex, flags);
                }
            }
            for (const auto& container : table->extendedData())
                container->setBulkMode(false);

            // DOR values.
            for (uint32_t i = 0; ok && i < h.dorEntries; ++i) {
                const std::string name = reader.readText();
                int32_t size = 0;
                if (!reader.readValue(&size, zmdf::typeI32, 4) || static_cast<uint32_t>(size) > maxDorBytes ||
                    static_cast<uint64_t>(size) > reader.remaining()) {
                    ok = false;
                    break;
                }
                data.assign(static_cast<size_t>(size), 0);
                int32_t type = 0;
                if (!reader.readBytes(data.data(), data.size()) || !reader.readValue(&type, zmdf::typeI32, 4) ||
                    type < 0 || type > 7) {
                    ok = false;
                    break;
                }
                putRaw(static_cast<uint32_t>(type), static_cast<uint32_t>(size), data.data(), name, false);
            }
        } catch (const std::exception& e) {
            KVLOGO_E << "Legacy data file not read: " << e.what();
            ok = false;
        }

        if (const auto attributes = table->options())
            attributes->setDouble("surface.wind.dir", attributes->getDouble("surface.wind.dir", 0.0) * radiansToDegrees,
                                  false);
        ok = ok && !reader.failed() && !in.fail();
        if (!ok) {
            table->clear(&lock);
        } else if (context.getIOMode() != 0 && table->endIndex() >= 0) {
            if (auto* inversions = table->groundInversions())
                inversions->processDataToIdx(static_cast<size_t>(table->endIndex()), true);
        }
        if (ownTable)
            reportLoadToSession(context, ok, &lock);
    }
    if (!ownTable)
        reportLoadToSession(context, ok, meteoSession::noLockHeld);
    return ok;
}

} // namespace formats
