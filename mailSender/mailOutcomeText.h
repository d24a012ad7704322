#pragma once
// What the operator reads about an e-mail's outcome: a text of our own for
// each outcome code, in the sender's translation context. libcurl's own
// message for a failed transfer goes to the log only.
#include "utilities/trString.h"

#include <cstdint>

namespace mail {

// Empty for mailSent; a general text for a transfer code without one of its own.
dt::trString mailOutcomeText(int32_t result);

} // namespace mail
