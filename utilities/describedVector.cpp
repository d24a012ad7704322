#include "utilities/describedVector.h"

#include <cstring>

namespace kvBaseTypes {

zmFieldDescriptorStruct::zmFieldDescriptorStruct(int32_t valueOffset, int32_t flagOffset, int32_t size,
                                                 int32_t kind, std::string code, std::string caption,
                                                 int32_t viewFlags)
    : valueOffset(valueOffset), flagOffset(flagOffset), size(size), kind(kind), code(std::move(code)),
      caption(std::move(caption)), viewFlags(viewFlags) {}

namespace detail {

fieldDescriptorList descriptorsByMask(const fieldDescriptorList& list, int32_t mask) {
    fieldDescriptorList out;
    for (const auto& d : list) {
        if (d.viewFlags & mask)
            out.push_back(d);
    }
    return out;
}

const zmFieldDescriptorStruct* findDescriptorByCode(const fieldDescriptorList& list, std::string_view code) {
    for (const auto& d : list) {
        if (d.code == code)
            return &d;
    }
    return nullptr;
}

} // namespace detail

fieldDescriptorList descriptedStrVectorIface::descriptors(int32_t) const {
    return {};
}
const zmFieldDescriptorStruct* descriptedStrVectorIface::findDescriptor(const std::string&) const {
    return nullptr;
}
const zmFieldDescriptorStruct* descriptedStrVectorIface::findDescriptor(const char*) const {
    return nullptr;
}
const zmFieldDescriptorStruct* descriptedStrVectorIface::findDescriptor(std::string_view) const {
    return nullptr;
}
size_t descriptedStrVectorIface::size() const {
    return 0;
}
const void* descriptedStrVectorIface::record(size_t) const {
    return nullptr;
}
size_t descriptedStrVectorIface::recordSize() const {
    return 0;
}
int descriptedStrVectorIface::firstIndex() const {
    return 0;
}
int descriptedStrVectorIface::lastIndex() const {
    return static_cast<int>(size()) - 1;
}

packedRecordBuffer::packedRecordBuffer(const fieldDescriptorList& source, fieldDescriptorList& packed) {
    packed.clear();
    uint32_t size = 0;
    for (const auto& d : source) {
        zmFieldDescriptorStruct copy = d;
        // A negative width would wrap the layout; such a field packs no bytes
        // and makes pack() refuse the record.
        const uint32_t width = d.size > 0 ? static_cast<uint32_t>(d.size) : 0;
        copy.valueOffset = static_cast<int32_t>(size);
        copy.flagOffset = d.hasFlag() ? static_cast<int32_t>(size + width) : 0;
        packed.push_back(std::move(copy));
        size += width + (d.hasFlag() ? 1 : 0);
    }
    size_ = size;
    buffer_ = std::make_unique<uint8_t[]>(size_);
}

const uint8_t* packedRecordBuffer::pack(const void* record, const fieldDescriptorList& source,
                                        const fieldDescriptorList& packed) {
    if (source.empty())
        return buffer_.get();
    // Reading past the end of either list would be worse than refusing.
    if (packed.size() != source.size() || !record)
        return nullptr;
    if (packed.front().valueOffset != 0)
        return nullptr;
    const auto* in = static_cast<const uint8_t*>(record);
    for (size_t i = 0; i < source.size(); ++i) {
        const zmFieldDescriptorStruct& src = source[i];
        const int64_t width = src.size;
        const int64_t at = packed[i].valueOffset;
        if (width < 0 || at < 0 || src.valueOffset < 0 || src.flagOffset < 0)
            return nullptr;
        if (at + width > size_)
            return nullptr;
        std::memcpy(buffer_.get() + at, in + src.valueOffset, static_cast<size_t>(width));
        int64_t reached = at + width;
        if (src.hasFlag()) {
            if (reached + 1 > size_)
                return nullptr;
            buffer_[static_cast<size_t>(reached)] = in[src.flagOffset];
            ++reached;
        }
        if (i + 1 < source.size() && packed[i + 1].valueOffset != reached)
            return nullptr;
    }
    return buffer_.get();
}

} // namespace kvBaseTypes
