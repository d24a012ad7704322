#pragma once
// Calls from the program into an extension library's code: whatever that
// code throws is caught at the boundary and told by its type and text, so
// that one broken extension cannot end the station.
#include <string>

namespace ext {

// Inside a catch: the type of the exception being handled and, for a
// standard exception, its text ("std::runtime_error: boom").
std::string currentExceptionText();

} // namespace ext
