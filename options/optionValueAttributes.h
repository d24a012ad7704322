#pragma once
// What travels with one option value read or write through the options
// interfaces and the descriptors built on them.
#include <memory>

namespace kvOptions {

class optionsInterface;

struct optionValueAttributes_t {
    // Set by descriptor callbacks that dealt with the value themselves.
    bool handled = false;
    // Set by a linked collection when the value came from its overlay holder,
    // cleared by an options holder's lookup.
    bool fromOverlay = false;
    // The interface in which the value was found; after a change its change
    // counter is bumped through this pointer.
    std::weak_ptr<optionsInterface> valueSource;
};

} // namespace kvOptions
