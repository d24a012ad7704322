#include "hwLocatorTesseline/locatorSimulatedClient.h"

namespace lsim {

locatorSimulatedClient::locatorSimulatedClient() : parameters(std::make_unique<lcp::connParameters>(this)) {}

locatorSimulatedClient::~locatorSimulatedClient() = default;

void locatorSimulatedClient::resetParameters() {
    parameters->clearTrees();
    parameters->setLoaded(true);
}

} // namespace lsim
