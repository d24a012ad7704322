#pragma once
// The controller on the other end of the line in the controller API tests:
// the Python client with its pseudo-terminal, and the frames it builds.
#include "controllerTestSupport.h"
#include "support/pipedChild.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace ctlTest {

using json = nlohmann::json;

// A frame as the client builds it: the code, then [type, value] fields.
struct frameSpec {
    json spec = json::array();
    explicit frameSpec(int code) { spec.push_back(code); }
    frameSpec& u8(int v) { return add("u8", v); }
    frameSpec& u16(int v) { return add("u16", v); }
    frameSpec& u32(uint32_t v) { return add("u32", v); }
    frameSpec& i32(int32_t v) { return add("i32", v); }
    frameSpec& str8(const std::string& bytes) { return add("str8", hexOf(bytes)); }
    frameSpec& str16(const std::string& bytes) { return add("str16", hexOf(bytes)); }

private:
    frameSpec& add(const char* type, json value) {
        spec.push_back(json::array({type, std::move(value)}));
        return *this;
    }
};

// The controller on the other end of the line: the Python client and its pty.
class controllerPeer {
public:
    bool start() {
        std::string error;
        if (!child_.start({"/usr/bin/python3", KV_SOURCE_DIR "/tests/extControllerApiV1/controllerClient.py"},
                          error))
            return false;
        const std::string line = nextLine();
        if (line.rfind("slave ", 0) != 0)
            return false;
        slavePath_ = line.substr(6);
        return true;
    }
    const std::string& slavePath() const { return slavePath_; }

    json ask(const json& command) {
        if (!child_.write(command.dump() + "\n"))
            return json();
        const std::string line = nextLine();
        return line.empty() ? json() : json::parse(line, nullptr, false);
    }
    // Sends the request and compares the next frame on the line with the expected one.
    ::testing::AssertionResult exchange(const frameSpec& request, const frameSpec& answer) {
        const json result = ask({{"send", request.spec}, {"expect", answer.spec}});
        if (result.is_object() && result.value("same", false))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "request " << request.spec.dump() << " answered " << result.dump();
    }
    void sendOnly(const frameSpec& request) { ask({{"send", request.spec}}); }
    long speed() {
        const json result = ask({{"speed", true}});
        return result.is_object() ? result.value("speed", -1L) : -1L;
    }
    bool waitForSpeed(long baud) {
        return kvTest::waitUntil([&] { return speed() == baud; }, 30);
    }

private:
    std::string nextLine() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (std::chrono::steady_clock::now() < end) {
            const size_t at = pending_.find('\n');
            if (at != std::string::npos) {
                std::string line = pending_.substr(0, at);
                pending_.erase(0, at + 1);
                return line;
            }
            if (!child_.readSome(pending_, 100))
                break;
        }
        return std::string();
    }

    kvTest::pipedChild child_;
    std::string pending_;
    std::string slavePath_;
};

} // namespace ctlTest
