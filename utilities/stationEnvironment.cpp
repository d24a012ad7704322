/*
 * Stores and reads text values together with the source that wrote them. The accessor parts of a
 * value share one valueStorage, so what one part sets the others read. Sets go through
 * storageAccessor::store, and each get copies text and source under one lock, so the two belong to
 * the same write. The free functions at the end reach the synoptic index through a lookup supplied
 * by the caller.
 */
#include "utilities/stationEnvironment.h"

namespace envi {

// Takes the mutex itself, so a caller must not already hold it.
void storageAccessor::store(const char* data, size_t size, valueSource_t source) const {
    std::lock_guard<std::mutex> lock(mutex());
    // assign keeps the buffer when it is large enough, and nothing of a longer
    // old value remains.
    bytes().assign(data, data + size);
    this->source() = source;
}

bool stringInterface::get(std::string& out, valueSource_t* source) {
    std::lock_guard<std::mutex> lock(mutex());
    // On this path *source is left untouched, whereas the text and raw accessors report
    // sourceNone.
    if (this->source() == sourceNone) {
        out.clear();
        return false;
    }
    out.assign(bytes().data(), bytes().size());
    if (source)
        *source = this->source();
    return true;
}

void stringInterface::set(std::string_view value, valueSource_t source) {
    store(value.data(), value.size(), source);
}

void stringStrAccessor::set(std::string_view text, valueSource_t source) {
    store(text.data(), text.size(), source);
}

bool stringStrAccessor::get(std::string& out, valueSource_t* source) const {
    std::lock_guard<std::mutex> lock(mutex());
    out.assign(bytes().data(), bytes().size());
    if (source)
        *source = this->source();
    return true;
}

void stringRawAccessor::set(const void* data, size_t size, valueSource_t source) {
    const char* bytes = static_cast<const char*>(data);
    // A null pointer stores an empty value whatever size says, and the source is still recorded.
    if (!bytes)
        size = 0;
    store(bytes, size, source);
}

bool stringRawAccessor::get(std::vector<uint8_t>& out, valueSource_t* source) const {
    std::lock_guard<std::mutex> lock(mutex());
    out.assign(bytes().begin(), bytes().end());
    if (source)
        *source = this->source();
    return true;
}

enviStorage::enviStorage(enviOwner* application)
    : application_(application), synIndex_("station.synindex", "Station synoptical index", kindText) {}

bool setSynopticIndex(const storageLookup_t& lookup, int sessionIndex, std::string_view text) {
    // Calling an empty std::function throws, so the lookup itself is tested first.
    enviStorage* storage = lookup ? lookup(sessionIndex) : nullptr;
    if (!storage)
        return false;
    storage->synIndex().text().set(text, sourceControllerApi);
    return true;
}

bool getSynopticIndex(const storageLookup_t& lookup, int sessionIndex, std::string& text,
                      valueSource_t* source) {
    enviStorage* storage = lookup ? lookup(sessionIndex) : nullptr;
    if (!storage)
        return false;
    // Read through the text part, so an index never written gives true and an empty text; false
    // means only that there is no storage, and text is then unchanged.
    return storage->synIndex().text().get(text, source);
}

} // namespace envi
