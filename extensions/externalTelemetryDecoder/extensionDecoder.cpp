#include "extensions/externalTelemetryDecoder/extensionDecoder.h"

#include "extensions/externalTelemetryDecoder/externalTelemetryDecoder.h"
#include "extensions/loadedExtension.h"
#include "extensions/subsystems/decoders/decodersRoot.h"
#include "extensions/subsystems/decoders/ifaceTypesCollection.h"

#include <limits>

namespace zmDecoders {

extensionDecoder::extensionDecoder(std::unique_ptr<ext::tableSession> session, zmsdk::sdkHandle_t handle,
                                   ext::loadedExtension* extension, const std::string& typeUid,
                                   std::weak_ptr<comps::externalTelemetryDecoder> component)
    : extension_(extension), typeUid_(typeUid), component_(std::move(component)), handle_(handle),
      object_(extension, handle), dataInput_(object_, "decdDataInput"),
      table_(std::make_unique<ext::telemetryTable>(std::move(session))) {
    if (auto owner = component_.lock())
        owner->addDecoder(this);
}

extensionDecoder::~extensionDecoder() {
    if (auto owner = component_.lock())
        owner->removeDecoder(this);
    if (ext::decodersRoot* root = extension_ ? extension_->getDecoders() : nullptr)
        if (ext::ifaceTypesCollection* collection = root->getCollection())
            collection->deleteObject(typeUid_.c_str(), handle_);
    table_.reset();
}

int extensionDecoder::putData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver*,
                              const signalRecord_t& signal, kvBaseTypes::telemetryAttributes_t* attributes) {
    extDataInput_t block{};
    block.size = sizeof(extDataInput_t);
    block.modeFlag = attributes && attributes->replayed == 1 ? 1 : 0;
    block.channelValue = attributes ? attributes->sampleRate : 0;
    block.frequency = signal.frequencyValid ? int32_t(signal.frequency) : 0;
    block.signalLevel = signal.signalLevelValid ? signal.signalLevel : std::numeric_limits<double>::quiet_NaN();
    block.table = reinterpret_cast<uint64_t>(table_->handle());
    block.status = 0;
    bool produced = false;
    const bool called = dataInput_.call(produced, reinterpret_cast<const uint8_t*>(samples), count, &block);
    int status = 0;
    if (called && produced && (block.status == decoderFrameStarts || block.status == decoderPackets))
        status = block.status;
    status_.store(status);
    if (attributes)
        attributes->decoderStatus = status;
    return 0;
}

void extensionDecoder::setConfigValue(const std::string& uid, zmsdk::confTypeEn_t type, const void* data,
                                      size_t length) {
    object_.setValue(uid, type, data, length);
}

} // namespace zmDecoders
