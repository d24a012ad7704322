#pragma once
// What a decoder of a sonde without its own position reads of its session:
// the locator the session is linked to. A session that can be linked to a
// locator implements it beside decoderSession; the decoder finds it by a
// cross-cast of its decoderSession.
#include <memory>

namespace hardware {
class hwLocatorBase;
}

namespace zmDecoders {

class decoderSession;

class locatorSession {
public:
    virtual ~locatorSession() = default;
    // Expired while the session has no locator.
    virtual std::weak_ptr<hardware::hwLocatorBase> getLocator() const = 0;
};

// The session's locator, or null (no locator, or a session that cannot have one).
std::shared_ptr<hardware::hwLocatorBase> linkedLocator(const decoderSession* session);

} // namespace zmDecoders
