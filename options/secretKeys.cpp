#include "options/secretKeys.h"

#include <mutex>
#include <shared_mutex>
#include <vector>

namespace kvOptions {

namespace {

struct secretRule_t {
    std::string prefix; // empty: any key
    std::string suffix;
};

struct secretRules_t {
    std::shared_mutex lock;
    // The secrets the program itself declares: the proxy and mail passwords,
    // the locator's authentication key, and the salts and hashes of the user
    // records ("uac.ur" + index + ".ps" / ".pi" / ".ph").
    std::vector<secretRule_t> rules{
        {"", "net.proxy.pwd"}, {"", "password"},  {"", "auth.key"},
        {"uac.ur", ".ph"},     {"uac.ur", ".ps"}, {"uac.ur", ".pi"},
    };
};

secretRules_t& rules() {
    static secretRules_t r;
    return r;
}

bool matches(const secretRule_t& r, std::string_view key) {
    return key.size() >= r.prefix.size() + r.suffix.size() && key.starts_with(r.prefix) &&
           key.ends_with(r.suffix);
}

} // namespace

bool isSecretKey(std::string_view key) {
    secretRules_t& r = rules();
    std::shared_lock lock(r.lock);
    for (const secretRule_t& rule : r.rules)
        if (matches(rule, key))
            return true;
    return false;
}

void addSecretKeySuffix(std::string_view suffix, std::string_view requiredPrefix) {
    if (suffix.empty())
        return;
    secretRules_t& r = rules();
    std::unique_lock lock(r.lock);
    for (const secretRule_t& rule : r.rules)
        if (rule.suffix == suffix && rule.prefix == requiredPrefix)
            return;
    r.rules.push_back(secretRule_t{std::string(requiredPrefix), std::string(suffix)});
}

std::string loggableValue(std::string_view key, std::string_view value) {
    return isSecretKey(key) ? std::string(hiddenValueText) : std::string(value);
}

} // namespace kvOptions
