#include "dataContainers/telemetryDataClass.h"

#include "logControl/processLogger.h"
#include "dataContainers/groundInversions.h"
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryColumns.h"
#include "dataContainers/telemetryDataStream.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "dataContainers/windSpecPoints.h"
#include "options/kvOptionsHolder.h"
#include "utilities/growingBuffer.h"
#include "utilities/telemetryRecordCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <type_traits>

KV_LOG_GROUP("tmData", "Telemetry data", 4);

namespace meteoSession {

namespace {

constexpr size_t recordImageSize = sizeof(kvBaseTypes::zmTelemetryRecordStruct);
static_assert(sizeof(kvBaseTypes::zmTelemetryRecordStruct) <= tableStream::maxRecordBytes &&
              sizeof(kvBaseTypes::zmLocalWeatherStationData_t) <= tableStream::maxRecordBytes);

// A block built under the table's lock and handed over after it is released.
struct recoveryBlock_t {
    int32_t key = 0;
    std::vector<char> bytes;
    int32_t version = 0;
};

// Count first, content second; the count is corrected when fewer (or more)
// items went out than announced.
void fixCount(std::vector<char>& block, uint32_t written) {
    for (int b = 0; b < 4; ++b)
        block[static_cast<size_t>(b)] = static_cast<char>((written >> (8 * b)) & 0xFF);
}

std::vector<char> countedBlock(uint32_t count, const std::ostringstream& content) {
    std::vector<char> block;
    tableStream::putUint32(block, count);
    const std::string s = content.str();
    block.insert(block.end(), s.begin(), s.end());
    return block;
}

} // namespace

// ---------------------------------------------------------------- life cycle

telemetryDataClass::telemetryDataClass(bool buildDescriptionsNow, bool createExtended,
                                       const std::string& name, recoveryOwner* application,
                                       telemetryTableOwner* notifier)
    : recoverable(name, application), notifier_(notifier) {
    if (!name.empty())
        announceRecoveryKeys(false);
    if (buildDescriptionsNow)
        buildDescriptions();
    if (createExtended) {
        createExtendedContainers();
        if (!name.empty())
            announceRecoveryKeys(true);
    }
    applyDataIfaceCBacks();
}

telemetryDataClass::telemetryDataClass(const telemetryDataClass& source)
    : telemetryDataClass(source, source.lockRead()) {}

telemetryDataClass::telemetryDataClass(const telemetryDataClass& source, const tableLock& sourceLock)
    : recoverable(std::string(), nullptr) {
    // Held for the whole copy. The rows are shared, not copied: whichever table is locked for
    // writing next takes rows of its own. A caller that holds the source for writing may go on
    // changing it under the same token, so it gets a copy.
    if (sourceLock.writes()) {
        records_.records() = source.records_.records();
        localWeather_.records() = source.localWeather_.records();
    } else {
        records_.shareRecordsOf(source.records_);
        localWeather_.shareRecordsOf(source.localWeather_);
    }
    records_.descriptorList() = source.records_.allDescriptors();
    localWeather_.descriptorList() = source.localWeather_.allDescriptors();
    applyDataIfaceCBacks();
    for (const auto& container : source.extended_) {
        auto fresh = container->createNew(this);
        if (!fresh)
            continue;
        indexBasedExtendedDataBase* raw = fresh.get();
        extended_.push_back(std::move(fresh));
        bindDirectReference(raw);
    }
    if (source.options_)
        options_ = kvOptions::kvOptionsHolder::makeCopy(source.options_);
    changeCounter_.store(source.changeCounter_.load());
    startIndex_.store(source.startIndex_.load());
    finalIndex_.store(source.finalIndex_.load());
    dataLocks_ = source.dataLocks_;
    notifyDataChanged();
}

std::shared_ptr<telemetryDataClass> telemetryDataClass::makeSnapshot(const telemetryDataClass& source,
                                                                     const tableLock* held) {
    const tableSection section(source, held);
    std::shared_ptr<telemetryDataClass> copy(new telemetryDataClass(source, section.lock()));
    // The copy made its containers in the source's order.
    for (size_t i = 0; i < source.extended_.size() && i < copy->extended_.size(); ++i) {
        auto& from = *source.extended_[i];
        if (!from.isStorable() || from.size() == 0)
            continue;
        std::stringstream image;
        int32_t bytes = 0;
        int32_t count = 0;
        if (!from.save(image, bytes, count) ||
            !copy->extended_[i]->load(image, static_cast<uint32_t>(bytes), static_cast<uint32_t>(count)))
            KVLOG_W << "Snapshot without " << from.name() << ": its points could not be copied";
    }
    return copy;
}

telemetryDataClass::~telemetryDataClass() {
    // Before anything goes: the recovery saver may be asking for the blocks.
    leaveRecovery();
    // The session may be half destroyed already: the final clear must not
    // wake its worker.
    hooks_ = {};
    extended_.clear();
    spTemp_ = nullptr;
    spHumi_ = nullptr;
    spSpd_ = nullptr;
    spDir_ = nullptr;
    inversions_ = nullptr;
    clearContents();
    options_.reset();
}

void telemetryDataClass::setSessionHooks(sessionHooks_t hooks) {
    hooks_ = std::move(hooks);
}

void telemetryDataClass::createExtendedContainers() {
    // Creation order fixes the recovery keys: 2 inversions, 3 temperature,
    // 4 humidity, 5 wind speed, 6 wind direction.
    std::unique_ptr<indexBasedExtendedDataBase> made[] = {
        std::make_unique<idxOngroundInversions>(this), std::make_unique<idxSpecPointsTemp>(this),
        std::make_unique<idxSpecPointsHumi>(this), std::make_unique<idxSpecPointsSpd>(this),
        std::make_unique<idxSpecPointsDir>(this)};
    for (auto& container : made) {
        indexBasedExtendedDataBase* raw = container.get();
        extended_.push_back(std::move(container));
        bindDirectReference(raw);
    }
}

void telemetryDataClass::bindDirectReference(indexBasedExtendedDataBase* container) {
    const std::string name = container->name();
    if (name == "spTemp")
        spTemp_ = dynamic_cast<idxSpecPointsTemp*>(container);
    else if (name == "spHumi")
        spHumi_ = dynamic_cast<idxSpecPointsHumi*>(container);
    else if (name == "spSpd")
        spSpd_ = dynamic_cast<idxSpecPointsSpd*>(container);
    else if (name == "spDir")
        spDir_ = dynamic_cast<idxSpecPointsDir*>(container);
    else if (name == "ogInverss")
        inversions_ = dynamic_cast<idxOngroundInversions*>(container);
}

void telemetryDataClass::announceRecoveryKeys(bool withExtended) {
    if (withExtended) {
        for (size_t i = 0; i < extended_.size(); ++i)
            saveRecoveryData(keyExtendedFirst + static_cast<int32_t>(i), nullptr, 0, -1);
        // Announced last: a restore hands the blocks back in this order, and loading a list
        // starts its walk afresh.
        saveRecoveryData(keyWalkStates, nullptr, 0, -1);
        return;
    }
    for (int32_t key : {keyRecords, keyIndexes, keyOptions, keyDataLocks, keyLocalWeather})
        saveRecoveryData(key, nullptr, 0, -1);
}

bool telemetryDataClass::doClear(const tableLock& held) {
    const tableSection section(*this, &held, tableLock::access_t::write);
    clearContents();
    return true;
}

void telemetryDataClass::clearContents() {
    records_.clearRecords();
    options_.reset();
    localWeather_.clearRecords();
    startIndex_.store(-1);
    finalIndex_.store(-1);
    savedOptionsCounter_.store(-3);
    checkTemperature_.store(checkValueUnset);
    checkHumidity_.store(checkValueUnset);
    for (auto& container : extended_)
        container->clear();
    dataLocks_.clear();
    notifyDataChanged();
}

void telemetryDataClass::clear(const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    doClear(section.lock());
}

void telemetryDataClass::clearData(const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    clearExtendedData(&section.lock());
    dataLocks_.clear();
    records_.clearRecords();
}

// ---------------------------------------------------------------- guards

tableLock telemetryDataClass::lockRead() const {
    // A reader token never writes through its table pointer.
    return tableLock(const_cast<telemetryDataClass&>(*this), tableLock::access_t::read);
}

tableLock telemetryDataClass::lockWrite() {
    return tableLock(*this, tableLock::access_t::write);
}

void telemetryDataClass::ownRowsForWriting() {
    records_.ownRecords();
    localWeather_.ownRecords();
}

void telemetryDataClass::notifyDataChanged() {
    // Only the writer itself can find its own id here, and only while it holds the lock.
    if (writerThread_.load() == std::this_thread::get_id()) {
        changedInSection_ = true;
        return;
    }
    announceChange();
}

void telemetryDataClass::announceChange() {
    changeCounter_.fetch_add(1);
    stateFlags_.fetch_or(stateDataChanged);
    if (hooks_.wakeWorker)
        hooks_.wakeWorker();
}

void telemetryDataClass::setStateFlags(int32_t bits, bool set) {
    if (set)
        stateFlags_.fetch_or(bits);
    else
        stateFlags_.fetch_and(~bits);
}

// ---------------------------------------------------------------- indexes

int32_t telemetryDataClass::beginIndex() const {
    const size_t n = records_.size();
    const int32_t start = startIndex_.load();
    if (n == 0 || start < 0)
        return 0;
    if (static_cast<size_t>(start) >= n)
        return static_cast<int32_t>(n - 1);
    return start;
}

int32_t telemetryDataClass::endIndex() const {
    const size_t n = records_.size();
    const int32_t start = startIndex_.load();
    int32_t final = finalIndex_.load();
    if (final >= 0 && start >= 0 && final < start) {
        finalIndex_.compare_exchange_strong(final, -1);
        final = -1;
    }
    if (final >= 0 && static_cast<size_t>(final) < n)
        return final;
    return n == 0 ? 0 : static_cast<int32_t>(n - 1);
}

size_t telemetryDataClass::workRangeSize() const {
    const size_t n = records_.size();
    if (n == 0)
        return 0;
    const int32_t start = startIndex_.load();
    int32_t final = finalIndex_.load();
    if (final >= 0 && start >= 0 && final < start) {
        finalIndex_.compare_exchange_strong(final, -1);
        final = -1;
    }
    const size_t endExclusive =
        (final >= 0 && static_cast<size_t>(final) < n) ? static_cast<size_t>(final) + 1 : n;
    const auto begin = static_cast<size_t>(beginIndex());
    const size_t size = endExclusive > begin ? endExclusive - begin : 0;
    return std::min(size, n);
}

void telemetryDataClass::startIndex(int32_t index, const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    if (index == startIndex_.load())
        return;
    startIndex_.store(index);
    resetExtendedProcessing(&section.lock());
    KVLOGO_I << "Start point change, idx = " << index << " locked = " << (held ? "Y" : "N");
    setStateFlags(stateStartIndexChanged, true);
    notifyDataChanged();
}

void telemetryDataClass::setEndIndex(int32_t index, const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    finalIndex_.store(index);
    cutExtendedToEndIndex(&section.lock());
    notifyDataChanged();
}

void telemetryDataClass::indexDataProcessDataToIdx(size_t index, bool isFinalIndex, const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    KVLOGO_V << "indexDataProcessDataToIdx, idx=" << index
             << " isFinalIndex=" << (isFinalIndex ? "Yes" : "No")
             << " telemetryLocked=" << (held ? "Yes" : "No");
    try {
        for (auto& container : extended_)
            container->processDataToIdx(index, isFinalIndex);
    } catch (const std::out_of_range& e) {
        KVLOGO_E << "In index data processing exception: " << e.what();
    }
}

// ---------------------------------------------------------------- records

void telemetryDataClass::appendRecord(const record_t& record, const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    auto& rows = records_.records();
    kvUtils::prepareAppend(rows);
    rows.push_back(record);
    notifyDataChanged();
}

bool telemetryDataClass::getRecord(record_t& out, int32_t index, const tableLock* held) const {
    const tableSection section(*this, held);
    const auto& list = records_.records();
    if (list.empty())
        return false;
    const size_t at = index < 0 ? list.size() - 1 : static_cast<size_t>(index);
    if (at >= list.size())
        return false;
    out = list[at];
    return true;
}

void telemetryDataClass::appendLocalWeather(const localWeather_t& reading, const std::string& sourceName) {
    const auto lock = lockWrite();
    localWeather_.records().push_back(reading);
    if (options_)
        options_->setString("lws.src", sourceName, false);
    notifyDataChanged();
}

// ---------------------------------------------------------------- columns

void telemetryDataClass::buildDescriptions() {
    const auto lock = lockWrite();
    appendColumnDescriptions(records_, localWeather_);
    notifyDataChanged();
}

void telemetryDataClass::applyDataIfaceCBacks() {
    records_.setFirstIndexHook([this] { return beginIndex(); });
    records_.setLastIndexHook([this] { return endIndex(); });
}

// ---------------------------------------------------------------- extended data

indexBasedExtendedDataBase* telemetryDataClass::findExtendedData(const std::string& name) const {
    for (const auto& container : extended_)
        if (container->name() == name)
            return container.get();
    return nullptr;
}

void telemetryDataClass::forEachExtended(const tableLock* held,
                                         const std::function<void(indexBasedExtendedDataBase&)>& call) {
    const tableSection section(*this, held, tableLock::access_t::write);
    for (auto& container : extended_)
        call(*container);
}

void telemetryDataClass::resetExtendedProcessing(const tableLock* held) {
    forEachExtended(held, [](indexBasedExtendedDataBase& c) { c.resetProcessing(); });
}

void telemetryDataClass::cutExtendedToEndIndex(const tableLock* held) {
    forEachExtended(held, [](indexBasedExtendedDataBase& c) { c.cutToEndIndex(); });
}

void telemetryDataClass::clearExtendedData(const tableLock* held) {
    forEachExtended(held, [](indexBasedExtendedDataBase& c) { c.clear(); });
}

void telemetryDataClass::refreshExtendedData(const tableLock* held) {
    forEachExtended(held, [](indexBasedExtendedDataBase& c) { c.refresh(); });
}

void telemetryDataClass::removeExtraPoints(size_t index, const tableLock* held) {
    forEachExtended(held, [index](indexBasedExtendedDataBase& c) { c.removeExtra(index); });
}

// ---------------------------------------------------------------- options

telemetryDataClass::optionsPtr_t telemetryDataClass::options() const {
    return options_;
}

void telemetryDataClass::setOptions(optionsPtr_t holder, const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    savedOptionsCounter_.store(-3);
    options_ = std::move(holder);
    notifyDataChanged();
}

// ---------------------------------------------------------------- data locks

void telemetryDataClass::addDataLock(const kvBaseTypes::dataLock_t& lock, const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    if (lock.removeExtra())
        removeExtraPoints(static_cast<size_t>(static_cast<uint32_t>(lock.toIndex())), &section.lock());
    // Ranges merge only when they overlap or touch: joining across a gap
    // would lock records nobody chose.
    kvBaseTypes::mergeDataLock(dataLocks_, lock);
    refreshLockMarks(&section.lock());
}

bool telemetryDataClass::getDataLock(size_t n, kvBaseTypes::dataLock_t& out, const tableLock* held) const {
    const tableSection section(*this, held);
    if (n >= dataLocks_.size())
        return false;
    out = dataLocks_[n];
    return true;
}

bool telemetryDataClass::setDataLock(size_t n, const kvBaseTypes::dataLock_t& lock, const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    if (n >= dataLocks_.size())
        return false;
    dataLocks_[n] = lock;
    refreshLockMarks(&section.lock());
    return true;
}

void telemetryDataClass::removeDataLock(size_t n, const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    if (n >= dataLocks_.size())
        return;
    dataLocks_.erase(dataLocks_.begin() + static_cast<std::ptrdiff_t>(n));
    refreshLockMarks(&section.lock());
}

size_t telemetryDataClass::dataLocksCount(const tableLock* held) const {
    const tableSection section(*this, held);
    return dataLocks_.size();
}

void telemetryDataClass::clearDataLocks(const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    dataLocks_.clear();
}

bool telemetryDataClass::isIndexLocked(size_t index) const {
    return kvBaseTypes::isIndexLocked(dataLocks_, static_cast<int64_t>(index));
}

bool telemetryDataClass::isRecordLocked(size_t index) const {
    const auto& list = records_.records();
    return index < list.size() && list[index].locked;
}

void telemetryDataClass::refreshLockMarks(const tableLock* held) {
    const tableSection section(*this, held, tableLock::access_t::write);
    markLockedRecords();
}

void telemetryDataClass::markLockedRecords() {
    auto& list = records_.records();
    for (size_t i = 0; i < list.size(); ++i)
        list[i].locked = isIndexLocked(i);
}

bool telemetryDataClass::saveDataLocks(std::ostream& out, uint32_t& bytes, uint32_t& lockCount) const {
    bytes = 0;
    lockCount = 0;
    for (const auto& lock : dataLocks_) {
        bytes += lock.writeTo(out);
        ++lockCount;
    }
    return static_cast<bool>(out);
}

bool telemetryDataClass::loadDataLocks(std::istream& in, uint32_t byteBudget, uint32_t lockCount) {
    dataLocks_.clear();
    uint32_t budget = byteBudget;
    bool ok = true;
    for (uint32_t i = 0; i < lockCount && ok; ++i) {
        kvBaseTypes::dataLock_t lock;
        uint32_t consumed = 0;
        ok = lock.readFrom(in, budget, consumed);
        if (ok) {
            budget -= consumed;
            dataLocks_.push_back(std::move(lock));
        }
    }
    markLockedRecords();
    return ok && budget == 0;
}

// ---------------------------------------------------------------- stream forms

bool telemetryDataClass::saveRecords(std::ostream& out, uint32_t& bytes, uint32_t& recordCount,
                                     bool pack) const {
    tableStream::tableImage_t image;
    image.startIndex = startIndex_.load();
    image.finalIndex = finalIndex_.load();
    image.records = records_.records().data();
    image.count = records_.size();
    image.recordSize = sizeof(record_t);
    image.columns = &records_.allDescriptors();
    const bool ok = tableStream::writeTable(out, image, pack, bytes, recordCount);
    if (!ok)
        KVLOGO_W << "Telemetry stream form not written, " << recordCount << " records out";
    return ok;
}

bool telemetryDataClass::saveLocalWeather(std::ostream& out, uint32_t& bytes, uint32_t& recordCount,
                                          bool pack, const progressCallback_t& progress) const {
    tableStream::tableImage_t image;
    image.startIndex = startIndex_.load();
    image.finalIndex = finalIndex_.load();
    image.records = localWeather_.records().data();
    image.count = localWeather_.size();
    image.recordSize = sizeof(localWeather_t);
    image.columns = &localWeather_.allDescriptors();
    return tableStream::writeTable(out, image, pack, bytes, recordCount, progress);
}

void telemetryDataClass::failStreamLoad() {
    clearContents();
}

namespace {

// Reads one described table of the stream form into its (empty) vector.
template <typename Table, typename Check>
bool readDescribedTable(std::istream& in, uint32_t byteBudget, uint32_t recordCount, Table& table,
                        int32_t& start, int32_t& final, const Check& accept) {
    using row_t = typename std::remove_reference_t<decltype(table.records())>::value_type;
    auto& list = table.records();
    std::function<bool(size_t, const void*)> check;
    if (accept)
        check = [&accept](size_t i, const void* row) { return accept(i, *static_cast<const row_t*>(row)); };
    return tableStream::readTable(
        in, byteBudget, recordCount, table.allDescriptors(), sizeof(row_t), start, final,
        [&list]() -> void* {
            // Value-initialised in place: the padding is zero, so a
            // record read back is written again byte for byte.
            row_t& r = list.emplace_back();
            r.clear();
            return &r;
        },
        [&list](size_t count) { list.reserve(list.size() + count); }, check);
}

} // namespace

bool telemetryDataClass::loadRecords(std::istream& in, uint32_t byteBudget, uint32_t recordCount,
                                     const rowCheck_t<record_t>& accept) {
    int32_t start = -1;
    int32_t final = -1;
    // Read first: the indexes it fills are passed on by value.
    const bool ok = readDescribedTable(in, byteBudget, recordCount, records_, start, final, accept);
    return acceptStreamLoad(ok, "Telemetry", start, final);
}

bool telemetryDataClass::loadLocalWeather(std::istream& in, uint32_t byteBudget, uint32_t recordCount,
                                          const rowCheck_t<localWeather_t>& accept) {
    int32_t start = -1;
    int32_t final = -1;
    // Read first: the indexes it fills are passed on by value.
    const bool ok = readDescribedTable(in, byteBudget, recordCount, localWeather_, start, final, accept);
    return acceptStreamLoad(ok, "Local weather", start, final);
}

bool telemetryDataClass::acceptStreamLoad(bool ok, const char* what, int32_t start, int32_t final) {
    if (!ok) {
        KVLOGO_W << what << " stream form rejected";
        failStreamLoad();
        return false;
    }
    startIndex_.store(start);
    finalIndex_.store(final);
    notifyDataChanged();
    return true;
}

// ---------------------------------------------------------------- recovery

void telemetryDataClass::saveRecoveryBlocks(const tableLock* held, const progressCallback_t& progress) {
    auto report = [&progress](int32_t mark, int32_t value) {
        if (progress)
            progress(mark, value);
    };
    // Copies and stand-alone tables take no part in recovery.
    if (!isRegistered())
        return;
    const std::lock_guard saving(recoverySaveMutex_);
    const auto handedAt = recoveryNow();
    std::vector<recoveryBlock_t> blocks;
    int32_t imagesVersion = 0;
    bool imagesBuilt = false;
    optionsPtr_t holder;
    {
        // Built under the reader lock, handed over after it is released: the
        // decoder thread waits for the writer lock only while bytes are copied.
        const tableSection section(*this, held);
        const int32_t version = changeCounter_.load();

        report(1, 0);
        // Every change to the records bumps the counter: unchanged, the controller has them.
        if (version != handedImagesVersion_) {
            const auto& list = records_.records();
            const auto* rows = reinterpret_cast<const uint8_t*>(list.data());
            const size_t size = list.size() * recordImageSize;
            // Rows are changed in place by many hands; a comparison with what was handed over
            // finds them, and only they and the new rows are copied, here and by the controller.
            const size_t kept = std::min(size, recoveryImages_.size());
            changedImages_.clear();
            auto mark = [this](size_t offset, size_t length) {
                if (!changedImages_.empty() &&
                    changedImages_.back().first + changedImages_.back().second == offset)
                    changedImages_.back().second += length;
                else
                    changedImages_.emplace_back(offset, length);
            };
            constexpr size_t runBytes = 64 * recordImageSize;
            for (size_t at = 0; at < kept; at += runBytes) {
                const size_t length = std::min(runBytes, kept - at);
                if (std::memcmp(rows + at, recoveryImages_.data() + at, length) != 0)
                    mark(at, length);
            }
            if (size > kept)
                mark(kept, size - kept);
            kvUtils::patchFromImage(recoveryImages_, rows, size, changedImages_, [](size_t) {});
            imagesVersion = version;
            imagesBuilt = true;
            recoveryImageCopies_.fetch_add(1);
        }

        // A lock or a list changes in place without a change counter (an operator's edit, a
        // maximum wind found among the points), and the controller keeps a block of the same
        // length and version as it was: for these the bytes decide the version.
        auto versioned = [this](int32_t key, std::vector<char> bytes) {
            handedBlock_t& handed = handedBlocks_[key];
            if (bytes != handed.bytes) {
                handed.bytes = bytes;
                ++handed.version;
            }
            return recoveryBlock_t{key, std::move(bytes), handed.version};
        };

        report(2, 0);
        std::vector<char> indexes;
        tableStream::putInt32(indexes, startIndex_.load());
        tableStream::putInt32(indexes, finalIndex_.load());
        blocks.push_back({keyIndexes, std::move(indexes), version});

        report(3, 0);
        {
            std::ostringstream content;
            uint32_t bytes = 0;
            uint32_t written = 0;
            saveDataLocks(content, bytes, written);
            auto block = countedBlock(static_cast<uint32_t>(dataLocks_.size()), content);
            fixCount(block, written);
            blocks.push_back(versioned(keyDataLocks, std::move(block)));
        }

        report(4, 0);
        {
            std::ostringstream content;
            uint32_t bytes = 0;
            uint32_t written = 0;
            report(4, 1);
            saveLocalWeather(content, bytes, written, false);
            report(4, 2);
            auto block = countedBlock(static_cast<uint32_t>(localWeather_.size()), content);
            fixCount(block, written);
            report(4, 3);
            blocks.push_back({keyLocalWeather, std::move(block), version});
        }

        report(5, 0);
        for (size_t i = 0; i < extended_.size(); ++i) {
            auto& container = *extended_[i];
            std::ostringstream content;
            int32_t bytes = 0;
            int32_t written = 0;
            container.save(content, bytes, written);
            auto block = countedBlock(static_cast<uint32_t>(container.size()), content);
            fixCount(block, static_cast<uint32_t>(written));
            blocks.push_back(versioned(keyExtendedFirst + static_cast<int32_t>(i), std::move(block)));
        }
        if (!extended_.empty()) {
            // Taken with the lists under the same lock: the walk goes on from exactly these.
            std::vector<char> states;
            tableStream::putUint32(states, static_cast<uint32_t>(extended_.size()));
            for (const auto& container : extended_) {
                std::vector<char> state;
                container->saveWalkState(state);
                tableStream::putUint32(states, static_cast<uint32_t>(state.size()));
                states.insert(states.end(), state.begin(), state.end());
            }
            blocks.push_back(versioned(keyWalkStates, std::move(states)));
        }
        report(6, 0);
        holder = options_;
    }

    // The images are changed only here, under recoverySaveMutex_: read without the table's lock.
    if (imagesBuilt)
        handedImagesVersion_ = patchRecoveryData(keyRecords, recoveryImages_, changedImages_,
                                                 handedImagesVersion_, imagesVersion)
                                   ? imagesVersion
                                   : -1;
    for (const auto& b : blocks)
        saveRecoveryData(b.key, b.bytes.data(), static_cast<int32_t>(b.bytes.size()), b.version);
    recoveryHandedAt_.store(handedAt.time_since_epoch().count());

    // The holder serialises its own access; no table lock needed here.
    if (!holder) {
        saveRecoveryData(keyOptions, nullptr, 0, -1);
        savedOptionsCounter_.store(-1);
        return;
    }
    const int32_t counter = holder->changeCounter();
    if (savedOptionsCounter_.exchange(counter) == counter)
        return;
    std::ostringstream content;
    uint64_t bytes = 0;
    uint32_t written = 0;
    holder->writeToStream(content, bytes, written);
    auto block = countedBlock(static_cast<uint32_t>(holder->count()), content);
    fixCount(block, written);
    saveRecoveryData(keyOptions, block.data(), static_cast<int32_t>(block.size()), counter);
}

bool telemetryDataClass::recoveryHandOverOlderThan(std::chrono::steady_clock::duration age) const {
    const auto at = recoveryHandedAt_.load();
    if (at == std::numeric_limits<std::chrono::steady_clock::rep>::lowest())
        return true;
    const std::chrono::steady_clock::time_point handed{std::chrono::steady_clock::duration(at)};
    return recoveryNow() - handed > age;
}

void telemetryDataClass::setRecoveryClock(recoveryClock_t clock) {
    const std::lock_guard lock(recoveryClockMutex_);
    recoveryClock_ = std::move(clock);
}

std::chrono::steady_clock::time_point telemetryDataClass::recoveryNow() const {
    const std::lock_guard lock(recoveryClockMutex_);
    return recoveryClock_ ? recoveryClock_() : std::chrono::steady_clock::now();
}

void telemetryDataClass::handOverRecoveryData() {
    saveRecoveryBlocks(noLockHeld);
}

bool telemetryDataClass::restoreRecoveryData(int32_t key, std::istream& in, uint64_t size) {
    const auto lock = lockWrite();
    const bool ok = restoreLocked(key, in, size, lock);
    if (!ok) {
        const char* part = key == keyRecords        ? "the records"
                           : key == keyLocalWeather ? "the local weather readings"
                           : key == keyIndexes      ? "the start and end index"
                           : key == keyDataLocks    ? "the data locks"
                           : key == keyOptions      ? "the session options"
                           : key == keyWalkStates   ? "where the special-point searches stood"
                                                    : "one list of special points";
        KVLOGO_E << "Recovery block " << key << " of " << getName() << " damaged: " << part << " lost";
    }
    return ok;
}

bool telemetryDataClass::restoreLocked(int32_t key, std::istream& in, uint64_t size, const tableLock& held) {
    // Blocks are restored with the budget of a 32-bit count; anything larger
    // cannot have been written by this table.
    auto budgetAfterCount = [size](uint32_t& budget) {
        if (size < 4 || size - 4 > UINT32_MAX)
            return false;
        budget = static_cast<uint32_t>(size - 4);
        return true;
    };

    if (key == keyRecords) {
        if (size % recordImageSize != 0)
            return false;
        const uint64_t count = size / recordImageSize;
        // Read record by record so a block claiming more than it holds fails
        // at its end instead of allocating the claimed size up front.
        std::vector<record_t> restored;
        bool ok = true;
        char image[recordImageSize];
        for (uint64_t i = 0; i < count; ++i) {
            if (!in.read(image, recordImageSize)) {
                ok = false;
                break;
            }
            restored.push_back(record_t::fromImage(image));
            // A block that passes its check may still hold values no sounding has: the same
            // check as a data file's records.
            const std::string found = kvBaseTypes::impossibleValue(restored.back());
            if (!found.empty()) {
                KVLOGO_E << "Recovery block " << key << " of " << getName() << " refused: record " << i + 1
                         << " of " << count << " is damaged: " << found;
                ok = false;
                break;
            }
        }
        if (ok)
            records_.records().swap(restored);
        else
            records_.records().clear();
        notifyDataChanged();
        return ok;
    }
    if (key == keyOptions) {
        if (size == 0) {
            if (hooks_.linkSessionOptions)
                hooks_.linkSessionOptions({});
            setOptions({}, &held);
            return true;
        }
        if (!hooks_.sessionOptions)
            return false;
        optionsPtr_t holder = hooks_.sessionOptions();
        uint32_t count = 0;
        uint32_t budget = 0;
        if (!holder || !budgetAfterCount(budget) || !tableStream::readUint32(in, count))
            return false;
        if (!holder->readFromStream(in, budget, count))
            return false;
        if (hooks_.linkSessionOptions)
            hooks_.linkSessionOptions(holder);
        setOptions(holder, &held);
        return true;
    }
    if (key == keyIndexes) {
        int32_t start = -1;
        int32_t final = -1;
        // An empty block was announced and never saved; a short one is damaged.
        const bool ok = size == 0 || (size >= 8 && tableStream::readInt32(in, start) &&
                                      tableStream::readInt32(in, final));
        if (!ok || size == 0) {
            start = -1;
            final = -1;
        }
        if (final >= 0 && (final < start || static_cast<size_t>(final) >= records_.size())) {
            start = -1;
            final = -1;
        }
        startIndex_.store(start);
        finalIndex_.store(final);
        return ok;
    }
    if (key == keyDataLocks) {
        uint32_t count = 0;
        uint32_t budget = 0;
        if (!budgetAfterCount(budget) || !tableStream::readUint32(in, count))
            return false;
        return loadDataLocks(in, budget, count);
    }
    if (key == keyLocalWeather) {
        uint32_t count = 0;
        uint32_t budget = 0;
        if (!budgetAfterCount(budget) || !tableStream::readUint32(in, count))
            return false;
        // Not through loadLocalWeather: a failed stream load there empties the
        // whole table, and here only the readings are lost.
        localWeather_.records().clear();
        int32_t start = -1;
        int32_t final = -1;
        const rowCheck_t<localWeather_t> possible = [this, key, count](size_t i,
                                                                       const localWeather_t& reading) {
            const std::string found = kvBaseTypes::impossibleValue(reading);
            if (!found.empty())
                KVLOGO_E << "Recovery block " << key << " of " << getName() << " refused: reading " << i + 1
                         << " of " << count << " is damaged: " << found;
            return found.empty();
        };
        if (!readDescribedTable(in, budget, count, localWeather_, start, final, possible)) {
            localWeather_.records().clear();
            notifyDataChanged();
            return false;
        }
        notifyDataChanged();
        return true;
    }
    if (key >= keyExtendedFirst && static_cast<size_t>(key - keyExtendedFirst) < extended_.size()) {
        uint32_t count = 0;
        uint32_t budget = 0;
        if (!budgetAfterCount(budget) || !tableStream::readUint32(in, count))
            return false;
        auto& container = *extended_[static_cast<size_t>(key - keyExtendedFirst)];
        if (!container.load(in, budget, count))
            return false;
        // What a list derives from its points (where its tropopause stands) is not in its block.
        container.refresh();
        return true;
    }
    if (key == keyWalkStates) {
        // An empty block was announced and never saved: every walk starts afresh.
        if (size == 0)
            return true;
        uint32_t count = 0;
        uint32_t budget = 0;
        if (!budgetAfterCount(budget) || !tableStream::readUint32(in, count) || count != extended_.size())
            return false;
        for (auto& container : extended_) {
            uint32_t length = 0;
            if (budget < 4 || !tableStream::readUint32(in, length) || length > budget - 4)
                return false;
            budget -= 4 + length;
            std::string bytes(length, '\0');
            if (!in.read(bytes.data(), static_cast<std::streamsize>(length)))
                return false;
            std::istringstream state(bytes);
            if (!container->loadWalkState(state, length))
                return false;
        }
        return true;
    }
    return true;
}

// ---------------------------------------------------------------- text macros

// The attribute view only reads here.
double telemetryDataClass::flyBeginTime() const {
    return sessionAttributes(const_cast<telemetryDataClass&>(*this)).flyBeginTime();
}

double telemetryDataClass::meteoFlyBeginTime() const {
    return sessionAttributes(const_cast<telemetryDataClass&>(*this)).nominalLaunchHour();
}

} // namespace meteoSession
