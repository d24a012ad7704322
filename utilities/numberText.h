#pragma once
// Numbers in machine text: files, messages, protocols, table cells, JSON.
// Written and read with '.' whatever locale the process has (the GUI toolkit
// adopts the user's, which may use a decimal comma), on std::to_chars and
// std::from_chars. Every writer and reader of such text goes through here;
// texts for a person may follow the locale only through Qt in the GUI.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvUtils {

// ---- Writing ----------------------------------------------------------------

// printf "%.<decimals>f" in the C locale, however long the text gets (a
// negative count counts as 0): -0.04 with 1 decimal gives "-0.0", NaN "nan"
// or "-nan", infinity "inf" or "-inf".
std::string fixedText(double value, int decimals);

// printf "%.<significant>g" in the C locale (a count below 1 counts as 1):
// at most that many significant digits, trailing zeros dropped, exponent
// form for very large or small values: 37.6173, 1013.25, 150, 1e+07.
std::string generalText(double value, int significant = 6);

// The shortest text that reads back to exactly the same value, in plain or
// exponent form, whichever is shorter: 0.1, 1e+20, 1.5e-07.
std::string shortestText(double value);
std::string shortestText(float value);

// Decimal text of an integer ("%d", "%lld", "%llu").
std::string integerText(std::integral auto value);

// The digits of value in base 2 to 36 (lower-case letters, no prefix) written
// from first on, without allocating: for code that may not allocate (the
// crash monitor). Returns the end of the digits; first when they do not fit.
char* unsignedTextInto(char* first, char* last, uint64_t value, int base = 10);

// ---- Reading ----------------------------------------------------------------
// As strtod / strtof / strtoll read in the C locale: leading white space, an
// optional sign, the longest number that starts there, trailing characters
// ignored. Decimal with optional exponent, "0x" hexadecimal, inf, infinity,
// nan and nan(...) in any case. A value beyond the type's range gives
// +-infinity (too large) or 0 (too small), an integer saturates. Empty when
// no number starts the text; used, when given, receives the number of
// characters read (0 for none).

std::optional<double> parseDouble(std::string_view text, size_t* used = nullptr);
std::optional<float> parseFloat(std::string_view text, size_t* used = nullptr);

// base 2 to 36, or 0 for the C prefixes ("0x" hexadecimal, "0" octal,
// otherwise decimal); base 16 also takes the "0x" prefix. Other bases give
// empty.
std::optional<int64_t> parseInteger(std::string_view text, int base = 10, size_t* used = nullptr);

// ---- Implementation of the templates ----------------------------------------

std::string signedText(int64_t value);
std::string unsignedText(uint64_t value);

std::string integerText(std::integral auto value) {
    if constexpr (std::signed_integral<decltype(value)>)
        return signedText(static_cast<int64_t>(value));
    else
        return unsignedText(static_cast<uint64_t>(value));
}

} // namespace kvUtils
