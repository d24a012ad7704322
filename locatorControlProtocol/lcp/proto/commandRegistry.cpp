/*
 * Keeps one process-wide list of command records that the first lookup fills. registeredCommands()
 * runs the three unit registrations, which append through addCommandRegistration(), and
 * findCommandRegistration() scans the result linearly.
 */
#include "locatorControlProtocol/lcp/proto/commandRegistry.h"

namespace lcp {

namespace {

std::vector<commandRegistration_t>& storage() {
    static std::vector<commandRegistration_t> registry;
    return registry;
}

} // namespace

void registerAllCommands() {
    registerAuthCommands();
    registerTelemetryCommands();
    registerConfigCommands();
}

const std::vector<commandRegistration_t>& registeredCommands() {
    // Thread-safe once: the first caller fills, every other waits for it.
    static const bool filled = (registerAllCommands(), true);
    (void)filled;
    return storage();
}

void addCommandRegistration(uint32_t code, uint16_t accessMask, bool fromLocator,
                            std::function<std::shared_ptr<packet>(const packet&)> factory) {
    // Uses storage() directly: calling registeredCommands() here would re-enter its static
    // initialisation while that is still running.
    storage().push_back({code, accessMask, fromLocator, std::move(factory)});
}

// The pointer refers into the vector, so it holds only while no record is appended.
const commandRegistration_t* findCommandRegistration(uint16_t code) {
    for (const commandRegistration_t& r : registeredCommands())
        if (r.code == code)
            return &r;
    return nullptr;
}

} // namespace lcp
