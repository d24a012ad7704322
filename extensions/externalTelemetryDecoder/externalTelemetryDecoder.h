#pragma once
// A decoder type of an extension library as an application component: it
// publishes the type's settings as its options and registers a decoder type
// ("<uid>.ed.<type uid>.dec") whose decoders the extension makes; stored and
// changed settings reach every live decoder of the component.
#include "components/appComponentBase.h"
#include "components/componentFactory.h"
#include "extensions/common/sdkObjects.h"
#include "extensions/subsystems/decoders/decodersRoot.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ext {
class loadedExtension;
class configDescriptors_t;
} // namespace ext
namespace zmDecoders {
class decodersRegistry;
class extensionDecoder;
} // namespace zmDecoders

namespace comps {

class externalTelemetryDecoder : public appComponentBase {
public:
    static constexpr const char* typeIdPrefix = "comp.extDecd.";
    static constexpr const char* optionPrefix = "dopt.";

    // decoders: where the decoder type is registered (may be null: then nowhere).
    externalTelemetryDecoder(kvApp::kvApplication& app, std::shared_ptr<ext::loadedExtension> extension,
                             const std::string& typeUid, const ext::decoderAttrs_t& attributes,
                             zmDecoders::decodersRegistry* decoders);
    ~externalTelemetryDecoder() override;

    // The component factory entry of one decoder type of an extension, whose
    // components register their decoder type with decoders.
    static componentTypeEntry_t factoryEntry(std::shared_ptr<ext::loadedExtension> extension,
                                             const std::string& typeUid,
                                             zmDecoders::decodersRegistry* decoders);
    // Extension name, type title and library file; the type id carries the
    // extension's guid and the type's uid, so that it names one type only.
    static componentDescription describe(const ext::loadedExtension& extension, const std::string& typeUid);

    bool buildConfigDescriptors() override;
    void reconfigure() override;
    bool setUidLoadConfig(const std::string& uid) override;
    componentDescription getComponentDescription() const override;

    void reRegistrate(bool destroying);
    std::string decoderTypeId() const;
    void addDecoder(zmDecoders::extensionDecoder* decoder);
    void removeDecoder(zmDecoders::extensionDecoder* decoder);
    // Hands stored option values to a decoder: one setting, or every one for an empty uid.
    void pushConfig(zmDecoders::extensionDecoder* decoder, zmsdk::confTypeEn_t type, const std::string& uid);
    const std::string& getTypeUid() const { return typeUid_; }

private:
    const std::string typeUid_;
    const std::shared_ptr<ext::loadedExtension> extension_;
    std::shared_ptr<ext::configDescriptors_t> config_;
    std::mutex lock_; // guards decoders_
    std::vector<zmDecoders::extensionDecoder*> decoders_;
    const ext::decoderAttrs_t attributes_;
    zmDecoders::decodersRegistry* const registry_;
};

} // namespace comps
