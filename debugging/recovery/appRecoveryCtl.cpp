#include "debugging/recovery/appRecoveryCtl.h"

#include "application/notificationElement.h"
#include "application/notifications.h"
#include "logControl/processLogger.h"
#include "debugging/recovery/launcher.h"
#include "debugging/recovery/recoverable.h"
#include "options/kvOptionsHolder.h"
#include "platform/fileSystem.h"
#include "utilities/growingBuffer.h"
#include "utilities/numericUtils.h"
#include "utilities/pathUtils.h"
#include "utilities/translationMarks.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

KV_LOG_GROUP("apprecc", "Application recovery controller", 6);

namespace fs = std::filesystem;

namespace kvRecovery::detail {
const logGroup_t& logGroup() {
    return KV_THIS_LOG_GROUP;
}
} // namespace kvRecovery::detail

namespace {

constexpr const char* kStorePathOption = "app.recovery.store.path";
constexpr const char* kSeparateFolder = "reco";

uint32_t crc32Of(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size))
        return false;
    return true;
}

// A read-only archive over bytes held by the caller.
class zipReader {
public:
    explicit zipReader(const std::vector<uint8_t>& bytes) : archiveBytes_(bytes.size()) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source != nullptr) {
            archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
            if (archive_ == nullptr)
                zip_source_free(source);
        }
        if (archive_ == nullptr)
            error_ = zip_error_strerror(&error);
        zip_error_fini(&error);
    }
    ~zipReader() {
        if (archive_ != nullptr)
            zip_discard(archive_);
    }
    zipReader(const zipReader&) = delete;
    zipReader& operator=(const zipReader&) = delete;

    bool isOpen() const { return archive_ != nullptr; }
    // The entry's name as stored; its number when it has none.
    std::string name(zip_uint64_t index) const {
        const char* stored = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
        return stored != nullptr ? std::string(stored) : "#" + std::to_string(index);
    }
    const std::string& error() const { return error_; }
    zip_int64_t count() const { return zip_get_num_entries(archive_, 0); }

    // The entry's bytes; false when it cannot be read, its declared size is
    // more than its stored bytes can give, or its CRC-32 differs. Memory grows
    // with the bytes really read, never ahead of them by the declared size.
    bool extract(zip_uint64_t index, std::vector<uint8_t>& out) {
        out.clear();
        zip_stat_t st;
        zip_stat_init(&st);
        constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
        if (zip_stat_index(archive_, index, 0, &st) != 0 || (st.valid & needed) != needed ||
            !plausibleSize(st))
            return false;
        zip_file_t* file = zip_fopen_index(archive_, index, 0);
        if (file == nullptr)
            return false;
        bool ok = true;
        while (out.size() < st.size) {
            const size_t done = out.size();
            const size_t chunk = static_cast<size_t>(std::min<zip_uint64_t>(st.size - done, 1u << 16));
            out.resize(done + chunk);
            const zip_int64_t n = zip_fread(file, out.data() + done, chunk);
            if (n <= 0) {
                ok = false;
                break;
            }
            out.resize(done + static_cast<size_t>(n));
        }
        zip_fclose(file);
        if (ok && (st.valid & ZIP_STAT_CRC))
            ok = crc32Of(out.data(), out.size()) == st.crc;
        return ok;
    }
    bool extract(const std::string& name, std::vector<uint8_t>& out) {
        const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
        return index >= 0 && extract(static_cast<zip_uint64_t>(index), out);
    }

private:
    // Deflate gives at most about 1032 bytes per stored byte; this controller
    // writes only stored and deflated entries, each a block of an int32 length.
    bool plausibleSize(const zip_stat_t& st) const {
        if (st.comp_size > archiveBytes_ || st.size > static_cast<zip_uint64_t>(INT32_MAX))
            return false;
        if (st.comp_method == ZIP_CM_STORE)
            return st.size == st.comp_size;
        return st.comp_method == ZIP_CM_DEFLATE && st.size <= st.comp_size * 1032 + 64;
    }

    zip_t* archive_ = nullptr;
    zip_uint64_t archiveBytes_ = 0;
    std::string error_;
};

} // namespace

// Deflates pieces of entries as blocks that end on a byte boundary without ending the stream:
// pieces deflated alone, one after another and closed by an empty last block, are one entry. The
// stream is reset between pieces rather than set up anew, and its output buffer is kept from file
// to file: making both for every piece cost a good part of the deflating itself.
struct appRecoveryCtl::pieceDeflater {
    pieceDeflater() = default;
    pieceDeflater(const pieceDeflater&) = delete;
    pieceDeflater& operator=(const pieceDeflater&) = delete;
    ~pieceDeflater() { end(); }

