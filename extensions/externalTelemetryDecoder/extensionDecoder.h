#pragma once
// A session's decoder of an extension's decoder type: the extension's own
// decoder object gets every block of received bytes through "decdDataInput"
// and appends what it decodes to the session's telemetry table.
#include "extensions/common/configDescriptors.h"
#include "extensions/common/sdkBinding.h"
#include "extensions/extObjects/telemetryTable.h"
#include "utilities/decoderInterfaces.h"

#include <atomic>
#include <memory>
#include <string>

namespace ext {
class loadedExtension;
}
namespace comps {
class externalTelemetryDecoder;
}

namespace zmDecoders {

#pragma pack(push, 1)
struct extDataInput_t {
    uint64_t size;
    uint32_t modeFlag;
    int32_t channelValue;
    int32_t frequency;
    double signalLevel;
    uint64_t table;
    uint8_t status;
};
#pragma pack(pop)
static_assert(sizeof(extDataInput_t) == 37, "the data input block is fixed");

class extensionDecoder : public decoderBase {
public:
    // handle: the extension's decoder object, owned until the destructor gives it back.
    extensionDecoder(std::unique_ptr<ext::tableSession> session, zmsdk::sdkHandle_t handle,
                     ext::loadedExtension* extension, const std::string& typeUid,
                     std::weak_ptr<comps::externalTelemetryDecoder> component);
    ~extensionDecoder() override;

    int putData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                const signalRecord_t& signal, kvBaseTypes::telemetryAttributes_t* attributes) override;
    int getDecoderStatus() const override { return status_.load(); }
    void channelParametersChanged() override {}

    void setConfigValue(const std::string& uid, zmsdk::confTypeEn_t type, const void* data, size_t length);

private:
    ext::loadedExtension* const extension_;
    const std::string typeUid_;
    const std::weak_ptr<comps::externalTelemetryDecoder> component_;
    const zmsdk::sdkHandle_t handle_;
    ext::sdkConfigurable object_;
    ext::sdkMethod<bool(const uint8_t*, uint32_t, extDataInput_t*)> dataInput_;
    std::unique_ptr<ext::telemetryTable> table_;
    std::atomic<int> status_{0};
};

} // namespace zmDecoders
