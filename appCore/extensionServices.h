#pragma once
// What the application and the program entry ask of the extension manager.
// The extensions library links above the core, so the program entry hands the
// application a factory for it (startOptions_t) and everything below reaches
// it here.
namespace comps {
class componentFactory;
}

namespace kvApp {

class extensionServices {
public:
    virtual ~extensionServices() = default;

    // Adds the decoder types of the loaded extensions to the component
    // factory; once, after its built-in types and before components are made.
    virtual void componentsFactoryIsOnline(comps::componentFactory& factory) = 0;
};

} // namespace kvApp
