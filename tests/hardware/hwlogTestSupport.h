#pragma once
// Hardware log tests: the independent reader run on a file, raw record bytes
// built by hand (so a reader is not checked against the writer's own code),
// and a replay-hook component that keeps what it is handed.
#include "hardware/simulating/componentInterface.h"
#include "hardware/simulating/hwLogFormat.h"

#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace kvTest {

struct readerResult_t {
    int exitCode = -1;
    std::string output;
};

// tests/hardware/hwblReader.py on the file, by Debian's python.
inline readerResult_t runHwblReader(const std::string& path) {
    readerResult_t result;
    std::string python = "/usr/bin/python3";
    std::string script = std::string(KV_SOURCE_DIR) + "/tests/hardware/hwblReader.py";
    std::string file = path;
    char* argv[] = {python.data(), script.data(), file.data(), nullptr};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc == 0) {
        char buffer[256];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) // ends when the reader exits
            result.output.append(buffer, static_cast<size_t>(n));
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
    }
    close(out[0]);
    return result;
}

inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <typename T> void putValue(std::vector<uint8_t>& out, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

inline std::vector<uint8_t> deflated(const std::vector<uint8_t>& raw) {
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(length);
    compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(length);
    return out;
}

// The header's fields, aligned, so that test macros can take them by reference.
struct headerFields_t {
    uint32_t magic, headerSize;
    uint64_t time, fileOffset;
    uint32_t storedLength, rawLength;
    uint16_t flags, type;
};

inline headerFields_t unpacked(const simulator::hwLogRecordHeader& h) {
    return {h.magic, h.headerSize, h.time, h.fileOffset, h.storedLength, h.rawLength, h.flags, h.type};
}

// One record of a hardware log as read back; empty fields where the type has none.
struct loggedRecord_t {
    headerFields_t header;
    uint32_t index = 0;
    uint32_t kind = 0;
    std::vector<uint8_t> payload;
    std::string componentType;
    std::string componentId;
    int32_t componentIndex = -1;
};

// Reads a log written by the writer (checked separately by the independent
// reader); stops at the first record it cannot take.
inline std::vector<loggedRecord_t> readLog(const std::string& path) {
    const std::vector<uint8_t> bytes = readFileBytes(path);
    std::vector<loggedRecord_t> records;
    size_t at = 0;
    while (bytes.size() - at >= sizeof(simulator::hwLogRecordHeader)) {
        loggedRecord_t r;
        simulator::hwLogRecordHeader packed;
        std::memcpy(&packed, bytes.data() + at, sizeof packed);
        r.header = unpacked(packed);
        if (bytes.size() - at - 36 < r.header.storedLength)
            break;
        std::vector<uint8_t> body(bytes.begin() + long(at) + 36,
                                  bytes.begin() + long(at) + 36 + long(r.header.storedLength));
        if (r.header.flags & simulator::hwLogFlagCompressed) {
            std::vector<uint8_t> raw(r.header.rawLength);
            uLongf length = r.header.rawLength;
            if (uncompress(raw.data(), &length, body.data(), body.size()) != Z_OK)
                break;
            body = raw;
        }
        size_t p = 0;
        auto take = [&](void* out, size_t n) {
            if (body.size() - p >= n)
                std::memcpy(out, body.data() + p, n);
            p += n;
        };
        if (r.header.type == simulator::hwLogDataRecord) {
            take(&r.index, 4);
            take(&r.kind, 4);
            if (p <= body.size())
                r.payload.assign(body.begin() + long(p), body.end());
        } else {
            std::string texts[4];
            for (auto& text : texts) {
                uint16_t n = 0;
                take(&n, 2);
                if (p + n <= body.size())
                    text.assign(reinterpret_cast<const char*>(body.data() + p), n);
                p += n;
            }
            r.componentType = texts[0];
            r.componentId = texts[1];
            take(&r.componentIndex, 4);
        }
        records.push_back(std::move(r));
        at += 36 + records.back().header.storedLength;
    }
    return records;
}

// Header fields a hand-built record gets instead of the right ones (-1: right).
struct spoil_t {
    int64_t headerSize = -1;
    int64_t fileOffset = -1;
    int64_t rawLength = -1;
    int64_t storedLength = -1;
};

// Builds a hardware log by hand, record after record.
class hwblBuilder {
public:
    // A record with this body; compressed bodies are deflated here unless
    // stored is given.
    hwblBuilder& record(uint16_t type, uint64_t time, const std::vector<uint8_t>& raw, bool compress = false,
                        spoil_t spoil = {}, const std::vector<uint8_t>* stored = nullptr) {
        const std::vector<uint8_t> body = stored ? *stored : compress ? deflated(raw) : raw;
        simulator::hwLogRecordHeader h;
        h.type = type;
        h.time = time;
        h.fileOffset = spoil.fileOffset >= 0 ? uint64_t(spoil.fileOffset) : bytes.size();
        h.headerSize = spoil.headerSize >= 0 ? uint32_t(spoil.headerSize) : simulator::hwLogHeaderSize;
        h.storedLength = spoil.storedLength >= 0 ? uint32_t(spoil.storedLength) : uint32_t(body.size());
        h.rawLength = spoil.rawLength >= 0 ? uint32_t(spoil.rawLength) : uint32_t(raw.size());
        h.flags = compress ? simulator::hwLogFlagCompressed : 0;
        putValue(bytes, h);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }

    hwblBuilder& component(uint64_t time, const std::string& type, const std::string& id, int32_t index) {
        std::vector<uint8_t> body;
        for (const std::string* text : {&type, &id}) {
            putValue(body, static_cast<uint16_t>(text->size()));
            body.insert(body.end(), text->begin(), text->end());
        }
        putValue(body, uint16_t(0));
        putValue(body, uint16_t(0));
        putValue(body, index);
        return record(simulator::hwLogComponentRecord, time, body);
    }

    static std::vector<uint8_t> dataBody(uint32_t index, uint32_t kind, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> body;
        putValue(body, index);
        putValue(body, kind);
        body.insert(body.end(), payload.begin(), payload.end());
        return body;
    }

    hwblBuilder& data(uint64_t time, uint32_t index, uint32_t kind, const std::vector<uint8_t>& payload,
                      bool compress = false) {
        return record(simulator::hwLogDataRecord, time, dataBody(index, kind, payload), compress);
    }

    // One run id record long enough that the file reaches at least n bytes.
    hwblBuilder& padTo(size_t n, uint64_t time) {
        const size_t record = 36 + 8;
        const size_t payload = bytes.size() + record < n ? n - bytes.size() - record : 0;
        return data(time, simulator::runIdComponentIndex, simulator::runIdRecordKind,
                    std::vector<uint8_t>(payload, 0));
    }

    std::vector<uint8_t> bytes;
};

// Builds a session log by hand; bodies are deflated unless given as stored.
class zmslBuilder {
public:
    zmslBuilder& record(uint32_t time, uint8_t kind, const std::vector<uint8_t>& raw, spoil_t spoil = {},
                        const std::vector<uint8_t>* stored = nullptr) {
        const std::vector<uint8_t> body = stored ? *stored : deflated(raw);
        simulator::zmslRecordHeader h;
        h.time = time;
        h.kind = kind;
        h.storedLength = spoil.storedLength >= 0 ? uint32_t(spoil.storedLength) : uint32_t(body.size());
        h.rawLength = spoil.rawLength >= 0 ? uint32_t(spoil.rawLength) : uint32_t(raw.size());
        putValue(bytes, h);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    // A telemetry record of random-looking bytes that brings the file to at least n bytes.
    zmslBuilder& padTo(size_t n, uint32_t time) {
        std::vector<uint8_t> raw;
        uint32_t x = 12345;
        while (bytes.size() + 17 + raw.size() / 2 < n + 64) {
            x = x * 1103515245u + 12345u;
            raw.push_back(static_cast<uint8_t>(x >> 16));
        }
        return record(time, simulator::zmslKindTelemetry, raw);
    }

    std::vector<uint8_t> bytes;
};

// A replay hook that keeps every message it is handed.
class recordingComponent : public simulator::componentInterface {
public:
    struct message_t {
        uint32_t kind;
        std::vector<uint8_t> bytes;
    };
    using simulator::componentInterface::componentInterface;

    void simulateMessage(uint32_t kind, const void* data, size_t size) override {
        std::lock_guard lock(mutex_);
        const auto* p = static_cast<const uint8_t*>(data);
        messages_.push_back({kind, std::vector<uint8_t>(p, p + size)});
    }
    std::vector<message_t> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return messages_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<message_t> messages_;
};

} // namespace kvTest
