#pragma once
// Reads NMEA 0183 sentences line by line from a source opened by path (a
// serial device or a file) on a reader thread of its own and keeps the last
// GLL fix. No component table row makes it: it has no type of its own.
#include "components/appComponentBase.h"
#include "components/gps/nmeaParser.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace comps::gps {

class gpsGlonassNmeaAdapterComponent : public appComponentBase {
public:
    explicit gpsGlonassNmeaAdapterComponent(kvApp::kvApplication& application);
    ~gpsGlonassNmeaAdapterComponent() override;

    // The new path takes effect at the next reopen.
    void setSource(const std::string& path, bool reopen);
    void reopen();
    bool isSourceOpen() const;
    // One line (up to a line feed); empty lines are passed over unless allowed.
    bool readLine(std::string& line, bool allowEmpty);

    gllFix_t fix() const { return parser_.fix(); }

private:
    void readerLoop();

    std::atomic<bool> stop_{false};
    nmeaParser parser_;
    std::string path_;
    std::ifstream source_;
    mutable std::mutex lock_; // guards path_ and source_
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::thread reader_;
};

} // namespace comps::gps
