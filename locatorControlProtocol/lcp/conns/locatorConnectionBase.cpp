#include "locatorControlProtocol/lcp/conns/locatorConnectionBase.h"

#include "locatorControlProtocol/lcp/conns/ioAdapter.h"

namespace lcp {

locatorConnectionBase::locatorConnectionBase() : adapter(std::make_unique<ioAdapter>()) {}

locatorConnectionBase::~locatorConnectionBase() = default;

} // namespace lcp