    bool deflatePiece(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out) {
        if (level_ != level) {
            end();
            if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return false;
            level_ = level;
        } else if (deflateReset(&z_) != Z_OK) {
            end();
            return false;
        }
        // The bound is for a finished stream; a sync flush adds a few bytes.
        const size_t bound = deflateBound(&z_, static_cast<uLong>(size)) + 16;
        if (scratch_.size() < bound)
            scratch_.resize(bound);
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        z_.next_out = scratch_.data();
        z_.avail_out = static_cast<uInt>(bound);
        const bool ok = deflate(&z_, Z_SYNC_FLUSH) == Z_OK && z_.avail_in == 0 && z_.avail_out > 0;
        out.assign(scratch_.data(), scratch_.data() + (bound - z_.avail_out));
        return ok;
    }

private:
    void end() {
        if (level_ >= 0)
            deflateEnd(&z_);
        z_ = z_stream{};
        level_ = -1;
    }

    z_stream z_{};
    int level_ = -1;
    std::vector<uint8_t> scratch_;
};

namespace {

// An empty final block with fixed codes: the end of a deflated entry made of pieces.
constexpr uint8_t kDeflateEnd[2] = {0x03, 0x00};
// Large enough that deflating alone costs next to nothing in size, small enough that the piece a
// growing block ends in is written stored and settles soon.
constexpr size_t kPackedPieceBytes = size_t{64} << 10;

// The zip container's record signatures and the general-purpose flag for UTF-8 names.
constexpr uint32_t kZipLocalHeader = 0x04034b50;
constexpr uint32_t kZipCentralHeader = 0x02014b50;
constexpr uint32_t kZipDirectoryEnd = 0x06054b50;
constexpr uint32_t kZipUtf8Names = 0x0800;

// Stored deflate blocks hold at most 65,535 bytes each; they keep the stream on a byte boundary as
// a sync flush does.
constexpr size_t kStoredBlockBytes = 0xFFFF;

size_t storedSize(size_t size) {
    return size + 5 * ((size + kStoredBlockBytes - 1) / kStoredBlockBytes);
}

// The header of a stored block of length bytes that is not the last: the length and its complement.
std::array<uint8_t, 5> storedHeader(size_t length) {
    const auto n = static_cast<uint16_t>(length);
    const auto inverse = static_cast<uint16_t>(~n);
    return {0x00, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(inverse),
            static_cast<uint8_t>(inverse >> 8)};
}

// Brings the block's pieces up to its data (caller holds its mutex). mode 0 stores, else the
// deflate level. The pieces that changed since the last file are written stored: the newest
// records are still being revised, and deflating them for every file would deflate most of them
// several times. A piece deflates once it has stayed as it was from one file to the next.
bool refreshPacked(appRecoveryCtl::dataStored_t& block, int32_t mode,
                   appRecoveryCtl::pieceDeflater& deflater) {
    if (block.packedLevel != mode) {
        block.packedLevel = mode;
        block.packedValid = 0;
    }
    const size_t size = block.data.size();
    const size_t pieces = (size + kPackedPieceBytes - 1) / kPackedPieceBytes;
    const size_t first = std::min(block.packedValid, size) / kPackedPieceBytes;
    block.packed.resize(pieces);
    for (size_t i = 0; i < pieces; ++i) {
        auto& piece = block.packed[i];
        const size_t offset = i * kPackedPieceBytes;
        const size_t length = std::min(kPackedPieceBytes, size - offset);
        const uint8_t* bytes = block.data.data() + offset;
        if (i < first) {
            if (piece.settling && !deflater.deflatePiece(bytes, length, mode, piece.bytes)) {
                block.packedValid = offset;
                block.packed.resize(i);
                return false;
            }
            piece.settling = false;
            continue;
        }
        piece.length = static_cast<uint32_t>(length);
        piece.crc = static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(length)));
        piece.bytes.clear();
        piece.settling = mode != 0;
    }
    block.packedValid = size;
    return true;
}

