#include "components/componentFactory.h"

#include "components/appComponentsController.h"
#include "components/customAnalogDecoder/customAnalogDecoder.h"
#include "components/localIPWeather/localIpWeather.h"
#include "components/localWeatherStation/weatherStationKMMIK.h"
#include "components/localWeatherStation/weatherStationWS500UMB.h"
#include "components/systemCPort/systemCPort.h"

namespace comps {

componentFactory::componentFactory(kvApp::kvApplication& application, componentsController& controller,
                                   zmDecoders::decodersRegistry* decoders)
    : application_(application), decoders_(decoders) {
    // The built-in types in their fixed order; the types of later modules
    // (control API, mail, scripted formats) are added by them.
    addEntry(entryOf<weatherStationWS500UMB>());
    addEntry(entryOf<weatherStationKMMIK>());
    addEntry(entryOf<weather::localIpWeather>());
    addEntry(entryOf<systemCPort>());
    // Made while the controller is owned, so it can be referred to weakly.
    addEntry({[&controller, decoders](kvApp::kvApplication& app) -> std::shared_ptr<appComponentBase> {
                  return std::make_shared<customAnalogDecoder>(app, controller.weak_from_this(), decoders);
              },
              [] { return customAnalogDecoder::description(); }});
}

void componentFactory::addEntry(componentTypeEntry_t entry) {
    entries_.push_back(std::move(entry));
}

componentDescription componentFactory::describeByIndex(size_t index) const {
    return index < entries_.size() ? entries_[index].describe() : componentDescription{};
}

std::shared_ptr<appComponentBase> componentFactory::createByIndex(size_t index) const {
    return index < entries_.size() ? entries_[index].create(application_) : nullptr;
}

componentDescription componentFactory::findDescription(const std::string& typeId) const {
    for (const auto& entry : entries_) {
        componentDescription description = entry.describe();
        if (description.typeId == typeId)
            return description;
    }
    return {};
}

std::shared_ptr<appComponentBase> componentFactory::createComponent(const std::string& typeId) const {
    for (const auto& entry : entries_)
        if (entry.describe().typeId == typeId)
            return entry.create(application_);
    return nullptr;
}

} // namespace comps
