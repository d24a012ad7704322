#pragma once
// The station's proxy configuration for outgoing transfers: declares the five
// proxy options of the application on the "Network" page and hands a copy of
// their current values to whoever prepares a libcurl handle (the HTTP
// downloader, the internet weather provider, the mail sender).
#include "options/fastOptionsBase.h"
#include "utilities/libcurlDownloader.h" // kvApp::proxySettings_t, kvUtils::proxySettingsProvider_t

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kvOptions {
class optionsApplication;
}

namespace kvApp {

class cfgNetworkSettings : public kvOptions::fastOptionsBase {
public:
    static constexpr const char* trContext = "kvApp::cfgNetworkSettings";
    // Short keys; the full keys are the application id, "." and these.
    static constexpr const char* keyType = "net.proxy.prtype";
    static constexpr const char* keyHost = "net.proxy.host";
    static constexpr const char* keyPort = "net.proxy.prport";
    static constexpr const char* keyLogin = "net.proxy.login";
    static constexpr const char* keyPassword = "net.proxy.pwd";
    static constexpr uint16_t defaultPort = 443;

    // Binds to the application's options holder, declares the options with
    // the application's configuration and reads them once.
    explicit cfgNetworkSettings(kvOptions::optionsApplication* application);
    ~cfgNetworkSettings() override;

    // Re-reads the holder on every call (values edited on a configuration page
    // change in place without moving the holder's counter), then returns a copy.
    // Any thread.
    proxySettings_t getSettings();
    // Grows by one on every re-read.
    int32_t settingsCounter() const;
    // For callers that keep a copy of the settings: true when the values
    // differ from those at the version the caller saw last (a re-read that
    // finds the same values is no change); updates seenVersion.
    bool settingsChanged(int32_t& seenVersion);

    // What the HTTP downloader takes: reads the current settings on every
    // call. The settings object must outlive whoever holds the provider (the
    // application keeps it for its whole life).
    kvUtils::proxySettingsProvider_t proxySettingsProvider();

    // The base's hook: re-reads the five options.
    void reload() override;

private:
    // The holder under the base's weak pointer, kept here for the reads.
    std::weak_ptr<kvOptions::kvOptionsHolder> holder_;
    std::string keyPrefix_; // application id + "."

    mutable std::mutex mutex_; // guards the fields below
    proxySettings_t settings_;
    int32_t settingsCounter_ = 0;
    int32_t valuesVersion_ = 0;
};

} // namespace kvApp
