#pragma once
// Vectors of fixed-layout records with a description of every field, so that
// views, scripts, files and importers read and write fields by their code
// without knowing the record type.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvBaseTypes {

struct zmFieldDescriptorStruct {
    enum : int32_t { kindInteger = 0, kindFloat = 2, kindText = 3, kindRaw = 4 };

    // Renders a field where the default rendering does not fit (times, typed
    // extra values): (descriptor, pointer to the field's value, validity).
    using textAccessorFunction =
        std::function<std::string(const zmFieldDescriptorStruct&, const void*, bool)>;

    int32_t valueOffset = 0;
    int32_t flagOffset = 0; // one flag byte; 0 = the field has no flag
    int32_t size = 0;       // bytes of the value
    int32_t kind = kindInteger;
    std::string code; // unique within the record type ("lat", "tmprf", "#exv")
    std::string caption;
    int32_t viewFlags = 0; // column sets the field is shown in; 0 = none
    textAccessorFunction textAccessor;

    zmFieldDescriptorStruct() = default;
    zmFieldDescriptorStruct(int32_t valueOffset, int32_t flagOffset, int32_t size, int32_t kind,
                            std::string code, std::string caption, int32_t viewFlags);

    bool hasFlag() const { return flagOffset != 0; }
};

using fieldDescriptorList = std::vector<zmFieldDescriptorStruct>;

// Generic read access to a described record vector.
class descriptedStrVectorIface {
public:
    virtual ~descriptedStrVectorIface() = default;

    // Copies of the descriptors whose view flags share a bit with the mask.
    virtual fieldDescriptorList descriptors(int32_t mask) const;
    // The first descriptor with exactly this code, or null.
    virtual const zmFieldDescriptorStruct* findDescriptor(const std::string& code) const;
    virtual const zmFieldDescriptorStruct* findDescriptor(const char* code) const;
    virtual const zmFieldDescriptorStruct* findDescriptor(std::string_view code) const;
    virtual const fieldDescriptorList& allDescriptors() const = 0;
    virtual size_t size() const;
    // No range check: callers stay below size().
    virtual const void* record(size_t index) const;
    virtual size_t recordSize() const;
    // The meaningful part of the records (for a telemetry table: the flight).
    virtual int firstIndex() const;
    virtual int lastIndex() const;
};

namespace detail {
fieldDescriptorList descriptorsByMask(const fieldDescriptorList& list, int32_t mask);
const zmFieldDescriptorStruct* findDescriptorByCode(const fieldDescriptorList& list, std::string_view code);
} // namespace detail

