#include "utilities/stringUtils.h"

#include "utilities/numberText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

namespace kvUtils {

namespace {

// Stored password hashes depend on this order: never change it. No "G", which
// separates the words.
constexpr char kDigestAlphabet[] = "0123456789ABCDEFHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
static_assert(sizeof(kDigestAlphabet) - 1 == 62);

// Printable, no space, no quotes or backslash, so the texts survive options
// files and command lines unquoted.
constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                   "!#$%&()*+-./:;<=>?@[]^_{}~";
static_assert(sizeof(kRandomAlphabet) - 1 == 88);

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexDigitValue(char ch) {
    const int c = static_cast<unsigned char>(ch);
    if (c > 0x60)
        return c - 87;
    if (c <= 0x40)
        return c - 48;
    return c - 55;
}

} // namespace

std::string doubleToText(double value, int decimals) {
    std::string text = fixedText(value, std::clamp(decimals, 0, 9));
    if (text.size() > 30)
        text.resize(30);
    return text;
}

std::string trimTrailingZeros(std::string text) {
    if (text.find('.') == std::string::npos)
        return text;
    while (!text.empty()) {
        if (text.back() == '0') {
            text.pop_back();
        } else {
            if (text.back() == '.')
                text.pop_back();
            break;
        }
    }
    return text;
}

std::string zeroPaddedText(int value, uint8_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

std::string toHexText(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "%04X", value & 0xFFFFu);
    return buffer;
}

std::string hexDump(const void* data, uint32_t length) {
    std::string text;
    if (!data || length == 0)
        return text;
    text.reserve(static_cast<size_t>(length) * 2);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) {
        text.push_back(kHexDigits[bytes[i] >> 4]);
        text.push_back(kHexDigits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string hexDump(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        text.push_back(kHexDigits[b >> 4]);
        text.push_back(kHexDigits[b & 0x0F]);
    }
    return text;
}

uint8_t hexPairValue(char high, char low) {
    return static_cast<uint8_t>((16 * hexDigitValue(high) + hexDigitValue(low)) & 0xFF);
}

bool takeHexBytes(std::string& text, uint8_t* destination, size_t count) {
    // Compared by halves so that a huge count cannot overflow.
    if (count > text.size() / 2)
        return false;
    if (count == 0)
        return true;
    if (!destination)
        return false;
    for (size_t i = 0; i < count; ++i)
        destination[i] = hexPairValue(text[2 * i], text[2 * i + 1]);
    text.erase(0, 2 * count);
    return true;
}

double textToDoubleAtof(const char* text) {
    return text ? parseDouble(text).value_or(0.0) : 0.0;
}

double textToDoubleAtof(const std::string& text) {
    return parseDouble(text).value_or(0.0);
}

std::string toLowerCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string toLowerCopy(const char* text) {
    return text ? toLowerCopy(std::string_view(text)) : std::string();
}

std::string toUpperCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string toUpperCopy(const char* data, size_t length) {
    return data ? toUpperCopy(std::string_view(data, length)) : std::string();
}

std::string toUpperCopy(const char* text) {
    return text ? toUpperCopy(std::string_view(text)) : std::string();
}

size_t utf8Length(std::string_view text) {
    size_t count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80)
            pos += 1;
        else if ((b & 0xE0) == 0xC0)
            pos += 2;
        else if ((b & 0xF0) == 0xE0)
            pos += 3;
        else if ((b & 0xF8) == 0xF0)
            pos += 4;
        else
            return 0;
        ++count;
    }
    return count;
}

std::string padLeft(std::string text, size_t width, char fill) {
    if (text.size() < width)
        text.insert(0, width - text.size(), fill);
    return text;
}

std::string padLeft(const char* text, size_t width, char fill) {
    return padLeft(std::string(text ? text : ""), width, fill);
}

std::string padRight(std::string_view text, size_t width, char fill) {
    std::string out(text);
    if (out.size() < width)
        out.append(width - out.size(), fill);
    return out;
}

std::string padRight(const char* text, size_t width, char fill) {
    return padRight(std::string_view(text ? text : ""), width, fill);
}

std::string spacesText(size_t count) {
    return std::string(count, ' ');
}

std::string trimSpaces(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string replaceAll(std::string text, std::string_view search, std::string_view replacement) {
    if (search.empty())
        return text;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
    return text;
}

std::string randomString(uint32_t count) {
    // One engine per thread: no lock, and no thread sees another's sequence.
    thread_local std::mt19937 engine{std::random_device{}()};
    const uint32_t n = count & 0xFFFFu;
    std::string text;
    text.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        text.push_back(kRandomAlphabet[engine() % 88]);
    return text;
}

std::string digestText(const std::array<uint32_t, 4>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        for (uint32_t w = words[i]; w != 0; w /= 62)
            text.push_back(kDigestAlphabet[w % 62]);
        if (i + 1 < words.size())
            text.push_back('G');
    }
    return text;
}

std::string digestText(const uint8_t* digestBytes) {
    std::array<uint32_t, 4> words{};
    if (digestBytes) {
        for (size_t i = 0; i < 4; ++i) {
            const uint8_t* p = digestBytes + 4 * i;
            words[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
    }
    return digestText(words);
}

} // namespace kvUtils
