#pragma once
// The telemetry table of a meteo session as an extension sees it: the
// record array with a column list to find the fields by ("tableOpen" for
// information, reading or writing in place) and the append of a decoded
// record, which reaches the session exactly as a built-in decoder's record.
#include "extensions/common/sdkObjects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace meteoSession {
class telemetryDataClass;
}
namespace kvBaseTypes {
struct RaeVector_t;
struct zmTelemetryRecordStruct;
} // namespace kvBaseTypes
namespace zmDecoders {
class decoderSession;
}

namespace ext {

#pragma pack(push, 1)
struct tableInfo_t {
    uint64_t size;
    uint64_t records;
    uint64_t columns;
    uint64_t recordSize;
    uint64_t recordCount;
};
struct columnRecord_t {
    uint64_t size;
    uint64_t next;
    char name[31];
    uint8_t type;
    uint64_t valueSize;
    uint64_t valueOffset;
    uint64_t validOffset;
};
#pragma pack(pop)
static_assert(sizeof(tableInfo_t) == 40 && sizeof(columnRecord_t) == 72, "the table blocks are fixed");

inline constexpr char tableModeInfo = 'i';
inline constexpr char tableModeRead = 'r';
inline constexpr char tableModeWrite = 'w';
inline constexpr int tableAppend = -1;

class tableInterface : public zmsdk::methodsList {
public:
    struct opened_t;

    tableInterface();
    virtual opened_t* open(char mode, tableInfo_t* info) = 0;
    virtual int close(opened_t* opened) = 0;
    virtual int manage(opened_t* opened, tableInfo_t* info, void* record, int operation) = 0;

    static void* tableOpen(zmsdk::sdkHandle_t table, char mode, tableInfo_t* info);
    static int tableClose(zmsdk::sdkHandle_t table, void* opened);
    static int tableManage(zmsdk::sdkHandle_t table, void* opened, tableInfo_t* info, void* record, int operation);
};

// What the table reaches of its session; each call may answer empty.
class tableSession {
public:
    virtual ~tableSession() = default;
    virtual std::shared_ptr<meteoSession::telemetryDataClass> telemetryData() = 0;
    // The linked locator's latest range, azimuth and elevation; false without
    // a locator or while it has none.
    virtual bool locatorSample(kvBaseTypes::RaeVector_t& out) = 0;
    // The session's entry for a decoded record; false without a session.
    virtual bool collect(kvBaseTypes::zmTelemetryRecordStruct& record) = 0;
};

// The session a decoder is made for (which outlives its decoder); null: a
// table without a session.
std::unique_ptr<tableSession> decoderSessionTable(zmDecoders::decoderSession* session);

class telemetryTable : public tableInterface {
public:
    explicit telemetryTable(std::unique_ptr<tableSession> session);
    ~telemetryTable() override;

    opened_t* open(char mode, tableInfo_t* info) override;
    int close(opened_t* opened) override;
    int manage(opened_t* opened, tableInfo_t* info, void* record, int operation) override;

    const std::vector<columnRecord_t>& columnRecords() const;

private:
    void buildColumns(const meteoSession::telemetryDataClass& data);
    void fillInfo(const meteoSession::telemetryDataClass& data, tableInfo_t& info) const;

    std::mutex columnsLock_;
    std::vector<columnRecord_t> columns_;
    bool columnsBuilt_ = false;
    const std::unique_ptr<tableSession> session_;
};

} // namespace ext
