#pragma once
// An analog locator sonde that the program has no built-in decoder for: the
// operator adds this component, sets the sonde's pulse and period limits and
// the codes telegrams carry for it, and the component registers a decoder
// type of its own ("<uid>.dec") whose decoders read these back. Several can
// exist side by side, each with its own uid and type.
#include "components/appComponentBase.h"
#include "decoders/decCustomAnalog/decCustomAnalog.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace zmDecoders {
class decodersRegistry;
}

namespace comps {

class componentsController;

class customAnalogDecoder : public appComponentBase, public zmDecoders::customAnalogSource {
public:
    static constexpr const char* trContext = "comps::customAnalogDecoder";

    // components: the controller that lists it; decoders: where its decoder
    // type goes (null: nowhere).
    customAnalogDecoder(kvApp::kvApplication& application, std::weak_ptr<const componentsController> components,
                        zmDecoders::decodersRegistry* decoders);
    ~customAnalogDecoder() override;

    static const componentDescription& description();
    componentDescription getComponentDescription() const override { return description(); }
    bool buildConfigDescriptors() override;
    // Registers the type again, so that a changed description reaches its title.
    void reconfigure() override;
    bool setUidLoadConfig(const std::string& uid) override;

    bool getDecoderConfig(int32_t& counter, zmDecoders::analogDecoder::decoderTimings_t& timings) override;
    zmDecoders::analogDecoder::decoderTimings_t currentTimings() const override;
    // The option "code." + key; 255 without one.
    int64_t getTelegramCode(const std::string& key) const override;

    std::string decoderTypeId() const;
    // Removes the component's decoder type and, unless removeOnly, adds it anew.
    void reRegistrate(bool removeOnly);
    int32_t configCounter() const { return configCounter_.load(); }

    // Finds the live component of this class with that uid among the
    // controller's components, under their read lock; none once it is gone.
    static zmDecoders::customAnalogFinder_t finder(std::weak_ptr<const componentsController> components);

private:
    const std::weak_ptr<const componentsController> components_;
    zmDecoders::decodersRegistry* const decoders_;
    // Changes of the timing options since the component was made.
    std::atomic<int32_t> configCounter_{0};
};

} // namespace comps
