#pragma once
// The registry of decoder types as the application and its sessions use it,
// without linking the decoders library: the program entry makes the
// decoders library's registry and hands it over in the start options; tests
// and tools without decoders pass none.
#include "utilities/decoderInterfaces.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kvOptions {
class optionsInterface;
}

namespace kvApp {

class kvApplication;

class decodersRegistryInterface {
public:
    virtual ~decodersRegistryInterface() = default;

    // Binds the registry to its application, which its common options sets
    // declare their options in; null unbinds it and drops those sets (the
    // application does so while it shuts down, before it goes).
    virtual void setApplication(kvApplication* app) = 0;
    // The common options set of every built-in type; the first step of run.
    virtual void createDecodersOptions() = 0;

    // A new decoder of the type for the session; empty when no type has that id.
    virtual std::unique_ptr<zmDecoders::decoderBase>
    createDecoder(const std::string& typeId, zmDecoders::decoderSession* session, bool declareOptions) = 0;

    // Built-in types first, then the added ones in the order they came.
    virtual size_t typesCount() const = 0;
    virtual zmDecoders::decoderInfo_t typeInfoByIndex(size_t index) const = 0;
    virtual zmDecoders::decoderInfo_t typeInfo(const std::string& typeId) const = 0;

    // The sonde code of the type for a key ("0-02-011b"...); 0 for an unknown type.
    virtual int64_t getCode(const std::string& typeId, const std::string& key) const = 0;
    // Empties the map, then fills the seven keys the writers ask for; false
    // (map left empty) for an unknown type.
    virtual bool fillCodes(const std::string& typeId, std::map<std::string, int64_t>& codes) const = 0;
    // Copies the type's common option values into the interface (telemetry
    // data at the start of an ascent); false when the type has no options set.
    virtual bool storeOptionsCopy(const std::string& typeId, kvOptions::optionsInterface& target) const = 0;
};

} // namespace kvApp
