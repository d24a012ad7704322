#pragma once
// The python HTTP(S) test peer on 127.0.0.1, started by a test and stopped
// with it. It also leaves by itself when its standard input closes, so a
// test that dies leaves no server behind.
#include "support/pipedChild.h"
#include "support/waitUntil.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kvTest {

class httpTestServer {
public:
    httpTestServer() = default;
    httpTestServer(const httpTestServer&) = delete;
    httpTestServer& operator=(const httpTestServer&) = delete;

    bool start() {
        std::string error;
        return start({}, error);
    }

    bool start(const std::vector<std::string>& extraArgs, std::string& error) {
        std::string script = std::string(KV_SOURCE_DIR) + "/tests/utilities/httpTestServer.py";
        std::vector<std::string> args = {"/usr/bin/python3", script};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        if (!child_.start(args, error))
            return false;
        // The server prints its port on its first line once it listens.
        std::string line;
        bool closed = false;
        kvTest::waitUntil(
            [&] {
                closed = !child_.readSome(line, 100);
                return closed || line.find('\n') != std::string::npos;
            },
            30, [] {});
        child_.closeOutput();
        port_ = static_cast<uint16_t>(std::atoi(line.c_str()));
        if (port_ == 0) {
            error = "the test server reported no port";
            return false;
        }
        return true;
    }

    void stop() { child_.stop(); }

    uint16_t port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    pipedChild child_;
    uint16_t port_ = 0;
};

} // namespace kvTest
