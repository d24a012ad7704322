#pragma once
// Tags of the session's delayed-task thread in its diagnostic registers, so a
// crash report tells what the thread was doing. The recovery copy's progress
// goes to registers 4 (the block mark) and 5 (its value) with a tag in the
// high bits, which tells them from the table's state flags written there too.
#include <cstdint>

namespace meteoSession::diagnosticTags {

inline constexpr uint64_t recoveryMark = 0x78000000;
inline constexpr uint64_t recoveryValue = 0x77000000;

} // namespace meteoSession::diagnosticTags
