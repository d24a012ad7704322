#include "options/kvOptDescriptors.h"

#include "options/kvOption.h"
#include "options/kvOptionsHolder.h"
#include "options/optionsApplication.h"

#include <algorithm>

namespace kvOptions {

template <typename T> T kvOptDescriptors::copyField(const T& field) const {
    std::lock_guard fields(fieldsMutex_);
    return field;
}

kvOptDescriptors::kvOptDescriptors(optionsApplication* application)
    : application_(application), titleFunction_([] { return dt::trString(); }) {}

kvOptDescriptors::kvOptDescriptors(std::weak_ptr<optionsInterface> owner)
    : application_(nullptr), owner_(std::move(owner)) {}

kvOptDescriptors::readGuard_t kvOptDescriptors::lockRead() const {
    return readGuard_t(lock_);
}

std::shared_ptr<kvOptDescriptors::writeGuard_t> kvOptDescriptors::lockWrite(bool take) {
    if (!take)
        return {};
    return std::make_shared<writeGuard_t>(lock_);
}

void kvOptDescriptors::add(const descriptorPtr& descriptor, bool lock) {
    if (!descriptor)
        return;
    writeGuard_t guard(lock_, std::defer_lock);
    if (lock)
        guard.lock();
    descriptors_.push_back(descriptor);
}

kvOptDescriptors::descriptorPtr kvOptDescriptors::createDescriptor(optionsApplication* application, bool lock,
                                                                   bool noAppend) {
    auto descriptor = std::make_shared<kvOptionDescriptor>(application);
    if (!noAppend)
        add(descriptor, lock);
    return descriptor;
}

kvOptDescriptors::descriptorPtr kvOptDescriptors::newDescriptor(bool noAppend) {
    auto owner = owner_.lock();
    auto descriptor = std::make_shared<kvOptionDescriptor>(owner ? owner->application() : nullptr);
    {
        std::lock_guard fields(fieldsMutex_);
        descriptor->setOwner(ownerKind_, ownerId_);
        descriptor->setKeyPrefix(ownerId_);
    }
    if (!noAppend)
        add(descriptor, false);
    return descriptor;
}

void kvOptDescriptors::removeIf(const std::function<bool(const descriptorPtr&)>& pred) {
    descriptors_.erase(std::remove_if(descriptors_.begin(), descriptors_.end(), pred), descriptors_.end());
}

void kvOptDescriptors::removeByUserData(const void* userData) {
    writeGuard_t guard(lock_);
    removeIf([userData](const descriptorPtr& d) { return !d || d->userData() == userData; });
}

void kvOptDescriptors::remove(const descriptorPtr& descriptor, bool lock) {
    writeGuard_t guard(lock_, std::defer_lock);
    if (lock)
        guard.lock();
    removeIf([&descriptor](const descriptorPtr& d) { return d == descriptor; });
}

void kvOptDescriptors::setTextGetter(textGetter_t getter) {
    std::lock_guard fields(fieldsMutex_);
    textGetter_ = std::move(getter);
}

void kvOptDescriptors::setBoolGetter(boolGetter_t getter) {
    std::lock_guard fields(fieldsMutex_);
    boolGetter_ = std::move(getter);
}

void kvOptDescriptors::setTextSetter(textSetter_t setter) {
    std::lock_guard fields(fieldsMutex_);
    textSetter_ = std::move(setter);
}

void kvOptDescriptors::setBoolSetter(boolSetter_t setter) {
    std::lock_guard fields(fieldsMutex_);
    boolSetter_ = std::move(setter);
}

void kvOptDescriptors::setDisplayNameFunction(titleFunction_t function) {
    std::lock_guard fields(fieldsMutex_);
    displayNameFunction_ = std::move(function);
}

kvOptDescriptors::titleFunction_t kvOptDescriptors::displayNameFunction() const {
    std::lock_guard fields(fieldsMutex_);
    return displayNameFunction_;
}

dt::trString kvOptDescriptors::displayName() const {
    auto function = displayNameFunction();
    return function ? function() : dt::trString();
}

void kvOptDescriptors::setScriptContext(const std::string& context) {
    std::lock_guard fields(fieldsMutex_);
    scriptContext_ = context;
}

std::string kvOptDescriptors::scriptContext() const {
    std::lock_guard fields(fieldsMutex_);
    return scriptContext_;
}

void kvOptDescriptors::setTitleFunction(titleFunction_t function) {
    std::lock_guard fields(fieldsMutex_);
    titleFunction_ = std::move(function);
}

kvOptDescriptors::titleFunction_t kvOptDescriptors::titleFunction() const {
    std::lock_guard fields(fieldsMutex_);
    return titleFunction_;
}

dt::trString kvOptDescriptors::title() const {
    auto function = titleFunction();
    return function ? function() : dt::trString();
}

void kvOptDescriptors::setOwnerKind(kvOptionSource kind) {
    std::lock_guard fields(fieldsMutex_);
    ownerKind_ = kind;
}

void kvOptDescriptors::setOwnerId(const std::string& id) {
    std::lock_guard fields(fieldsMutex_);
    ownerId_ = id;
}

void kvOptDescriptors::setOwner(kvOptionSource kind, const std::string& id) {
    std::lock_guard fields(fieldsMutex_);
    ownerKind_ = kind;
    ownerId_ = id;
}

kvOptionSource kvOptDescriptors::ownerKind() const {
    std::lock_guard fields(fieldsMutex_);
    return ownerKind_;
}

std::string kvOptDescriptors::ownerId() const {
    std::lock_guard fields(fieldsMutex_);
    return ownerId_;
}

void kvOptDescriptors::sort(bool lock) {
    writeGuard_t guard(lock_, std::defer_lock);
    if (lock)
        guard.lock();
    // std::string compares through char_traits<char>, i.e. as unsigned bytes.
    std::stable_sort(descriptors_.begin(), descriptors_.end(),
                     [](const descriptorPtr& a, const descriptorPtr& b) {
                         if (!a || !b)
                             return a && !b; // empty entries last
                         if (int c = a->page().compare(b->page()); c != 0)
                             return c < 0;
                         if (int c = a->groupPath().compare(b->groupPath()); c != 0)
                             return c < 0;
                         return a->order() < b->order();
                     });
}

size_t kvOptDescriptors::countOnPage(const std::string& page) const {
    readGuard_t guard(lock_);
    return static_cast<size_t>(
        std::count_if(descriptors_.begin(), descriptors_.end(),
                      [&page](const descriptorPtr& d) { return d && d->page() == page; }));
}

kvOptDescriptors::descriptorPtr kvOptDescriptors::findByShortKey(const std::string& shortKey) const {
    for (const auto& d : descriptors_)
        if (d && d->shortKey() == shortKey)
            return d;
    return {};
}

std::string kvOptDescriptors::ownerClass() const {
    readGuard_t guard(lock_);
    for (const auto& d : descriptors_)
        if (d && !d->ownerClass().empty())
            return d->ownerClass();
    return kvOptionDescriptor::defaultOwnerClass;
}

std::shared_ptr<kvOptDescriptors> kvOptDescriptors::filterByFlags(uint64_t mask) const {
    auto result = std::make_shared<kvOptDescriptors>(application_);
    result->setOwner(ownerKind(), ownerId());
    readGuard_t guard(lock_);
    for (const auto& d : descriptors_)
        if (d && (d->flags() & mask) != 0)
            result->descriptors_.push_back(d);
    return result;
}

optionsApplication* kvOptDescriptors::application() const {
    if (application_)
        return application_;
    if (auto owner = owner_.lock())
        return owner->application();
    return nullptr;
}

kvOptDescriptors::descriptors_t kvOptDescriptors::snapshot() const {
    readGuard_t guard(lock_);
    return descriptors_;
}

size_t kvOptDescriptors::size() const {
    readGuard_t guard(lock_);
    return descriptors_.size();
}

std::vector<optionKeyPair_t> kvOptDescriptors::optionKeys() const {
    std::vector<optionKeyPair_t> keys;
    readGuard_t guard(lock_);
    keys.reserve(descriptors_.size());
    for (const auto& d : descriptors_)
        if (d)
            keys.push_back({d->key(), d->shortKey()});
    return keys;
}

std::shared_ptr<zmOptionValue> kvOptDescriptors::getValue(kvOptionDescriptor* descriptor,
                                                          optionValueAttributes_t* attributes) {
    if (!descriptor)
        return {};
    // Where the owner keeps its options is resolved first: asking the
    // application for a session or hardware set needs none of this set's locks.
    const kvOptionSource kind = ownerKind();
    std::shared_ptr<optionsInterface> source;
    const std::string* key = &descriptor->shortKey();
    if (kind == ownerInterface) {
        source = owner_.lock();
    } else if (kind == ownerApplication || kind == ownerMeteoSession || kind == ownerHardware) {
        auto* app = application();
        if (!app)
            return {};
        if (kind == ownerApplication) {
            source = app->getOptions();
            key = &descriptor->key();
        } else {
            source = app->getOptionsHolder(kind, ownerId());
            if (source && attributes)
                attributes->valueSource = source;
        }
    }
    if (!source)
        return {};
    readGuard_t guard(lock_);
    return source->getValue(*key, attributes);
}

std::string kvOptDescriptors::getValueText(kvOptionDescriptor* descriptor,
                                           optionValueAttributes_t* attributes) {
    if (auto getter = copyField(textGetter_))
        return getter(descriptor, attributes);
    if (!descriptor)
        return {};
    if (descriptor->textGetter())
        return descriptor->textGetter()(descriptor, attributes);
    auto value = getValue(descriptor, attributes);
    return value ? value->toString() : std::string();
}

bool kvOptDescriptors::getValueBool(kvOptionDescriptor* descriptor, optionValueAttributes_t* attributes) {
    if (auto getter = copyField(boolGetter_))
        return getter(descriptor, attributes);
    if (!descriptor)
        return false;
    if (descriptor->boolGetter())
        return descriptor->boolGetter()(descriptor, attributes);
    auto value = getValue(descriptor, attributes);
    return value ? value->toBool() : false;
}

void kvOptDescriptors::showDefaultTranslated(kvOptionDescriptor& descriptor,
                                             const dt::trString& defaultText) const {
    descriptor.setTextGetter([owner = owner_, defaultText](kvOptionDescriptor* d,
                                                         optionValueAttributes_t* attributes) -> std::string {
        const auto source = owner.lock();
        const auto value = source && d ? source->getValue(d->shortKey(), attributes) : nullptr;
        std::string text = value ? value->toString() : std::string();
        if (!text.empty() && text != defaultText.text)
            return text;
        // Shown only: the editor stores what differs from this text.
        optionsApplication* application = source ? source->application() : nullptr;
        return application ? application->translate(defaultText) : defaultText.text;
    });
}

std::string kvOptDescriptors::fixLength(const std::string& text, size_t maxLength, const std::string& fill) {
    const std::string& pad = fill.empty() ? std::string(" ") : fill;
    std::string result = text;
    if (result.size() > maxLength) {
        size_t cut = maxLength;
        // A continuation byte right after the cut means a character straddles
        // it: drop the whole character rather than leave half of it.
        while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80)
            --cut;
        result.resize(cut);
    }
    while (result.size() < maxLength)
        result += pad;
    // A fill text of several characters may overshoot.
    if (result.size() > maxLength)
        result.resize(maxLength);
    return result;
}

