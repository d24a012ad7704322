/*
 * Builds and parses the four login messages. A writing constructor puts its fields into the
 * payload and seals the packet if the request id is not 0; the reading constructor copies the
 * received packet and takes the fields back in the same order. Order and widths must therefore
 * change on both sides together.
 */
#include "locatorControlProtocol/lcp/proto/authCommands.h"

#include "locatorControlProtocol/lcp/proto/cmdCodes.h"
#include "locatorControlProtocol/lcp/proto/commandRegistry.h"

namespace lcp {

// The parameter hides the member of the same name, so only the payload is filled and getHashType()
// on a written message still returns 0.
cmdAuthInitiate::cmdAuthInitiate(uint8_t hashType, uint16_t requestId)
    : packet(cmdAuthInitiateCode, requestId) {
    put(hashType);
    sealWhenAddressed(requestId);
}

cmdAuthInitiate::cmdAuthInitiate(const packet& received) : packet(received) {
    // The member has 32 bits but the wire field one byte, so a one-byte local sets the width read.
    uint8_t type = 0;
    if (get(type))
        hashType = type;
}

cmdAuthBegin::cmdAuthBegin(const std::string& challenge, uint8_t responseLength, uint16_t requestId)
    : packet(cmdAuthBeginCode, requestId) {
    putString(challenge);
    put(responseLength);
    sealWhenAddressed(requestId);
}

cmdAuthBegin::cmdAuthBegin(const packet& received) : packet(received) {
    if (getString(challenge))
        get(responseLength);
}

cmdAuthenticate::cmdAuthenticate(const std::string& response, uint16_t requestId)
    : packet(cmdAuthenticateCode, requestId) {
    putString(response);
    sealWhenAddressed(requestId);
}

cmdAuthenticate::cmdAuthenticate(const packet& received) : packet(received) {
    getString(response);
}

cmdAuthLevelAck::cmdAuthLevelAck(uint16_t accessMask, uint16_t requestId)
    : packet(cmdAuthLevelAckCode, requestId) {
    put(accessMask);
    sealWhenAddressed(requestId);
}

cmdAuthLevelAck::cmdAuthLevelAck(const packet& received) : packet(received) {
    uint16_t mask = 0;
    if (get(mask))
        accessMask = mask;
}

// Mask 0 means no rights are needed, since these messages run before any are granted.
void registerAuthCommands() {
    commandRegistrator<cmdAuthInitiate>(cmdAuthInitiateCode, 0, false);
    commandRegistrator<cmdAuthBegin>(cmdAuthBeginCode, 0, true);
    commandRegistrator<cmdAuthenticate>(cmdAuthenticateCode, 0, false);
    commandRegistrator<cmdAuthLevelAck>(cmdAuthLevelAckCode, 0, true);
}

} // namespace lcp
