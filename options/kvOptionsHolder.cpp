#include "options/kvOptionsHolder.h"

#include "logControl/processLogger.h"
#include "options/secretKeys.h"
#include "utilities/numberText.h"

#include <limits>
#include <mutex>
#include <sstream>

KV_LOG_GROUP("optHldr", "Options holder", 2);

namespace kvOptions {

namespace detail {
logGroup_t& holderLogGroup() {
    return KV_THIS_LOG_GROUP;
}
} // namespace detail

// ---- optionsInterface: the "nothing here" defaults ----------------------------------------------------

optionsInterface::~optionsInterface() = default;

bool optionsInterface::getDouble(const std::string&, double&) {
    return false;
}
double optionsInterface::getDouble(const std::string&, const double& defaultValue) {
    return defaultValue;
}
bool optionsInterface::setDouble(const std::string&, double, bool) {
    return false;
}
bool optionsInterface::getLLong(const std::string&, int64_t&) {
    return false;
}
int64_t optionsInterface::getLLong(const std::string&, const int64_t& defaultValue) {
    return defaultValue;
}
bool optionsInterface::setLLong(const std::string&, int64_t) {
    return false;
}
bool optionsInterface::getString(const std::string&, std::string&) {
    return false;
}
std::string optionsInterface::getString(const std::string&, const std::string& defaultValue) {
    return defaultValue;
}
bool optionsInterface::setString(const std::string&, const std::string&, bool) {
    return false;
}
bool optionsInterface::getBool(const std::string&, bool&) {
    return false;
}
bool optionsInterface::getBool(const std::string&, const bool& defaultValue) {
    return defaultValue;
}
bool optionsInterface::setBool(const std::string&, bool, bool) {
    return false;
}
void optionsInterface::remove(const std::string&) {}
void optionsInterface::removeKey(const std::string&) {}
bool optionsInterface::swapValues(const std::string&, const std::string&) {
    return false;
}
std::shared_ptr<zmOptionValue> optionsInterface::getValue(const std::string&, optionValueAttributes_t*) {
    return {};
}
const std::string& optionsInterface::name() {
    static const std::string empty;
    return empty;
}
optionsApplication* optionsInterface::application() {
    return nullptr;
}
void optionsInterface::bumpChangeCounter() {}

// ---- holder -------------------------------------------------------------------------------------------

namespace {

bool keyTooLong(const std::string& key) {
    if (key.size() <= maxOptionKeyLength)
        return false;
    KVLOG_E << "Option key longer than " << maxOptionKeyLength << " bytes refused: " << key.substr(0, 64)
            << "... (" << key.size() << " bytes)";
    return true;
}

template <class T> std::string numberText(T v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

} // namespace

kvOptionsHolder::kvOptionsHolder(std::string name, optionsApplication* application)
    : name_(std::move(name)), application_(application) {
    KVLOGO_V << "Options holder creating: " << name_;
}

kvOptionsHolder::kvOptionsHolder(const kvOptionsHolder& other)
    : name_(other.name_), application_(other.application_) {
    std::shared_lock lock(other.lock_);
    changeCounter_.store(other.changeCounter_.load());
    entries_ = other.entries_;
}

kvOptionsHolder::~kvOptionsHolder() {
    KVLOGO_V << "Options holder destroying: " << name_;
}

std::shared_ptr<kvOptionsHolder> kvOptionsHolder::makeCopy(const kvOptionsHolder& holder) {
    auto copy = std::make_shared<kvOptionsHolder>(holder.name_, holder.application_);
    std::shared_lock lock(holder.lock_);
    copy->entries_.reserve(holder.entries_.size());
    for (const auto& [key, value] : holder.entries_)
        copy->entries_.emplace(key, std::make_shared<zmOptionValue>(*value));
    return copy;
}

std::shared_ptr<kvOptionsHolder> kvOptionsHolder::makeCopy(const std::shared_ptr<kvOptionsHolder>& holder) {
    return holder ? makeCopy(*holder) : nullptr;
}

template <class T> bool kvOptionsHolder::getTyped(const std::string& key, int32_t type, T& out) {
    std::shared_lock lock(lock_);
    auto it = entries_.find(key);
    if (it == entries_.end())
        return false;
    return it->second->getValue(type, out);
}

template <class T>
bool kvOptionsHolder::setTyped(const std::string& key, int32_t type, const T& value, bool onlyIfExists) {
    if (keyTooLong(key))
        return false;
    // Writing into an existing value changes only that value object, which has
    // its own lock: the map stays as it is, so readers of other keys go on.
    {
        std::shared_lock lock(lock_);
        auto it = entries_.find(key);
        if (it != entries_.end())
            return writeExisting(key, *it->second, value);
        if (onlyIfExists)
            return false;
    }
    std::unique_lock lock(lock_);
    auto it = entries_.find(key);
    if (it != entries_.end()) // added meanwhile
        return writeExisting(key, *it->second, value);
    entries_.emplace(key, std::make_shared<zmOptionValue>(type, value));
    changeCounter_.fetch_add(1);
    return true;
}

template <class T>
bool kvOptionsHolder::writeExisting(const std::string& key, zmOptionValue& target, const T& value) {
    // The value object stays the same, so holders of it see the change.
    if (!target.setValue(value)) {
        KVLOGO_W << "Option " << key << " of type " << target.type()
                 << " kept its value: the text written to it is not a number";
        return false;
    }
    // Bumped after the value changed, so a reader that sees the new count
    // reads the new value.
    changeCounter_.fetch_add(1);
    return true;
}

bool kvOptionsHolder::getDouble(const std::string& key, double& out) {
    return getTyped(key, ovtFloating, out);
}

double kvOptionsHolder::getDouble(const std::string& key, const double& defaultValue) {
    double v = defaultValue;
    getDouble(key, v);
    return v;
}

bool kvOptionsHolder::setDouble(const std::string& key, double value, bool onlyIfExists) {
    return setTyped(key, ovtFloating, value, onlyIfExists);
}

bool kvOptionsHolder::getLLong(const std::string& key, int64_t& out) {
    return getTyped(key, ovtInteger, out);
}

int64_t kvOptionsHolder::getLLong(const std::string& key, const int64_t& defaultValue) {
    int64_t v = defaultValue;
    getLLong(key, v);
    return v;
}

bool kvOptionsHolder::setLLong(const std::string& key, int64_t value) {
    return setLLong(key, value, false);
}

bool kvOptionsHolder::setLLong(const std::string& key, int64_t value, bool onlyIfExists) {
    return setTyped(key, ovtInteger, value, onlyIfExists);
}

bool kvOptionsHolder::getString(const std::string& key, std::string& out) {
    return getTyped(key, ovtText, out);
}

std::string kvOptionsHolder::getString(const std::string& key, const std::string& defaultValue) {
    std::string v = defaultValue;
    getString(key, v);
    return v;
}

bool kvOptionsHolder::setString(const std::string& key, const std::string& text, bool onlyIfExists) {
    return setTyped(key, ovtText, text, onlyIfExists);
}

bool kvOptionsHolder::getBool(const std::string& key, bool& out) {
    return getTyped(key, ovtBoolean, out);
}

bool kvOptionsHolder::getBool(const std::string& key, const bool& defaultValue) {
    bool v = defaultValue;
    getBool(key, v);
    return v;
}

bool kvOptionsHolder::setBool(const std::string& key, bool value, bool onlyIfExists) {
    return setTyped(key, ovtBoolean, value, onlyIfExists);
}

void kvOptionsHolder::remove(const std::string& keyPrefix) {
    std::unique_lock lock(lock_);
    if (keyPrefix.empty()) {
        entries_.clear();
        return;
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->first.starts_with(keyPrefix))
            it = entries_.erase(it);
        else
            ++it;
    }
}

void kvOptionsHolder::removeKey(const std::string& key) {
    std::unique_lock lock(lock_);
    entries_.erase(key);
}

bool kvOptionsHolder::swapValues(const std::string& key1, const std::string& key2) {
    std::unique_lock lock(lock_);
    auto a = entries_.find(key1);
    auto b = entries_.find(key2);
    if (a == entries_.end() || b == entries_.end())
        return false;
    std::swap(a->second, b->second);
    return true;
}

std::shared_ptr<zmOptionValue> kvOptionsHolder::getValue(const std::string& key,
                                                         optionValueAttributes_t* attributes) {
    if (attributes)
        attributes->fromOverlay = false;
    std::shared_lock lock(lock_);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

const std::string& kvOptionsHolder::name() {
    return name_;
}

optionsApplication* kvOptionsHolder::application() {
    return application_;
}

void kvOptionsHolder::bumpChangeCounter() {
    changeCounter_.fetch_add(1);
}

int32_t kvOptionsHolder::changeCounter() const {
    return changeCounter_.load();
}

size_t kvOptionsHolder::count() const {
    std::shared_lock lock(lock_);
    return entries_.size();
}

std::vector<std::string> kvOptionsHolder::keys() const {
    std::shared_lock lock(lock_);
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back(e.first);
    return out;
}

bool kvOptionsHolder::putValue(const std::string& key, std::shared_ptr<zmOptionValue> value) {
    if (!value || keyTooLong(key))
        return false;
    std::unique_lock lock(lock_);
    entries_[key] = std::move(value);
    return true;
}

std::shared_ptr<kvOptionsHolder> kvOptionsHolder::extractByPrefix(const std::string& prefix) {
    auto out = std::make_shared<kvOptionsHolder>(std::string(), application());
    std::shared_lock lock(lock_);
    for (const auto& [key, value] : entries_) {
        if (key.size() <= prefix.size() || !key.starts_with(prefix))
            continue;
        // Not shared yet: filled without its lock.
        out->entries_.emplace(key.substr(prefix.size()), std::make_shared<zmOptionValue>(*value));
    }
    return out;
}

bool kvOptionsHolder::insertValueAuto(const std::string& key, const std::string& text) {
    if (text == "true" || text == "false")
        return setBool(key, text == "true", false);

    size_t digits = 0, bad = 0;
    bool minus = false, point = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '-' && i == 0)
            minus = true;
        else if (c == '.' && digits > 0 && bad == 0 && !point)
            point = true;
        else
            ++bad;
    }
    (void)minus;
    const bool numeric = !text.empty() && bad == 0 && digits > 0;

