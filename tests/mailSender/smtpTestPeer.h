#pragma once
// The SMTP peer of the mail tests: Debian's aiosmtpd in smtpPeer.py on
// 127.0.0.1, with certificates made by openssl, and the messages it received
// as Python's email package parsed them.
#include "support/commandOutput.h"
#include "support/pipedChild.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kvTest {

// The credentials the peer accepts.
inline constexpr const char* peerLogin = "station";
inline constexpr const char* peerPassword = "s3cret-Pass";

// A self-signed certificate for 127.0.0.1 and its key.
struct tlsIdentity_t {
    std::string cert;
    std::string key;
};

inline bool makeTlsIdentity(const std::filesystem::path& dir, const std::string& name, tlsIdentity_t& out,
                            std::string& error) {
    out.cert = (dir / (name + ".crt")).string();
    out.key = (dir / (name + ".key")).string();
    const auto made = runCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                 " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
                                 " -keyout '" + out.key + "' -out '" + out.cert + "'");
    if (made.status != 0)
        error = made.output;
    return made.status == 0;
}

class smtpTestPeer {
public:
    enum mode_t { startTls, implicitTls };

    bool start(mode_t mode, const tlsIdentity_t& identity, std::string& error,
               const std::vector<std::string>& extraArgs = {}) {
        std::vector<std::string> args = {"/usr/bin/python3",
                                         std::string(KV_SOURCE_DIR) + "/tests/mailSender/smtpPeer.py",
                                         "--mode",
                                         mode == startTls ? "starttls" : "implicit",
                                         "--cert",
                                         identity.cert,
                                         "--key",
                                         identity.key,
                                         "--out",
                                         out_.path().string(),
                                         "--login",
                                         peerLogin,
                                         "--password",
                                         peerPassword};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        if (!child_.start(args, error))
            return false;
        std::string line;
        bool closed = false;
        waitUntil(
            [&] {
                closed = !child_.readSome(line, 100);
                return closed || line.find('\n') != std::string::npos;
            },
            30, [] {});
        child_.closeOutput();
        port_ = static_cast<uint16_t>(std::atoi(line.c_str()));
        if (port_ == 0)
            error = "the SMTP peer reported no port";
        return port_ != 0;
    }

    uint16_t port() const { return port_; }
    const std::filesystem::path& folder() const { return out_.path(); }

    // The messages received so far, in order.
    std::vector<nlohmann::json> messages() const {
        std::vector<nlohmann::json> list;
        for (size_t i = 0;; ++i) {
            std::ifstream file(out_.path() / ("msg-" + std::to_string(i) + ".json"));
            if (!file)
                return list;
            list.push_back(nlohmann::json::parse(file));
        }
    }
    size_t count() const { return messages().size(); }
    bool waitForCount(size_t n) const {
        return waitUntil([&] { return count() >= n; }, 60);
    }

private:
    tempDir out_{"kvSmtpPeer"};
    pipedChild child_;
    uint16_t port_ = 0;
};

// The values of every header of that name.
inline std::vector<std::string> headerValues(const nlohmann::json& message, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& h : message.at("headers"))
        if (h.at(0).get<std::string>() == name)
            values.push_back(h.at(1).get<std::string>());
    return values;
}

inline std::string hexOf(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace kvTest
