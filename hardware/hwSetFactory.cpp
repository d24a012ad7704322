#include "hardware/hwSetFactory.h"

#include "options/kvOptionsLinkedCollection.h"

namespace hardware {

namespace {

class setFactory : public kvApp::hardwareSetFactory {
public:
    explicit setFactory(zmBaseStationHardware::deviceMaker_t deviceMaker)
        : deviceMaker_(std::move(deviceMaker)) {}

    std::shared_ptr<zmBaseStationHardware> create(int32_t index, const std::string& uid,
                                                  std::shared_ptr<kvOptions::kvOptionsHolder> appOptions,
                                                  kvApp::kvApplication& app, bool disabled) override {
        auto set =
            std::make_shared<zmBaseStationHardware>(index, uid, std::move(appOptions), app, deviceMaker_);
        // Before the devices exist: their workers test it.
        set->setDisabled(disabled);
        set->configure(set);
        return set;
    }

    std::string uid(zmBaseStationHardware& set) override { return set.getUid(); }

    std::shared_ptr<kvOptions::optionsInterface> options(zmBaseStationHardware& set) override {
        return set.getOptions();
    }

    logsCleanerAppComp::hardwareLog_t hardwareLog(zmBaseStationHardware& set) override {
        return set.getHardwareLog();
    }

private:
    const zmBaseStationHardware::deviceMaker_t deviceMaker_;
};

} // namespace

std::shared_ptr<kvApp::hardwareSetFactory>
makeHardwareSetFactory(zmBaseStationHardware::deviceMaker_t deviceMaker) {
    return std::make_shared<setFactory>(std::move(deviceMaker));
}

} // namespace hardware
