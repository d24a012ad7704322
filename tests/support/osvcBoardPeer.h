#pragma once
// The tuner board stand-in (tests/hardware/osvcBoardPeer.py) on loopback: a
// reader thread collects the lines it prints (what it received), commands
// go to its standard input.
#include "support/pipedChild.h"
#include "support/waitUntil.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvTest {

class osvcBoardPeer {
public:
    osvcBoardPeer() = default;
    osvcBoardPeer(const osvcBoardPeer&) = delete;
    osvcBoardPeer& operator=(const osvcBoardPeer&) = delete;
    ~osvcBoardPeer() { stop(); }

    // dataPort 0: any free port (dataPort() tells which).
    bool start(uint16_t dataPort = 0) {
        std::string error;
        const std::string script = std::string(KV_SOURCE_DIR) + "/tests/hardware/osvcBoardPeer.py";
        if (!child_.start({"/usr/bin/python3", script, std::to_string(dataPort)}, error))
            return false;
        reader_ = std::thread([this] {
            std::string pending;
            while (!stop_.load() && child_.readSome(pending, 50)) {
                size_t end;
                while ((end = pending.find('\n')) != std::string::npos) {
                    std::lock_guard lock(mutex_);
                    lines_.push_back(pending.substr(0, end));
                    pending.erase(0, end + 1);
                }
            }
        });
        std::string ready;
        if (!waitLine([](const std::string& l) { return l.rfind("ready ", 0) == 0; }, ready, 30))
            return false;
        port_ = static_cast<uint16_t>(std::atoi(ready.c_str() + 6));
        return port_ != 0;
    }

    void stop() {
        if (!reader_.joinable())
            return;
        child_.write("quit\n");
        stop_.store(true);
        reader_.join();
        child_.stop();
    }

    uint16_t dataPort() const { return port_; }

    // Sends one command line and waits for the board to take it.
    bool command(const std::string& line) {
        const size_t before = count();
        const std::string verb = line.substr(0, line.find(' '));
        if (!child_.write(line + "\n"))
            return false;
        std::string ok;
        return waitLine([&](const std::string& l) { return l == "ok " + verb; }, ok, 10, before);
    }

    size_t count() const {
        std::lock_guard lock(mutex_);
        return lines_.size();
    }
    std::vector<std::string> lines(size_t from = 0) const {
        std::lock_guard lock(mutex_);
        return from < lines_.size() ? std::vector<std::string>(lines_.begin() + long(from), lines_.end())
                                    : std::vector<std::string>{};
    }

    // The first line from index `from` on that matches, within seconds.
    bool waitLine(const std::function<bool(const std::string&)>& match, std::string& out, int seconds,
                  size_t from = 0) {
        return waitUntil(
            [&] {
                std::lock_guard lock(mutex_);
                for (size_t i = from; i < lines_.size(); ++i)
                    if (match(lines_[i])) {
                        out = lines_[i];
                        return true;
                    }
                return false;
            },
            seconds);
    }

    // Lines "rx TYPE ..." of one packet type from index `from` on.
    std::vector<std::string> received(int type, size_t from = 0) const {
        std::vector<std::string> out;
        const std::string prefix = "rx " + std::to_string(type) + " ";
        for (const std::string& l : lines(from))
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

private:
    pipedChild child_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    uint16_t port_ = 0;
};

} // namespace kvTest