void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Writes a zip archive to a stream, entry by entry: no zip64, entries stored or deflated. The
// entries' bytes go straight out; only the central directory is gathered.
class zipWriter {
public:
    zipWriter(time_t modified, std::ostream& out) : out_(out) {
        tm local{};
        localtime_r(&modified, &local);
        if (local.tm_year >= 80) {
            dosDate_ = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                             local.tm_mday);
            dosTime_ =
                static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
        }
    }

    // An entry of raw bytes, stored.
    bool addStored(const std::string& name, const uint8_t* data, size_t size) {
        const auto crc = static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
        if (!header(name, false, crc, size, size))
            return false;
        put(data, size);
        return out_.good();
    }

    // A block's entry from its pieces (refreshPacked); deflated unless mode is 0.
    bool addPacked(const std::string& name, const appRecoveryCtl::dataStored_t& block, int32_t mode) {
        uint32_t crc = 0;
        size_t packedSize = mode == 0 ? 0 : sizeof kDeflateEnd;
        for (const auto& piece : block.packed) {
            crc = static_cast<uint32_t>(crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.length)));
            packedSize += piece.settling ? storedSize(piece.length) : piece.bytes.size();
        }
        if (mode == 0) {
            if (!header(name, false, crc, block.data.size(), block.data.size()))
                return false;
            put(block.data.data(), block.data.size());
            return out_.good();
        }
        if (!header(name, true, crc, packedSize, block.data.size()))
            return false;
        size_t offset = 0;
        for (const auto& piece : block.packed) {
            if (piece.settling)
                putStored(block.data.data() + offset, piece.length);
            else
                put(piece.bytes.data(), piece.bytes.size());
            offset += piece.length;
        }
        put(kDeflateEnd, sizeof kDeflateEnd);
        return out_.good();
    }

    // The central directory and its end record; false when the archive cannot be finished.
    bool finish() {
        const size_t directoryAt = at_;
        if (directoryAt + central_.size() > UINT32_MAX)
            return false;
        std::vector<uint8_t> end;
        putLE(end, kZipDirectoryEnd, 4);
        putLE(end, 0, 2); // this disk
        putLE(end, 0, 2); // the directory's disk
        putLE(end, entries_, 2);
        putLE(end, entries_, 2);
        putLE(end, static_cast<uint32_t>(central_.size()), 4);
        putLE(end, static_cast<uint32_t>(directoryAt), 4);
        putLE(end, 0, 2); // no comment
        put(central_.data(), central_.size());
        put(end.data(), end.size());
        return out_.good();
    }

private:
    void put(const uint8_t* data, size_t size) {
        out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        at_ += size;
    }
    // The data as stored deflate blocks, straight from where it is.
    void putStored(const uint8_t* data, size_t size) {
        for (size_t at = 0; at < size; at += kStoredBlockBytes) {
            const size_t length = std::min(kStoredBlockBytes, size - at);
            const auto head = storedHeader(length);
            put(head.data(), head.size());
            put(data + at, length);
        }
    }

    // The local header, and the entry's record in the central directory.
    bool header(const std::string& name, bool deflated, uint32_t crc, size_t packedSize, size_t size) {
        const size_t at = at_;
        if (packedSize > UINT32_MAX || size > UINT32_MAX || at > UINT32_MAX || entries_ == UINT16_MAX ||
            name.size() > UINT16_MAX)
            return false;
        const bool utf8 = std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
        const uint32_t flags = utf8 ? kZipUtf8Names : 0;
        const uint32_t method = deflated ? 8 : 0;
        // Both records share the fields from the version needed to the extra field's length.
        const auto entryFields = [&](std::vector<uint8_t>& out) {
            putLE(out, 20, 2); // version needed: deflate
            putLE(out, flags, 2);
            putLE(out, method, 2);
            putLE(out, dosTime_, 2);
            putLE(out, dosDate_, 2);
            putLE(out, crc, 4);
            putLE(out, static_cast<uint32_t>(packedSize), 4);
            putLE(out, static_cast<uint32_t>(size), 4);
            putLE(out, static_cast<uint32_t>(name.size()), 2);
            putLE(out, 0, 2); // no extra field
        };
        std::vector<uint8_t> local;
        putLE(local, kZipLocalHeader, 4);
        entryFields(local);
        local.insert(local.end(), name.begin(), name.end());
        put(local.data(), local.size());

        putLE(central_, kZipCentralHeader, 4);
        putLE(central_, (3u << 8) | 20u, 2); // made on Unix
        entryFields(central_);
        putLE(central_, 0, 2); // no comment
        putLE(central_, 0, 2); // disk
        putLE(central_, 0, 2); // internal attributes
        putLE(central_, 0100600u << 16, 4);
        putLE(central_, static_cast<uint32_t>(at), 4);
        central_.insert(central_.end(), name.begin(), name.end());
        ++entries_;
        return true;
    }

    std::ostream& out_;
    size_t at_ = 0;
    std::vector<uint8_t> central_;
    uint32_t entries_ = 0;
    uint16_t dosTime_ = 0;
    uint16_t dosDate_ = (1 << 5) | 1; // 1980-01-01
};

