#pragma once
// Owner kinds of option declarations, shared by descriptors and descriptor sets.
#include <cstdint>

namespace kvOptions {

enum kvOptionSource : int32_t {
    // The application holder, full key.
    ownerApplication = 0,
    // A meteo session's options (a linked collection), short key.
    ownerMeteoSession = 1,
    // A hardware set's options (a linked collection), short key.
    ownerHardware = 2,
    // The descriptor set's own options interface, short key.
    ownerInterface = 3,
};

} // namespace kvOptions
