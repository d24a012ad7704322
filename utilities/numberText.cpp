#include "utilities/numberText.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <system_error>
#include <type_traits>

namespace kvUtils {

namespace {

// Enough for any double in fixed form up to this many decimals: 309 integer
// digits, sign and point.
constexpr int kStackDecimals = 40;
constexpr size_t kFixedDigits = 312;

bool isCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct numberStart {
    size_t pos = 0; // first character after white space and sign
    bool negative = false;
};

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

numberStart findStart(std::string_view text) {
    numberStart s;
    while (s.pos < text.size() && isCSpace(text[s.pos]))
        ++s.pos;
    if (s.pos < text.size() && (text[s.pos] == '+' || text[s.pos] == '-')) {
        s.negative = text[s.pos] == '-';
        ++s.pos;
    }
    return s;
}

// "0x" or "0X" followed by a hexadecimal digit (or, for a floating number, a point).
bool hasHexPrefix(std::string_view text, size_t pos, bool pointAllowed) {
    if (pos + 2 >= text.size() || text[pos] != '0' || (text[pos + 1] != 'x' && text[pos + 1] != 'X'))
        return false;
    const char next = text[pos + 2];
    return isHexDigit(next) || (pointAllowed && next == '.');
}

// A C locale of its own, for the one case from_chars leaves to the caller:
// the exact result of a number beyond the type's range.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

template <class T> std::optional<T> parseFloating(std::string_view text, size_t* used) {
    if (used)
        *used = 0;
    const numberStart s = findStart(text);
    // from_chars takes a minus sign itself; a second sign is no number.
    if (s.pos >= text.size() || text[s.pos] == '-' || text[s.pos] == '+')
        return std::nullopt;
    const char* first = text.data() + s.pos;
    const char* last = text.data() + text.size();
    T value{};
    std::from_chars_result r{first, std::errc::invalid_argument};
    if (hasHexPrefix(text, s.pos, true))
        r = std::from_chars(first + 2, last, value, std::chars_format::hex);
    if (r.ec == std::errc::invalid_argument) // "0x." reads as the 0 before the x
        r = std::from_chars(first, last, value);
    if (r.ec == std::errc::invalid_argument)
        return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        const std::string slice(text.data(), static_cast<size_t>(r.ptr - text.data()));
        if constexpr (std::is_same_v<T, float>)
            value = strtof_l(slice.c_str(), nullptr, cLocale());
        else
            value = strtod_l(slice.c_str(), nullptr, cLocale());
    } else if (s.negative) {
        value = -value;
    }
    if (used)
        *used = static_cast<size_t>(r.ptr - text.data());
    return value;
}

// to_chars without a format: the shortest exact text (integers: all digits).
template <class T> std::string shortestOf(T value) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

} // namespace

std::string fixedText(double value, int decimals) {
    if (decimals < 0)
        decimals = 0;
    if (decimals <= kStackDecimals) {
        char buffer[kFixedDigits + kStackDecimals];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        return std::string(buffer, r.ptr);
    }
    std::string text(kFixedDigits + static_cast<size_t>(decimals), '\0');
    const auto r = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(static_cast<size_t>(r.ptr - text.data()));
    return text;
}

std::string generalText(double value, int significant) {
    if (significant < 1)
        significant = 1;
    // Digits, point, sign and an exponent of up to "e-308"; the digits themselves are
    // bounded by the precision, so a long one goes to the heap.
    std::string text(static_cast<size_t>(significant) + 16, '\0');
    const auto r = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general,
                                 significant);
    text.resize(static_cast<size_t>(r.ptr - text.data()));
    return text;
}

std::string shortestText(double value) {
    return shortestOf(value);
}

std::string shortestText(float value) {
    return shortestOf(value);
}

std::string signedText(int64_t value) {
    return shortestOf(value);
}

std::string unsignedText(uint64_t value) {
    return shortestOf(value);
}

char* unsignedTextInto(char* first, char* last, uint64_t value, int base) {
    const std::to_chars_result result = std::to_chars(first, last, value, base);
    return result.ec == std::errc() ? result.ptr : first;
}

std::optional<double> parseDouble(std::string_view text, size_t* used) {
    return parseFloating<double>(text, used);
}

std::optional<float> parseFloat(std::string_view text, size_t* used) {
    return parseFloating<float>(text, used);
}

std::optional<int64_t> parseInteger(std::string_view text, int base, size_t* used) {
    if (used)
        *used = 0;
    if (base != 0 && (base < 2 || base > 36))
        return std::nullopt;
    const numberStart s = findStart(text);
    size_t pos = s.pos;
    if ((base == 0 || base == 16) && hasHexPrefix(text, pos, false)) {
        base = 16;
        pos += 2;
    } else if (base == 0) {
        base = pos < text.size() && text[pos] == '0' ? 8 : 10;
    }
    // from_chars of an unsigned type takes no sign, so "--1" stays no number.
    uint64_t magnitude = 0;
    const char* first = text.data() + pos;
    const auto r = std::from_chars(first, text.data() + text.size(), magnitude, base);
    if (r.ec == std::errc::invalid_argument)
        return std::nullopt;
    if (used)
        *used = static_cast<size_t>(r.ptr - text.data());
    constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const bool tooLarge = r.ec == std::errc::result_out_of_range;
    if (s.negative) {
        if (tooLarge || magnitude > maxPositive)
            return std::numeric_limits<int64_t>::min();
        return -static_cast<int64_t>(magnitude);
    }
    if (tooLarge || magnitude > maxPositive)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(magnitude);
}

} // namespace kvUtils
