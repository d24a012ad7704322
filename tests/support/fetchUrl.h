#pragma once
// One GET run to its end on a downloader of its own (test peers' pages such
// as the test server's "/log"), and a loopback port nothing listens on.
#include "support/waitUntil.h"
#include "utilities/libcurlDownloader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kvTest {

inline std::shared_ptr<kvUtils::libcurlDownload> fetchUrl(const std::string& url) {
    kvUtils::libcurlDownloader downloader({}, 1);
    auto download = std::make_shared<kvUtils::libcurlDownload>(url);
    downloader.addDownload(download);
    // The worker lets go of a download after its callback.
    waitUntil([&] { return download.use_count() == 1; });
    return download;
}

inline std::string fetchText(const std::string& url) {
    const auto download = fetchUrl(url);
    return std::string(download->data().begin(), download->data().end());
}

// A port that nothing listens on.
inline uint16_t closedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

} // namespace kvTest
