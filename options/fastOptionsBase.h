#pragma once
// Base of objects that copy option values into members and refresh them only
// when the change counter of their source has moved (polled, no callbacks).
#include <cstdint>
#include <memory>
#include <mutex>

namespace kvOptions {

class kvOptionsHolder;
class kvOptionsLinkedCollection;

class fastOptionsBase {
public:
    // Unbound: checkUpdate answers false until a source is set.
    fastOptionsBase();
    // Bound; the cached counter starts at -1 so the first checkUpdate reloads.
    explicit fastOptionsBase(const std::shared_ptr<kvOptionsLinkedCollection>& collection);
    explicit fastOptionsBase(const std::weak_ptr<kvOptionsLinkedCollection>& collection);
    explicit fastOptionsBase(const std::shared_ptr<kvOptionsHolder>& holder);
    fastOptionsBase(const fastOptionsBase&) = delete;
    fastOptionsBase& operator=(const fastOptionsBase&) = delete;

    // Hook run with the reader's mutex held whenever the source changed. It
    // must not call checkUpdate or setSource. The base body calls
    // optionsChanged, so a derived class overrides either of the two.
    virtual void reload();
    virtual ~fastOptionsBase();
    virtual void optionsChanged() {}

    // Rebinds and reloads at once; the cached counter is left as it is.
    void setSource(const std::shared_ptr<kvOptionsLinkedCollection>& collection);
    void setSource(const std::shared_ptr<kvOptionsHolder>& holder);
    // Name other modules use for setSource with a collection.
    void bindCollection(const std::shared_ptr<kvOptionsLinkedCollection>& collection) {
        setSource(collection);
    }

    // Reloads when the live source's counter differs from the one seen at the
    // last reload; true when reload ran. The collection wins over the holder;
    // with no live source, false.
    bool checkUpdate();

private:
    std::mutex mutex_;
    int32_t cachedCounter_ = -1;
    std::weak_ptr<kvOptionsLinkedCollection> collection_;
    std::weak_ptr<kvOptionsHolder> holder_;
};

} // namespace kvOptions
