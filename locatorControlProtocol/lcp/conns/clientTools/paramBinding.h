#pragma once
// The station's handle for one named locator parameter of one tree. Ids are
// known only after a tree was downloaded and may change from one connection
// to the next, so a binding looks its name up on first use and keeps weak
// references to what it found; it resolves again by itself when used with
// another parameter set or after the set was reset. It holds no strong
// reference: the parameter set owns descriptions and values.
#include "locatorControlProtocol/lcp/proto/cfgType.h"

#include <memory>
#include <string>

namespace lcp {

class connParameters;
class locatorConnectionBase;
class parameterDescription;
class transValue;

struct paramBinding {
    paramBinding(cfgType_t cfgType, std::string name) : cfgType(cfgType), name(std::move(name)) {}

    cfgType_t cfgType;
    std::string name; // compared byte for byte
    const locatorConnectionBase* connection = nullptr;
    const connParameters* owner = nullptr;
    std::weak_ptr<parameterDescription> description;
    std::weak_ptr<transValue> value;
};

} // namespace lcp
