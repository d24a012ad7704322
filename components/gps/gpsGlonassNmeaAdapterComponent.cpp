#include "components/gps/gpsGlonassNmeaAdapterComponent.h"
#include "platform/ownFiles.h"

#include <chrono>

namespace comps::gps {

gpsGlonassNmeaAdapterComponent::gpsGlonassNmeaAdapterComponent(kvApp::kvApplication& application)
    : appComponentBase(application) {
    reader_ = std::thread([this] { readerLoop(); });
}

gpsGlonassNmeaAdapterComponent::~gpsGlonassNmeaAdapterComponent() {
    {
        std::lock_guard guard(wakeLock_);
        stop_.store(true);
    }
    wake_.notify_all();
    if (reader_.joinable())
        reader_.join();
    std::lock_guard guard(lock_);
    source_.close();
}

void gpsGlonassNmeaAdapterComponent::setSource(const std::string& path, bool reopenNow) {
    {
        std::lock_guard guard(lock_);
        path_ = path;
    }
    if (reopenNow)
        reopen();
}

void gpsGlonassNmeaAdapterComponent::reopen() {
    std::lock_guard guard(lock_);
    if (source_.is_open())
        source_.close();
    source_.clear();
    source_.open(path_);
    platform::keepFromChildren(*source_.rdbuf());
    if (!source_.is_open())
        source_.setstate(std::ios::failbit);
}

bool gpsGlonassNmeaAdapterComponent::isSourceOpen() const {
    std::lock_guard guard(lock_);
    return source_.is_open();
}

bool gpsGlonassNmeaAdapterComponent::readLine(std::string& line, bool allowEmpty) {
    std::lock_guard guard(lock_);
    if (!source_.is_open())
        return false;
    while (std::getline(source_, line)) {
        if (!line.empty() || allowEmpty)
            return true;
    }
    // At the end of a file: later lines appended to it are read from here on,
    // nothing is read twice.
    if (source_.eof())
        source_.clear();
    return false;
}

void gpsGlonassNmeaAdapterComponent::readerLoop() {
    while (!stop_.load()) {
        {
            std::unique_lock guard(wakeLock_);
            wake_.wait_for(guard, std::chrono::milliseconds(100), [this] { return stop_.load(); });
        }
        std::string line;
        while (!stop_.load() && isSourceOpen() && readLine(line, false))
            parser_.parseLine(line);
    }
}

} // namespace comps::gps