int kvOptDescriptors::setValueFromText(kvOptionDescriptor* descriptor, optionValueAttributes_t* attributes,
                                       const std::string& text) {
    if (auto setter = copyField(textSetter_)) {
        setter(descriptor, attributes, text);
        return valueNotStored;
    }
    if (!descriptor)
        return valueNotStored;
    if (descriptor->textSetter())
        descriptor->textSetter()(descriptor, attributes, text);

    std::string stored = text;
    if (descriptor->valueType() == dvtString && descriptor->maxLength() != 0)
        stored = fixLength(text, static_cast<size_t>(descriptor->maxLength()), descriptor->fillText());

    auto value = getValue(descriptor, attributes);
    if (!value)
        return valueNotStored;
    value->fromString(stored);
    if (attributes)
        if (auto source = attributes->valueSource.lock())
            source->bumpChangeCounter();
    if (auto owner = owner_.lock())
        owner->bumpChangeCounter();
    return descriptor->runChangeHandler();
}

int kvOptDescriptors::setValueBool(kvOptionDescriptor* descriptor, optionValueAttributes_t* attributes,
                                   bool value) {
    if (auto setter = copyField(boolSetter_)) {
        setter(descriptor, attributes, value);
        return valueNotStored;
    }
    if (!descriptor)
        return valueNotStored;
    if (descriptor->boolSetter())
        descriptor->boolSetter()(descriptor, attributes, value);
    if (auto stored = getValue(descriptor, attributes)) {
        stored->setBool(value);
        if (attributes)
            if (auto source = attributes->valueSource.lock())
                source->bumpChangeCounter();
    }
    if (auto owner = owner_.lock())
        owner->bumpChangeCounter();
    return descriptor->runChangeHandler();
}

} // namespace kvOptions
