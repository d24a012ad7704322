#pragma once
// The command registry: per command code the access rights a peer needs to
// send it, whether it travels from the locator, and a factory that builds the
// command object from a received packet. The locator-side session checks and
// builds requests through it.
//
// A static library drops command units nobody references, and with them any
// registrator object they define; so the registry fills itself through
// registerAllCommands() on its first use instead.
#include "locatorControlProtocol/lcp/proto/cmdCodes.h"
#include "locatorControlProtocol/lcp/proto/packet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lcp {

struct commandRegistration_t {
    uint32_t code = 0;
    uint16_t accessMask = 0; // rights of which one must be granted; 0: none needed
    bool fromLocator = false;
    std::function<std::shared_ptr<packet>(const packet&)> factory;
};

// The process-wide registry, filled on first use. Read without a lock.
const std::vector<commandRegistration_t>& registeredCommands();
// Appends a record. Only while the registry fills (registerAllCommands).
void addCommandRegistration(uint32_t code, uint16_t accessMask, bool fromLocator,
                            std::function<std::shared_ptr<packet>(const packet&)> factory);
// The record of a code; null when the code is not registered.
const commandRegistration_t* findCommandRegistration(uint16_t code);

// Registers the command class T (built through its reading constructor).
template <class T> class commandRegistrator {
public:
    commandRegistrator(cmdCodes_t code, unsigned short accessMask, bool fromLocator) {
        addCommandRegistration(
            code, accessMask, fromLocator,
            [](const packet& received) -> std::shared_ptr<packet> { return std::make_shared<T>(received); });
    }
};

// The registrations of every command unit, called once by the registry.
void registerAllCommands();
void registerAuthCommands();
void registerConfigCommands();
void registerTelemetryCommands();

} // namespace lcp
