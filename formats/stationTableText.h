#pragma once
// Text pieces the station tables share: fixed-point numbers with '.',
// fields padded to a width counted in UTF-8 characters, centred titles and
// the degrees-minutes-seconds text of a station position.
#include "utilities/validatableValue.h"

#include <cstddef>
#include <string>

namespace formats::tableText {

// printf "%.<decimals>f" with '.' whatever the locale.
std::string fixed(double value, int decimals);
// The value's text, or the missing mark when it is not valid.
std::string fixedOr(const kvBaseTypes::validatableValue<double>& value, int decimals, const std::string& missing);

// Spaces, then the text: a right-aligned field; a longer text is appended whole.
void appendPaddedLeft(std::string& line, const std::string& text, int width);
// The text, then spaces: a left-aligned field.
void appendPaddedRight(std::string& line, const std::string& text, int width);
// Half the missing width before the text, the other half (the odd space) after it.
std::string centerText(const std::string& text, size_t width);

// The negative name for a value below 0, else the positive one, then a blank,
// the whole degrees, "'", the whole minutes, '"' and the whole seconds, each truncated
// from the decimal value (64.8 gives 64'48"0).
std::string positionText(double value, const std::string& negativeName, const std::string& positiveName);

} // namespace formats::tableText
