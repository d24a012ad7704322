#pragma once
// What the application core and the libraries below the components ask of the
// application's components. The components library links above the core, so
// the program entry hands the application a factory for them
// (startOptions_t) and everything below reaches them through this interface.
#include <functional>
#include <memory>
#include <string>

namespace cport {
class comPortInterface;
}

namespace kvOptions {
class optionsInterface;
}

namespace kvApp {

class componentServices {
public:
    virtual ~componentServices() = default;

    // Declares the component table and makes its components (once).
    virtual void loadComponents() = 0;
    // Destroys every component; their stored options stay.
    virtual void unloadComponents() = 0;
    // The operator's description of the component with that uid, from the
    // component table; empty for an unknown uid. Takes no lock of the
    // components, so a component may ask while it is being made.
    virtual std::string getUserDescription(const std::string& uid) = 0;
    virtual void setUserDescription(const std::string& uid, const std::string& text) = 0;
    // Every component that serves a serial port, in list order, with its path;
    // the walk ends when the callback answers true. The callback must not
    // change the component list.
    using comPortVisitor_t =
        std::function<bool(const std::string& path, const std::shared_ptr<cport::comPortInterface>& endpoint)>;
    virtual void forEachComPort(const comPortVisitor_t& visit) = 0;
    // The options of the loaded component with that uid; null when none is.
    virtual std::shared_ptr<kvOptions::optionsInterface> getComponentOptions(const std::string& uid) = 0;
};

} // namespace kvApp
