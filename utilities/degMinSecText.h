#pragma once
// The degrees-minutes-seconds text of a position, as the station tables and
// the Fly page show it: one function, so that both read the same.
#include <string>

namespace kvUtils {

// The negative name for a value below 0, else the positive one, a blank,
// then the whole degrees, "'", the whole minutes, '"' and the whole seconds,
// each truncated from the decimal value as it reads (64.8 gives "64'48\"0",
// 20.2 "20'12\"0").
std::string degMinSecText(double value, const std::string& negativeName, const std::string& positiveName);

} // namespace kvUtils
