#pragma once
// Every serial-port endpoint of the application, by path: first the serial
// lines of the hardware sets ("hw:\<set uid>\<name>", set by set in each set's
// component order), then the application components that serve one
// ("app:\<type id>\<description>", in the component list's order). Paths
// compare byte for byte. No lock is held while a callback runs.
#include <functional>
#include <memory>
#include <string>

namespace kvApp {
class kvApplication;
}
namespace cport {
class comPortInterface;
}

namespace helpers {

// The walk ends as soon as the callback answers true; the endpoint handed
// over keeps its component alive.
void forEachComPortEndpoint(
    kvApp::kvApplication& app,
    const std::function<bool(const std::string& path, std::shared_ptr<cport::comPortInterface>& endpoint)>& visit);
// The same walk with the bare interface, valid during the call only unless
// the caller acquires the port.
void enumareteCPorts(kvApp::kvApplication& app,
                     const std::function<bool(const std::string& path, cport::comPortInterface* endpoint)>& visit);
// Empty when no endpoint has exactly that path.
std::shared_ptr<cport::comPortInterface> findEndpointByPath(kvApp::kvApplication& app, const std::string& path);

} // namespace helpers