// How far a block's new bytes begin as its old ones did: the pieces before stay as they are. Lists
// handed over whole mostly grow at their end.
size_t samePrefix(const std::vector<uint8_t>& old, const uint8_t* bytes, size_t size) {
    const size_t common = std::min(old.size(), size);
    if (common == 0)
        return 0;
    return static_cast<size_t>(
        std::mismatch(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(common), bytes).first -
        old.begin());
}

void applyBlock(appRecoveryCtl::dataStored_t& block, const void* data, int32_t length, int32_t version) {
    const size_t size = (data == nullptr || length <= 0) ? 0 : static_cast<size_t>(length);
    if (block.data.size() == size && block.version == version)
        return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    block.changedFrom(samePrefix(block.data, bytes, size));
    block.data.assign(bytes, bytes + size);
    block.version = version;
}

std::shared_ptr<appRecoveryCtl::dataStored_t> findBlock(const appRecoveryCtl::objectRecord_t& object,
                                                        int32_t key) {
    for (const auto& block : object.blocks)
        if (block->key == key) // keys never change once the block exists
            return block;
    return {};
}

std::string separateFolderOf(const appRecoveryCtl::appRecord_t& app) {
    return "./" + app.binding.id + "/" + kSeparateFolder + "/";
}

std::string keptSuffix() {
    return ".kept." + std::to_string(static_cast<long long>(std::time(nullptr)));
}

} // namespace

const char* appRecoveryStatusText(appRecoveryStatus_t status) {
    switch (status) {
    case appRecoveryStatus_t::started:
        return "Application started";
    case appRecoveryStatus_t::recoveryFailed:
        return "Application recovery failed!";
    case appRecoveryStatus_t::recovered:
        return "Application recovered after crash. Some data can be lost.";
    case appRecoveryStatus_t::partiallyRecovered:
        return "Application partial recovered. Some data has lost.";
    case appRecoveryStatus_t::recoveredAfterShutdown:
        // Shown by the application among its start texts.
        return KV_TRANSLATE_NOOP(
            "kvApp::kvApplication",
            "The flight was restored after a shutdown. The last seconds before it can be lost.");
    }
    return "";
}

appRecoveryCtl::appRecoveryCtl() : deflater(std::make_unique<pieceDeflater>()) {}
appRecoveryCtl::~appRecoveryCtl() = default;

appRecoveryCtl& appRecoveryCtl::instance() {
    // Never destroyed: objects and fault handlers may reach it during exit.
    static appRecoveryCtl* const ctl = new appRecoveryCtl();
    return *ctl;
}

// ---- Registry -----------------------------------------------------------------

void appRecoveryCtl::_registerApplication(recoveryOwner* application, const appBinding_t& binding) {
    std::unique_lock lock(registryLock);
    applications.push_back(appRecord_t{application, binding, {}});
}

void appRecoveryCtl::_setNotifier(recoveryOwner* application, notifications::notifications* notifier) {
    std::unique_lock lock(registryLock);
    for (auto& app : applications)
        if (app.application == application)
            app.binding.notifier = notifier;
}

void appRecoveryCtl::_unregisterApplication(recoveryOwner* application) {
    std::unique_lock lock(registryLock);
    std::erase_if(applications, [&](const appRecord_t& r) { return r.application == application; });
}

void appRecoveryCtl::_registerObject(recoveryOwner* application, recoverable* object) {
    std::unique_lock lock(registryLock);
    for (auto& app : applications)
        if (app.application == application)
            app.objects.push_back(objectRecord_t{object, object->getName(), {}});
}

void appRecoveryCtl::_unregisterObject(recoveryOwner* application, recoverable* object) {
    const std::lock_guard gate(handOverGate);
    std::unique_lock lock(registryLock);
    for (auto& app : applications)
        if (app.application == application)
            std::erase_if(app.objects, [&](const objectRecord_t& o) { return o.object == object; });
}

void appRecoveryCtl::_setStoringEnabled(bool enabled) {
    std::unique_lock lock(registryLock);
    storingEnabled.store(enabled);
}

bool appRecoveryCtl::_storeData(recoveryOwner* application, recoverable* object, int32_t key,
                                const void* data, int32_t length, int32_t version) {
    return handOver(application, object, key,
                    [&](dataStored_t& block) { applyBlock(block, data, length, version); });
}

bool appRecoveryCtl::_swapData(recoveryOwner* application, recoverable* object, int32_t key,
                               std::vector<uint8_t>& data, int32_t version) {
    return handOver(application, object, key, [&](dataStored_t& block) {
        if (block.data.size() == data.size() && block.version == version)
            return;
        block.changedFrom(samePrefix(block.data, data.data(), data.size()));
        block.data.swap(data);
        block.version = version;
    });
}