    if (numeric && point) {
        const double v = kvUtils::parseDouble(text).value_or(0.0);
        const bool ok = setDouble(key, v, false);
        KVLOGO_I << "DFloat option load: " << key << "=" << loggableValue(key, numberText(v));
        return ok;
    }
    if (numeric) {
        // Digits only (after an optional minus), so the only failure is range.
        int64_t v = 0;
        bool negative = text[0] == '-';
        for (size_t i = negative ? 1 : 0; i < text.size(); ++i) {
            const int d = text[i] - '0';
            const int64_t limit = std::numeric_limits<int64_t>::max();
            if (!negative && v > (limit - d) / 10) {
                KVLOGO_W << "Integer option out of range, not loaded: " << key << "="
                         << loggableValue(key, text);
                return false;
            }
            if (negative && v < (std::numeric_limits<int64_t>::min() + d) / 10) {
                KVLOGO_W << "Integer option out of range, not loaded: " << key << "="
                         << loggableValue(key, text);
                return false;
            }
            v = negative ? v * 10 - d : v * 10 + d;
        }
        const bool ok = setLLong(key, v);
        KVLOGO_I << "LLong option load:  " << key << "=" << loggableValue(key, numberText(v));
        return ok;
    }
    const bool ok = setString(key, text, false);
    KVLOGO_I << "String option load: " << key << "=" << loggableValue(key, text);
    return ok;
}

} // namespace kvOptions
