#pragma once
// The decoder of an analog sonde type that the operator defines as an
// application component: the shared analog sonde layer whose pulse and period
// timings and telegram codes come from that component. The component lives
// above the decoders, so the decoder reaches it through customAnalogSource,
// found anew by uid at every request: a component removed and made again
// under the same uid is picked up, and while it is gone the decoder keeps the
// configuration it last received.
#include "decoders/analogDecoder/analogSondeDecoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zmDecoders {

// What the decoder asks of its component.
class customAnalogSource {
public:
    virtual ~customAnalogSource() = default;
    // Fills the timings and takes the component's change count when it
    // differs from counter; false, leaving both, when it does not.
    virtual bool getDecoderConfig(int32_t& counter, analogDecoder::decoderTimings_t& timings) = 0;
    // The timings as the component's options give them now.
    virtual analogDecoder::decoderTimings_t currentTimings() const = 0;
    virtual int64_t getTelegramCode(const std::string& key) const = 0;
};

// The live component with that uid, empty when there is none.
using customAnalogFinder_t = std::function<std::shared_ptr<customAnalogSource>(const std::string& uid)>;

class decCustomAnalog final : public analogSondeDecoder {
public:
    static constexpr const char* className = "zmDecoders::decCustomAnalog";

    // run: without a worker the owner calls analog().decodeBuffered itself.
    decCustomAnalog(decoderSession* session, std::string componentUid, customAnalogFinder_t finder,
                    bool worker = true, analogDecoder::analogDecoder_t::runOptions_t run = {});
    ~decCustomAnalog() override;

    // The factory behind a component's decoder type.
    static std::unique_ptr<decoderBase> create(decoderSession* session, bool declareOptions,
                                               const std::string& componentUid, customAnalogFinder_t finder);
    // The component's code for the key; the 5QB2's table when it is gone.
    static int64_t sondeCode(const customAnalogFinder_t& finder, const std::string& componentUid,
                             const std::string& key);

    // Worker thread: the timings when the component changed them (all of them
    // on the first request), the coefficients whenever anything changed.
    bool coefficients(analogDecoder::telemetryCoeffs_t& coeffs, analogDecoder::decoderTimings_t& timings) override;

private:
    const std::string componentUid_;
    const customAnalogFinder_t finder_;
    int32_t timingsCounter_ = -2; // worker
};

} // namespace zmDecoders