bool appRecoveryCtl::_patchData(recoveryOwner* application, recoverable* object, int32_t key,
                                const uint8_t* image, size_t size, const spanList_t& changed,
                                int32_t baseVersion, int32_t version) {
    return handOver(application, object, key, [&](dataStored_t& block) {
        if (block.version != baseVersion) {
            // Not what the object built on (a first hand-over, a refused one, a restore): all of it.
            block.data.assign(image, image + size);
            block.changedFrom(0);
        } else {
            // Bytes past the old end are new whatever the list says.
            block.changedFrom(std::min(block.data.size(), size));
            kvUtils::patchFromImage(block.data, image, size, changed,
                                    [&block](size_t offset) { block.changedFrom(offset); });
        }
        block.version = version;
    });
}

bool appRecoveryCtl::handOver(recoveryOwner* application, recoverable* object, int32_t key,
                              const std::function<void(dataStored_t&)>& apply) {
    if (!storingEnabled.load())
        return false;

    auto findObject = [&]() -> objectRecord_t* {
        for (auto& app : applications) {
            if (app.application != application)
                continue;
            for (auto& obj : app.objects)
                if (obj.object == object)
                    return &obj;
            return nullptr; // only the first record of the application counts
        }
        return nullptr;
    };

    {
        std::shared_lock lock(registryLock);
        if (objectRecord_t* obj = findObject()) {
            if (auto block = findBlock(*obj, key)) {
                std::lock_guard blockLock(block->mutex);
                apply(*block);
                return true;
            }
        }
    }

    std::unique_lock lock(registryLock);
    objectRecord_t* obj = findObject();
    if (obj == nullptr)
        return false;
    auto block = findBlock(*obj, key); // another thread may have added it meanwhile
    if (!block) {
        block = std::make_shared<dataStored_t>();
        block->key = key;
        obj->blocks.push_back(block);
    }
    std::lock_guard blockLock(block->mutex);
    apply(*block);
    return true;
}

// ---- Names ----------------------------------------------------------------------

std::string appRecoveryCtl::_makeRecoveryDataName(const std::string& base, const appRecord_t& app,
                                                  const objectRecord_t& object, int32_t key, bool separate) {
    const std::string tail = object.name + "." + std::to_string(key) + ".bin";
    if (base.empty())
        return separateFolderOf(app) + tail;
    const std::string build = "x64.win." + std::to_string(kvUtils::softwareVersionBuild()) + ".";
    if (separate)
        return kvUtils::withTrailingBackslash(base) + "reco./" + app.binding.id + "/" + build + tail;
    return base + build + tail;
}

std::vector<std::string> appRecoveryCtl::_recoveryFilePaths(recoveryOwner* application) {
    appBinding_t binding;
    {
        std::shared_lock lock(registryLock);
        auto it = std::find_if(applications.begin(), applications.end(),
                               [&](const appRecord_t& r) { return r.application == application; });
        if (it == applications.end())
            return {};
        binding = it->binding;
    }
    std::string folder = binding.folder;
    if (binding.options != nullptr)
        folder = binding.options->getString(kStorePathOption, binding.folder);
    folder = kvUtils::withTrailingBackslash(folder);
    return {folder + kRecoveryFileBase + "1", folder + kRecoveryFileBase + "2"};
}

// ---- Recovery file --------------------------------------------------------------

void appRecoveryCtl::reportSaveFailure(const std::string& fileName, const std::string& reason,
                                       recoveryOwner* application) {
    // Once per streak of failures: the saver retries every few seconds.
    if (saveFailureReported.exchange(true))
        return;
    KVLOGO_E << "failed to write torecovery data to file " << fileName << " (" << reason << ")";
    notifications::notifications* notifier = nullptr;
    {
        std::shared_lock lock(registryLock);
        for (const auto& app : applications)
            if (app.application == application && app.binding.notifier != nullptr) {
                notifier = app.binding.notifier;
                break;
            }
    }
    if (notifier == nullptr)
        return;
    notifier->create()
        ->setContext("appRecoveryCtl")
        .setKind({2, 0})
        .setTitle(KV_TRANSLATE_NOOP("appRecoveryCtl", "Crash recovery"))
        .setText(KV_TRANSLATE_NOOP("appRecoveryCtl", "Recovery data cannot be written to %1"))
        .setTextArg(fileName)
        .setVisible(true);
}

