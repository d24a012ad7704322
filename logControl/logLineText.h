#pragma once
// Text from outside the program (a script's print, warn or error, an
// extension's log call) goes into the log as one line of its own: line ends
// and other control characters are shown escaped ("\n", "\r", "\x1b"), so no
// such text can begin a line of the program's own form.
#include <cstdint>
#include <string>
#include <string_view>

namespace kvLog {

// The text with every control character except the tab escaped, and the
// backslash doubled so that an escape in the text reads apart from one made
// here. UTF-8 C1 controls and the line and paragraph separators are escaped
// as "\u0085", "\u2028", "\u2029".
std::string oneLineText(std::string_view text);

// A count with its noun: "1 line", "0 lines", "2 lines" (noun in the singular,
// its plural made with "s").
std::string countText(uint64_t count, std::string_view noun);

} // namespace kvLog