template <typename T> class descriptedStrVector : public descriptedStrVectorIface {
    static_assert(std::is_trivially_copyable_v<T>, "described records are binary images");

public:
    using indexHook = std::function<int()>;

    descriptedStrVector() = default;
    // A copy has rows of its own.
    descriptedStrVector(const descriptedStrVector& other)
        : descriptors_(other.descriptors_), firstIndexHook_(other.firstIndexHook_),
          lastIndexHook_(other.lastIndexHook_) {
        store_->rows = other.store_->rows;
    }
    descriptedStrVector& operator=(const descriptedStrVector& other) {
        if (this != &other) {
            descriptedStrVector copy(other);
            std::swap(store_, copy.store_);
            descriptors_ = std::move(copy.descriptors_);
            firstIndexHook_ = std::move(copy.firstIndexHook_);
            lastIndexHook_ = std::move(copy.lastIndexHook_);
        }
        return *this;
    }
    // The moved-from vector is left empty, with rows of its own.
    descriptedStrVector(descriptedStrVector&& other)
        : store_(std::exchange(other.store_, std::make_shared<rowStore>())),
          descriptors_(std::move(other.descriptors_)), firstIndexHook_(std::move(other.firstIndexHook_)),
          lastIndexHook_(std::move(other.lastIndexHook_)) {}
    descriptedStrVector& operator=(descriptedStrVector&& other) {
        if (this != &other) {
            release();
            store_ = std::exchange(other.store_, std::make_shared<rowStore>());
            descriptors_ = std::move(other.descriptors_);
            firstIndexHook_ = std::move(other.firstIndexHook_);
            lastIndexHook_ = std::move(other.lastIndexHook_);
        }
        return *this;
    }
    ~descriptedStrVector() override { release(); }

    fieldDescriptorList descriptors(int32_t mask) const override {
        return detail::descriptorsByMask(descriptors_, mask);
    }
    const zmFieldDescriptorStruct* findDescriptor(const std::string& code) const override {
        return detail::findDescriptorByCode(descriptors_, code);
    }
    const zmFieldDescriptorStruct* findDescriptor(const char* code) const override {
        return code ? detail::findDescriptorByCode(descriptors_, code) : nullptr;
    }
    const zmFieldDescriptorStruct* findDescriptor(std::string_view code) const override {
        return detail::findDescriptorByCode(descriptors_, code);
    }
    const fieldDescriptorList& allDescriptors() const override { return descriptors_; }
    size_t size() const override { return store_->rows.size(); }
    const void* record(size_t index) const override { return store_->rows.data() + index; }
    size_t recordSize() const override { return sizeof(T); }
    int firstIndex() const override { return firstIndexHook_ ? firstIndexHook_() : 0; }
    int lastIndex() const override {
        if (lastIndexHook_)
            return lastIndexHook_();
        return store_->rows.empty() ? 0 : static_cast<int>(store_->rows.size()) - 1;
    }

    // While the rows are shared (shareRecordsOf), whoever changes them takes
    // its own first (ownRecords); the owner of the vector decides when.
    std::vector<T>& records() { return store_->rows; }
    const std::vector<T>& records() const { return store_->rows; }
    fieldDescriptorList& descriptorList() { return descriptors_; }

    // Reads the other's rows from now on without copying them. The rows stay
    // as they are while both hold them; each may read them on its own thread.
    void shareRecordsOf(const descriptedStrVector& other) {
        if (other.store_ == store_)
            return;
        other.store_->holders.fetch_add(1, std::memory_order_relaxed);
        release();
        store_ = other.store_;
    }
    bool sharesRecords() const { return store_->holders.load(std::memory_order_acquire) > 1; }
    // Rows of its own, copied when they are shared, so that they can be changed.
    void ownRecords() {
        if (!sharesRecords())
            return;
        auto own = std::make_shared<rowStore>();
        own->rows = store_->rows;
        release();
        store_ = std::move(own);
    }
    // No rows; shared ones are left to the others.
    void clearRecords() {
        if (sharesRecords()) {
            release();
            store_ = std::make_shared<rowStore>();
        } else {
            store_->rows.clear();
        }
    }

    void setFirstIndexHook(indexHook hook) { firstIndexHook_ = std::move(hook); }
    void setLastIndexHook(indexHook hook) { lastIndexHook_ = std::move(hook); }

private:
    // The rows and how many vectors read them. A vector alone with its rows
    // (holders 1, read with acquire) may change them: the others' reads
    // happened before they let go (release).
    struct rowStore {
        std::vector<T> rows;
        std::atomic<int> holders{1};
    };
    void release() {
        if (store_)
            store_->holders.fetch_sub(1, std::memory_order_acq_rel);
    }

    std::shared_ptr<rowStore> store_ = std::make_shared<rowStore>();
    fieldDescriptorList descriptors_;
    indexHook firstIndexHook_;
    indexHook lastIndexHook_;
};

// Lays the described fields of a record out one after another, each followed
// by its flag byte when it has one.
class packedRecordBuffer {
public:
    // Builds the packed layout of the source list into packed (cleared first).
    packedRecordBuffer(const fieldDescriptorList& source, fieldDescriptorList& packed);
    packedRecordBuffer(const packedRecordBuffer&) = delete;
    packedRecordBuffer& operator=(const packedRecordBuffer&) = delete;

    uint32_t size() const { return size_; }

    // Copies the described fields of one record into the buffer; null when the
    // packed list does not match the source list. The buffer is reused by the
    // next call.
    const uint8_t* pack(const void* record, const fieldDescriptorList& source,
                        const fieldDescriptorList& packed);

private:
    uint32_t size_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
};

} // namespace kvBaseTypes