void appRecoveryCtl::_collectHandOvers(recoveryOwner* application) {
    const std::lock_guard gate(handOverGate);
    std::vector<recoverable*> objects;
    {
        std::shared_lock lock(registryLock);
        for (const auto& app : applications)
            if (app.application == application)
                for (const auto& obj : app.objects)
                    objects.push_back(obj.object);
    }
    // The objects hand their blocks over through the registry lock themselves.
    for (recoverable* object : objects)
        object->handOverRecoveryData();
}

bool appRecoveryCtl::_saveRecoveryInfoToFile(const std::string& fileName, int level,
                                             recoveryOwner* application) {
    const std::lock_guard saving(fileSaveMutex);
    std::vector<appRecord_t> snapshot;
    {
        std::unique_lock lock(registryLock);
        for (const auto& app : applications)
            if (app.application == application)
                snapshot.push_back(app);
    }

    // A missing store folder would otherwise lose every save silently. The
    // data holds the options, secrets included: folder and file are private.
    if (!kvUtils::createDirectories(fileName, true)) {
        reportSaveFailure(fileName, "folder cannot be created", application);
        return false;
    }
    // Written beside the old file, then put in its place: a cut write never
    // destroys a file that restores. The entries go straight to the file: a
    // whole flight is not copied into memory once more for each file.
    const std::string fresh = fileName + ".new";
    std::ofstream out;
    const bool created = platform::writePrivateFile(fresh, nullptr, 0);
    if (created)
        out.open(fresh, std::ios::binary | std::ios::trunc);
    const auto fail = [&](const char* reason) {
        out.close();
        std::error_code ignored;
        if (created)
            fs::remove(fresh, ignored);
        reportSaveFailure(fileName, reason, application);
        return false;
    };
    if (!out.is_open())
        return fail("file cannot be written");

    zipWriter writer(std::time(nullptr), out);
    // Each block keeps its pieces from file to file: what did not change since the last file is
    // not deflated again.
    const int32_t deflateLevel = level < 0 ? 6 : std::min(level, 9);
    for (const auto& app : snapshot)
        for (const auto& obj : app.objects)
            for (const auto& block : obj.blocks) {
                const std::string name = _makeRecoveryDataName("cf-", app, obj, block->key, false);
                std::lock_guard blockLock(block->mutex);
                // Tiny data is stored: deflate would only make it longer.
                const int32_t mode = level == 0 || block->data.size() <= 3 ? 0 : deflateLevel;
                if (!refreshPacked(*block, mode, *deflater) || !writer.addPacked(name, *block, mode))
                    return fail("write error");
            }
    const uint8_t note = '1';
    if (shutdownNote.load() && !writer.addStored(kShutdownNoteEntry, &note, 1))
        return fail("write error");
    if (!writer.finish())
        return fail("zip archive cannot be finished");
    out.close();
    if (out.fail())
        return fail("file cannot be written");
    std::error_code renameError;
    fs::rename(fresh, fileName, renameError);
    if (renameError) {
        fs::remove(fresh, renameError);
        reportSaveFailure(fileName, "file cannot be replaced", application);
        return false;
    }
    saveFailureReported.store(false);
    return true;
}

std::string appRecoveryCtl::_restoredRecoveryFile() {
    std::lock_guard lock(restoredFileMutex);
    return restoredFile;
}

bool appRecoveryCtl::isBrokenRecoveryFile(const std::string& path) {
    return !recoveryFileFault(path).empty();
}

std::string appRecoveryCtl::recoveryFileFault(const std::string& path) {
    try {
        std::vector<uint8_t> bytes;
        if (!readWholeFile(path, bytes))
            return "it cannot be read";
        zipReader reader(bytes);
        if (!reader.isOpen())
            return "it is no sound zip archive (" + reader.error() + ")";
        std::vector<uint8_t> entry;
        const zip_int64_t count = reader.count();
        for (zip_int64_t i = 0; i < count; ++i)
            if (!reader.extract(static_cast<zip_uint64_t>(i), entry))
                return "its entry " + reader.name(static_cast<zip_uint64_t>(i)) + " fails its check";
        return {};
    } catch (const std::exception& e) {
        return std::string("it cannot be read (") + e.what() + ")";
    } catch (...) {
        return "it cannot be read";
    }
}

