#include "extensions/extObjects/telemetryTable.h"
#include "extensions/common/hostCall.h"

#include "dataContainers/telemetryDataClass.h"
#include "utilities/decoderInterfaces.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace ext {

namespace {

constexpr size_t columnNameLength = 30;

class decoderSessionLink : public tableSession {
public:
    explicit decoderSessionLink(zmDecoders::decoderSession* session) : session_(session) {}
    std::shared_ptr<meteoSession::telemetryDataClass> telemetryData() override {
        return session_ ? session_->getTelemetryData() : nullptr;
    }
    bool locatorSample(kvBaseTypes::RaeVector_t& out) override {
        return session_ && session_->locatorSample(out);
    }
    bool collect(kvBaseTypes::zmTelemetryRecordStruct& record) override {
        if (!session_)
            return false;
        session_->collectRecord(record);
        return true;
    }

private:
    zmDecoders::decoderSession* const session_;
};

} // namespace

std::unique_ptr<tableSession> decoderSessionTable(zmDecoders::decoderSession* session) {
    return std::make_unique<decoderSessionLink>(session);
}

struct tableInterface::opened_t {
    std::shared_ptr<meteoSession::telemetryDataClass> data;
    std::optional<meteoSession::tableLock> lock;
    char mode;
};

tableInterface::tableInterface() {
    addMethod("tableOpen", &tableInterface::tableOpen);
    addMethod("tableClose", &tableInterface::tableClose);
    addMethod("tableManage", &tableInterface::tableManage);
}

void* tableInterface::tableOpen(zmsdk::sdkHandle_t table, char mode, tableInfo_t* info) {
    return hostCall<void*>(nullptr, [&]() -> void* {
        auto* self = zmsdk::sdkExtensionObject::fromHandle<tableInterface>(table);
        return self ? self->open(mode, info) : nullptr;
    });
}

int tableInterface::tableClose(zmsdk::sdkHandle_t table, void* opened) {
    return hostCall<int>(zmsdk::sdkNotNow, [&]() -> int {
        auto* self = zmsdk::sdkExtensionObject::fromHandle<tableInterface>(table);
        return self ? self->close(static_cast<opened_t*>(opened)) : zmsdk::sdkNotFound;
    });
}

int tableInterface::tableManage(zmsdk::sdkHandle_t table, void* opened, tableInfo_t* info, void* record,
                                int operation) {
    return hostCall<int>(zmsdk::sdkNotNow, [&]() -> int {
        auto* self = zmsdk::sdkExtensionObject::fromHandle<tableInterface>(table);
        return self ? self->manage(static_cast<opened_t*>(opened), info, record, operation)
                    : zmsdk::sdkNotFound;
    });
}

telemetryTable::telemetryTable(std::unique_ptr<tableSession> session) : session_(std::move(session)) {
    if (auto table = session_ ? session_->telemetryData() : nullptr)
        buildColumns(*table);
}

telemetryTable::~telemetryTable() = default;

void telemetryTable::buildColumns(const meteoSession::telemetryDataClass& table) {
    std::lock_guard guard(columnsLock_);
    if (columnsBuilt_)
        return;
    const auto& descriptors = table.telemetry().allDescriptors();
    columns_.resize(descriptors.size());
    for (size_t i = 0; i < descriptors.size(); ++i) {
        columnRecord_t& column = columns_[i];
        std::memset(&column, 0, sizeof(column));
        column.size = sizeof(columnRecord_t);
        column.next = i + 1 < descriptors.size() ? reinterpret_cast<uint64_t>(&columns_[i + 1]) : 0;
        const std::string& name = descriptors[i].code;
        std::memcpy(column.name, name.data(), std::min(name.size(), columnNameLength));
        column.type = uint8_t(descriptors[i].kind);
        column.valueSize = uint64_t(descriptors[i].size);
        column.valueOffset = uint64_t(descriptors[i].valueOffset);
        column.validOffset = uint64_t(descriptors[i].flagOffset);
    }
    columnsBuilt_ = true;
}

const std::vector<columnRecord_t>& telemetryTable::columnRecords() const {
    return columns_;
}

void telemetryTable::fillInfo(const meteoSession::telemetryDataClass& table, tableInfo_t& info) const {
    info.size = sizeof(tableInfo_t);
    info.records = reinterpret_cast<uint64_t>(table.telemetry().records().data());
    info.columns = columns_.empty() ? 0 : reinterpret_cast<uint64_t>(columns_.data());
    info.recordSize = sizeof(kvBaseTypes::zmTelemetryRecordStruct);
    info.recordCount = table.telemetry().records().size();
}

tableInterface::opened_t* telemetryTable::open(char mode, tableInfo_t* info) {
    if (mode != tableModeInfo && mode != tableModeRead && mode != tableModeWrite)
        return nullptr;
    auto table = session_ ? session_->telemetryData() : nullptr;
    if (!table)
        return nullptr;
    buildColumns(*table);
    auto opened = std::make_unique<opened_t>();
    opened->data = table;
    opened->mode = mode;
    opened->lock.emplace(mode == tableModeWrite ? table->lockWrite() : table->lockRead());
    if (info)
        fillInfo(*table, *info);
    if (mode == tableModeInfo)
        return nullptr;
    return opened.release();
}

int telemetryTable::close(opened_t* opened) {
    if (!opened)
        return zmsdk::sdkNotFound;
    delete opened;
    return zmsdk::sdkOk;
}

int telemetryTable::manage(opened_t* opened, tableInfo_t* info, void* record, int operation) {
    if (operation == tableAppend && record && !opened) {
        if (!session_)
            return zmsdk::sdkWrongObject;
        kvBaseTypes::zmTelemetryRecordStruct copy;
        std::memcpy(&copy, record, sizeof(copy));
        kvBaseTypes::RaeVector_t rae;
        if (session_->locatorSample(rae)) {
            copy.rae = rae;
            copy.raeValid = true;
        }
        if (!session_->collect(copy))
            return zmsdk::sdkWrongObject;
        if (info) {
            if (auto table = session_->telemetryData()) {
                auto lock = table->lockRead();
                fillInfo(*table, *info);
            }
        }
        return zmsdk::sdkOk;
    }
    if (!opened || opened->mode != tableModeWrite)
        return zmsdk::sdkNotNow;
    if (info)
        fillInfo(*opened->data, *info);
    return zmsdk::sdkOk;
}

} // namespace ext
