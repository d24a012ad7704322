#include "decoders/locatorSession.h"

#include "hardware/hwLocatorBase.h"
#include "utilities/decoderInterfaces.h"

namespace zmDecoders {

std::shared_ptr<hardware::hwLocatorBase> linkedLocator(const decoderSession* session) {
    const auto* located = dynamic_cast<const locatorSession*>(session);
    return located ? located->getLocator().lock() : nullptr;
}

} // namespace zmDecoders
