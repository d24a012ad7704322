/*
 * Declares the proxy options in the application's configuration tree and keeps a mutex-guarded
 * snapshot of their values, read from the options holder. Construction registers the password key
 * as secret, declares the options and takes the first snapshot through reload(). Later calls to
 * getSettings() and settingsChanged() refresh the snapshot before they answer, and two counters
 * tell a mere re-read from a real change of values.
 */
#include "options/networkProxy.h"

#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/optionsApplication.h"
#include "options/secretKeys.h"

#include <limits>

namespace kvApp {

namespace {

// Accepts null because it runs in the constructor's initializer list, before any check of the
// application could be made.
std::shared_ptr<kvOptions::kvOptionsHolder> applicationHolder(kvOptions::optionsApplication* application) {
    return application ? application->getOptions() : nullptr;
}

// Decides whether valuesVersion_ moves. A field added to proxySettings_t must be compared here
// too, or settingsChanged() will not notice its changes.
bool sameSettings(const proxySettings_t& a, const proxySettings_t& b) {
    return a.type == b.type && a.password == b.password && a.login == b.login && a.host == b.host &&
           a.port == b.port;
}

} // namespace

cfgNetworkSettings::cfgNetworkSettings(kvOptions::optionsApplication* application)
    : fastOptionsBase(applicationHolder(application)), holder_(applicationHolder(application)) {
    const std::string appId = application ? application->getAppId() : std::string();
    // Must be set before the secret-key check and reload(), which both build full keys from it.
    keyPrefix_ = appId + ".";

    // The password must never reach a log line, whatever logs option values.
    if (!kvOptions::isSecretKey(keyPrefix_ + keyPassword))
        kvOptions::addSecretKeySuffix(keyPassword);

    auto configuration = application ? application->getConfigurationTree() : nullptr;
    if (configuration) {
        using namespace kvOptions;
        auto declare = [&](const char* key, int32_t type, int32_t order, const char* caption) {
            // Empty when the owner has no tree; the callers below then skip that option. The
            // descriptor is returned uncommitted so that each caller can add its default and
            // choices first.
            auto d = configuration->makeDescriptor(appId, ownerApplication);
            if (d)
                d->setPage("Network")
                    .setKey(key)
                    .setValueType(type)
                    .setGroup("")
                    .setOwnerClass(trContext)
                    .setOrder(order)
                    .setCaption(caption);
            return d;
        };
        if (auto d = declare(keyType, dvtInteger, 10, "Network proxy type")) {
            d->setDefaultLLong(0)
                .addChoice("0", "No proxy")
                .addChoice("1", "HTTP proxy")
                .addChoice("2", "SOCKS-5 proxy")
                .commit(configuration, d);
        }
        if (auto d = declare(keyHost, dvtString, 20, "Proxy server hostname"))
            d->setDefaultString("").commit(configuration, d);
        if (auto d = declare(keyPort, dvtInteger, 30, "Proxy server port"))
            d->setDefaultLLong(defaultPort).commit(configuration, d);
        if (auto d = declare(keyLogin, dvtString, 40, "Proxy account login"))
            d->setDefaultString("login").commit(configuration, d);
        if (auto d = declare(keyPassword, dvtString, 40, "Proxy account password"))
            d->setDefaultString("").setPassword(true).commit(configuration, d);
    }
    reload();
}

cfgNetworkSettings::~cfgNetworkSettings() = default;

void cfgNetworkSettings::reload() {
    auto holder = holder_.lock();
    proxySettings_t fresh;
    fresh.port = defaultPort;
    // Taken before the holder is read, so that of two concurrent reloads the slower one cannot
    // store older values over newer ones.
    std::lock_guard lock(mutex_);
    // If the holder is gone, the snapshot falls back to a default-made structure with port 443
    // instead of keeping the last values.
    if (holder) {
        fresh.host = holder->getString(keyPrefix_ + keyHost, std::string());
        fresh.login = holder->getString(keyPrefix_ + keyLogin, std::string());
        fresh.password = holder->getString(keyPrefix_ + keyPassword, std::string());
        fresh.type = static_cast<int32_t>(holder->getLLong(keyPrefix_ + keyType, int64_t{0}));
        // Only the low 16 bits make a port: 70000 reads as 4464.
        fresh.port = static_cast<uint16_t>(holder->getLLong(keyPrefix_ + keyPort, int64_t{defaultPort}) &
                                           std::numeric_limits<uint16_t>::max());
    }
    // Compared before settings_ is overwritten. Two reloads that find the same values add 2 to
    // settingsCounter_ and nothing to valuesVersion_.
    if (!sameSettings(fresh, settings_))
        ++valuesVersion_;
    settings_ = std::move(fresh);
    ++settingsCounter_;
}

proxySettings_t cfgNetworkSettings::getSettings() {
    // Called before locking: reload() takes the same non-recursive mutex and would deadlock under
    // it. A reload by another thread in between only makes the copy newer.
    reload();
    std::lock_guard lock(mutex_);
    return settings_;
}

int32_t cfgNetworkSettings::settingsCounter() const {
    std::lock_guard lock(mutex_);
    return settingsCounter_;
}

bool cfgNetworkSettings::settingsChanged(int32_t& seenVersion) {
    reload();
    std::lock_guard lock(mutex_);
    // Versions start at 0 and grow, so a caller that starts with -1 gets true on its first call
    // and then only after a change.
    const bool changed = seenVersion != valuesVersion_;
    seenVersion = valuesVersion_;
    return changed;
}

kvUtils::proxySettingsProvider_t cfgNetworkSettings::proxySettingsProvider() {
    return [this] { return getSettings(); };
}

} // namespace kvApp