void appRecoveryCtl::setAsideRecoveryFiles(const std::vector<std::string>& fileNames,
                                           recoveryOwner* application) {
    const std::string suffix = keptSuffix();
    std::error_code ec;
    for (const auto& name : fileNames) {
        if (!kvUtils::isFile(name))
            continue;
        fs::rename(name, name + suffix, ec);
        KVLOGO_W << "recovery file " << name << " set aside as " << name << suffix
                 << (ec ? " FAILED: " + ec.message() : std::string());
    }
    std::vector<std::string> folders;
    {
        std::shared_lock lock(registryLock);
        for (const auto& app : applications)
            if (app.application == application)
                folders.push_back(separateFolderOf(app));
    }
    for (auto& folder : folders) {
        folder.pop_back(); // the trailing "/"
        if (!kvUtils::isDirectory(folder))
            continue;
        fs::rename(folder, folder + suffix, ec);
        KVLOGO_W << "recovery folder " << folder << " set aside" << (ec ? " FAILED: " + ec.message() : "");
    }
}

appRecoveryStatus_t appRecoveryCtl::_loadRecoveryInfoFromFiles(const std::vector<std::string>& fileNames,
                                                               recoveryOwner* application) {
    if (skipRecovery.load()) {
        // The launcher gave up restoring: a restore kept crashing the start.
        setAsideRecoveryFiles(fileNames, application);
        return appRecoveryStatus_t::recoveryFailed;
    }

    struct candidate_t {
        std::string name;
        fs::file_time_type time;
    };
    std::vector<candidate_t> files;
    for (const auto& name : fileNames) {
        std::error_code ec;
        if (!fs::is_regular_file(name, ec))
            continue;
        const auto time = fs::last_write_time(name, ec);
        if (!ec)
            files.push_back({name, time});
    }
    const bool anyFile = !files.empty();
    std::erase_if(files, [this](const candidate_t& c) {
        const std::string fault = recoveryFileFault(c.name);
        if (!fault.empty())
            KVLOGO_W << "Recovery file " << c.name << " passed over: " << fault;
        return !fault.empty();
    });
    std::stable_sort(files.begin(), files.end(),
                     [](const candidate_t& a, const candidate_t& b) { return a.time > b.time; });

    if (recoveryMode.load()) {
        // Separate files come from a critical fault, after the last periodic
        // save; the newer set wins. They are removed either way.
        std::optional<fs::file_time_type> newest;
        std::vector<std::string> folders;
        {
            std::shared_lock lock(registryLock);
            for (const auto& app : applications)
                if (app.application == application)
                    folders.push_back(separateFolderOf(app));
        }
        std::error_code ec;
        for (const auto& folder : folders)
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().extension() == ".bin") {
                    const auto t = fs::last_write_time(it->path(), ec);
                    if (!ec && (!newest || t > *newest))
                        newest = t;
                }
        appRecoveryStatus_t status = appRecoveryStatus_t::started;
        if (newest && (files.empty() || *newest > files.front().time)) {
            bool result = true;
            status = restoreFromSeparate({}, application, result);
        }
        for (const auto& folder : folders) {
            std::vector<fs::path> left;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().extension() == ".bin")
                    left.push_back(it->path());
            for (const auto& p : left)
                fs::remove(p, ec);
        }
        if (status != appRecoveryStatus_t::started)
            return status;
    }

    if (!anyFile)
        return appRecoveryStatus_t::started;
    if (files.empty())
        return appRecoveryStatus_t::recoveryFailed;

    for (const auto& file : files) {
        try {
            std::vector<uint8_t> bytes;
            if (!readWholeFile(file.name, bytes))
                throw std::runtime_error("not open");
            zipReader reader(bytes);
            if (!reader.isOpen())
                throw std::runtime_error(reader.error());

            bool restoredAny = false;
            bool restoredAll = true;
            bool essentialFailed = false;
            {
                std::unique_lock lock(registryLock);
                for (const auto& app : applications) {
                    if (app.application != application)
                        continue;
                    for (const auto& obj : app.objects)
                        for (const auto& block : obj.blocks) {
                            const std::string entry =
                                _makeRecoveryDataName("cf-", app, obj, block->key, false);
                            std::vector<uint8_t> data;
                            bool ok = reader.extract(entry, data);
                            if (!ok) {
                                KVLOGO_E << "Failed extract reference data from file: " << file.name
                                         << " ref " << entry;
                            } else {
                                std::istringstream in(std::string(data.begin(), data.end()));
                                ok = obj.object->restoreRecoveryData(block->key, in, data.size());
                                if (ok)
                                    restoredAny = true;
                                else
                                    KVLOGO_E << "State recovery failed for file: " << file.name << " block "
                                             << obj.name << "." << block->key << ": its data is lost";
                            }
                            if (!ok) {
                                restoredAll = false;
                                essentialFailed =
                                    essentialFailed || obj.object->isEssentialRecoveryBlock(block->key);
                            }
                        }
                }
            }
            if (essentialFailed) {
                // Whatever this file restored is overwritten by the older file's blocks.
                KVLOGO_E << "Recovery file " << file.name
                         << " lost the records of a flight; trying an older file";
                continue;
            }
            if (restoredAny) {
                {
                    std::lock_guard lock(restoredFileMutex);
                    restoredFile = file.name;
                }
                if (!restoredAll) {
                    KVLOGO_W << "Restored in part from " << file.name << ": the blocks named above are lost";
                    return appRecoveryStatus_t::partiallyRecovered;
                }
                if (reader.extract(kShutdownNoteEntry, bytes)) {
                    KVLOGO_I << "Flight restored after a shutdown from " << file.name;
                    return appRecoveryStatus_t::recoveredAfterShutdown;
                }
                KVLOGO_I << "Restored after a crash from " << file.name;
                return appRecoveryStatus_t::recovered;
            }
        } catch (const std::exception& e) {
            KVLOGO_E << "recovering from " << file.name << " FAILED! " << e.what();
        } catch (...) {
            KVLOGO_E << "recovering from " << file.name << " FAILED!";
        }
    }
    return appRecoveryStatus_t::recoveryFailed;
}

