#pragma once
// Text helpers shared by the whole program: number and hexadecimal texts for
// messages and tables, padding of fixed-width telegram fields, trimming and
// replacing, UTF-8 length, random texts and the stored text form of a digest.
// Texts are byte strings (UTF-8 in std::string). None of these functions logs
// or throws on bad content; all are reentrant.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvUtils {

// ---- Number and hexadecimal texts -------------------------------------------

// printf "%.<decimals>f" in the C locale (decimals clamped to 0..9); cut to
// 30 characters.
std::string doubleToText(double value, int decimals);

// Drops trailing "0" after a decimal point, and the point when it ends up
// last; a text without "." comes back unchanged.
std::string trimTrailingZeros(std::string text);

// "%d" with "0" put in front of the whole text (sign included) up to width.
std::string zeroPaddedText(int value, uint8_t width);

// Exactly four upper-case hex digits of the low 16 bits.
std::string toHexText(unsigned value);

// Two upper-case hex digits per byte, no separators.
std::string hexDump(const void* data, uint32_t length);
std::string hexDump(std::string_view bytes);

// Byte of two hex digits (high first); other characters are not rejected.
uint8_t hexPairValue(char high, char low);

// Decodes count bytes from the first 2 * count characters into destination and
// removes those characters; false (nothing changed) when the text is too short.
bool takeHexBytes(std::string& text, uint8_t* destination, size_t count);

// atof in the C locale: 0.0 when no number starts the text (null counts as
// empty).
double textToDoubleAtof(const char* text);
double textToDoubleAtof(const std::string& text);

// ---- Case, length, padding, trimming, replacing -----------------------------

// Per byte through tolower / toupper of the current C locale.
std::string toLowerCopy(std::string_view text);
std::string toLowerCopy(const char* text);
std::string toUpperCopy(std::string_view text);
std::string toUpperCopy(const char* data, size_t length);
std::string toUpperCopy(const char* text);

// Number of UTF-8 characters; 0 when a character starts with a continuation
// byte or 0xF8..0xFF. A sequence cut short by the end still counts as one.
size_t utf8Length(std::string_view text);

// Fill put in front / appended until the length reaches width; never cuts.
std::string padLeft(std::string text, size_t width, char fill = ' ');
std::string padLeft(const char* text, size_t width, char fill = ' ');
std::string padRight(std::string_view text, size_t width, char fill = ' ');
std::string padRight(const char* text, size_t width, char fill = ' ');

// count spaces.
std::string spacesText(size_t count);

// Without leading and trailing 0x20 (tabs and line breaks stay).
std::string trimSpaces(std::string_view text);

// Every occurrence of search replaced; a replacement that contains the search
// text is not replaced again. An empty search text changes nothing.
[[nodiscard]] std::string replaceAll(std::string text, std::string_view search, std::string_view replacement);

// ---- Random and digest texts ------------------------------------------------

// count (low 16 bits) characters drawn from a fixed 88-character printable
// alphabet (no space).
std::string randomString(uint32_t count);

// Text form of a 128-bit digest given as four 32-bit words (the digest bytes
// read as little-endian words): each word in base 62, least significant digit
// first, words joined by "G". This is the stored form of password hashes, so
// the alphabet must never change.
std::string digestText(const std::array<uint32_t, 4>& words);
// The same from the 16 digest bytes.
std::string digestText(const uint8_t* digestBytes);

} // namespace kvUtils
