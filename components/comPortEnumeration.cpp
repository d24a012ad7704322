#include "components/comPortEnumeration.h"

#include "appCore/componentServices.h"
#include "appCore/kvApplication.h"
#include "comPort/comport.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwComponents/hwComponentBase.h"

namespace helpers {

void forEachComPortEndpoint(
    kvApp::kvApplication& app,
    const std::function<bool(const std::string& path, std::shared_ptr<cport::comPortInterface>& endpoint)>& visit) {
    // Counts are read again at every step: sets and components may come and
    // go meanwhile.
    for (size_t s = 0; s < app.hardwareCount(); ++s) {
        auto set = app.getHardwareWeak(s).lock();
        if (!set)
            continue;
        for (size_t c = 0; c < set->getComponentsCount(); ++c) {
            auto component = set->getComponent(c).lock();
            std::shared_ptr<cport::comPortInterface> endpoint =
                std::dynamic_pointer_cast<cport::comPortInterface>(component);
            if (endpoint && visit(component->getPath(), endpoint))
                return;
        }
    }
    if (kvApp::componentServices* components = app.getComponents())
        components->forEachComPort([&](const std::string& path, const std::shared_ptr<cport::comPortInterface>& e) {
            std::shared_ptr<cport::comPortInterface> endpoint = e;
            return visit(path, endpoint);
        });
}

void enumareteCPorts(kvApp::kvApplication& app,
                     const std::function<bool(const std::string& path, cport::comPortInterface* endpoint)>& visit) {
    forEachComPortEndpoint(app, [&](const std::string& path, std::shared_ptr<cport::comPortInterface>& endpoint) {
        return visit(path, endpoint.get());
    });
}

std::shared_ptr<cport::comPortInterface> findEndpointByPath(kvApp::kvApplication& app, const std::string& path) {
    std::shared_ptr<cport::comPortInterface> found;
    forEachComPortEndpoint(app, [&](const std::string& p, std::shared_ptr<cport::comPortInterface>& endpoint) {
        if (p != path)
            return false;
        found = endpoint;
        return true;
    });
    return found;
}

} // namespace helpers
