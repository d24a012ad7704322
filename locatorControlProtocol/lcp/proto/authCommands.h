#pragma once
// The login messages: the station asks for a challenge (cmdAuthInitiate), the
// locator sends it (cmdAuthBegin), the station answers with its response
// (cmdAuthenticate), the locator grants an access mask (cmdAuthLevelAck; also
// its answer to any request it refuses for lack of rights).
//
// Every command class has a writing constructor (fields in wire order, then
// the request id; sealed at once when the id is not 0) and a reading
// constructor from a received packet that stops at the first short field.
#include "locatorControlProtocol/lcp/proto/packet.h"

#include <cstdint>
#include <string>

namespace lcp {

class cmdAuthInitiate : public packet {
public:
    cmdAuthInitiate(uint8_t hashType, uint16_t requestId);
    explicit cmdAuthInitiate(const packet& received);
    uint32_t getHashType() const { return hashType; }

private:
    uint32_t hashType = 0;
};

class cmdAuthBegin : public packet {
public:
    cmdAuthBegin(const std::string& challenge, uint8_t responseLength, uint16_t requestId);
    explicit cmdAuthBegin(const packet& received);
    const std::string& getChallenge() const { return challenge; }
    uint8_t getResponseLength() const { return responseLength; }

private:
    std::string challenge;
    uint8_t responseLength = 2;
};

class cmdAuthenticate : public packet {
public:
    cmdAuthenticate(const std::string& response, uint16_t requestId);
    explicit cmdAuthenticate(const packet& received);
    // Raw digest bytes, zero bytes included.
    const std::string& getResponse() const { return response; }

private:
    std::string response;
};

class cmdAuthLevelAck : public packet {
public:
    cmdAuthLevelAck(uint16_t accessMask, uint16_t requestId);
    explicit cmdAuthLevelAck(const packet& received);
    uint16_t getAccessMask() const { return accessMask; }

private:
    uint16_t accessMask = 0;
};

} // namespace lcp