// ---- Separate files -------------------------------------------------------------

bool appRecoveryCtl::_saveRecoveryInfoToSeparateFiles(const std::string& base) {
    // A fault path: a thread that died holding the registry must not hang the
    // exit for good.
    std::unique_lock lock(registryLock, std::defer_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::cerr << "Recovery registry is locked; separate files not written";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const auto& app : applications)
        for (const auto& obj : app.objects)
            for (const auto& block : obj.blocks) {
                const std::string path = _makeRecoveryDataName(base, app, obj, block->key, true);
                if (!kvUtils::createDirectories(path, true)) {
                    std::cerr << "Cannot validate recovery saving path for filename " << path;
                    return false;
                }
                bool ok;
                {
                    std::lock_guard blockLock(block->mutex);
                    ok = platform::writePrivateFile(path, block->data.data(), block->data.size());
                }
                if (!ok) {
                    std::cerr << "Unable write data to file: " << path;
                    return false;
                }
            }
    return true;
}

appRecoveryStatus_t appRecoveryCtl::restoreFromSeparate(const std::string& base, recoveryOwner* only,
                                                        bool& result) {
    std::unique_lock lock(registryLock);
    result = true;
    bool restoredAny = false;
    std::error_code ec;
    for (const auto& app : applications) {
        if (only != nullptr && app.application != only)
            continue;
        for (const auto& obj : app.objects)
            for (const auto& block : obj.blocks) {
                const std::string path = _makeRecoveryDataName(base, app, obj, block->key, true);
                if (!kvUtils::isFile(path)) {
                    std::cerr << "File does not exists: " << path;
                    continue;
                }
                std::ifstream in(path, std::ios::binary);
                if (!in) {
                    fs::remove(path, ec);
                    continue;
                }
                in.seekg(0, std::ios::end);
                const std::streamoff size = std::max<std::streamoff>(in.tellg(), 0);
                in.seekg(0, std::ios::beg);
                bool readOk;
                {
                    std::lock_guard blockLock(block->mutex);
                    block->data.resize(static_cast<size_t>(size));
                    // Read back, not handed over: the object builds on none of its versions.
                    block->version = -3;
                    block->changedFrom(0);
                    readOk = size == 0 ||
                             static_cast<bool>(in.read(reinterpret_cast<char*>(block->data.data()), size));
                }
                if (!readOk) {
                    std::cerr << "Recovery data read failed: " << path;
                    in.close();
                    fs::remove(path, ec);
                    result = false;
                    continue;
                }
                in.clear();
                in.seekg(0, std::ios::beg);
                const bool restored =
                    obj.object->restoreRecoveryData(block->key, in, static_cast<uint64_t>(size));
                in.close();
                fs::remove(path, ec);
                if (restored) {
                    restoredAny = true;
                } else {
                    std::cerr << "State recovery failed for file: " << path;
                    result = false;
                }
            }
    }
    if (!restoredAny)
        return appRecoveryStatus_t::started;
    const auto status = result ? appRecoveryStatus_t::recovered : appRecoveryStatus_t::partiallyRecovered;
    startStatus.store(status);
    return status;
}

bool appRecoveryCtl::_loadRecoveryInfoFromSeparateFiles(const std::string& base) {
    if (base.empty() && !recoveryMode.load())
        return true;
    bool result = true;
    restoreFromSeparate(base, nullptr, result);
    return result;
}
