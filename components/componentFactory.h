#pragma once
// The registry of component types: the built-in types in a fixed order, then
// the types that other modules add. Entries are only added while the factory
// is being set up, so it needs no lock of its own.
#include "components/appComponentBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvApp {
class kvApplication;
}
namespace zmDecoders {
class decodersRegistry;
}

namespace comps {

class componentsController;

struct componentTypeEntry_t {
    std::function<std::shared_ptr<appComponentBase>(kvApp::kvApplication&)> create;
    std::function<componentDescription()> describe;
};

class componentFactory {
public:
    // controller: the controller whose components this factory makes;
    // decoders: where the operator-defined decoder types go (may be null).
    componentFactory(kvApp::kvApplication& application, componentsController& controller,
                     zmDecoders::decodersRegistry* decoders);
    componentFactory(const componentFactory&) = delete;
    componentFactory& operator=(const componentFactory&) = delete;

    void addEntry(componentTypeEntry_t entry);
    size_t count() const { return entries_.size(); }
    // Where the decoder types of the components go; null when nowhere.
    zmDecoders::decodersRegistry* decoders() const { return decoders_; }
    // The empty description (kind 2) for an index out of range.
    componentDescription describeByIndex(size_t index) const;
    std::shared_ptr<appComponentBase> createByIndex(size_t index) const;
    // Type ids compare as exact byte strings; the first entry wins.
    componentDescription findDescription(const std::string& typeId) const;
    std::shared_ptr<appComponentBase> createComponent(const std::string& typeId) const;

    // The entry of a component class with a static description() and a
    // constructor taking the application.
    template <typename T> static componentTypeEntry_t entryOf() {
        return {[](kvApp::kvApplication& app) -> std::shared_ptr<appComponentBase> { return std::make_shared<T>(app); },
                [] { return T::description(); }};
    }

private:
    kvApp::kvApplication& application_;
    zmDecoders::decodersRegistry* const decoders_;
    std::vector<componentTypeEntry_t> entries_;
};

} // namespace comps
