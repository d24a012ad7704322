#include "logControl/logLineText.h"

#include <charconv>
#include <cstdint>

namespace kvLog {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned char deleteCode = 0x7f;
// UTF-8 lead bytes of the C1 controls (U+0080..U+009F) and of U+2028/U+2029.
constexpr unsigned char c1Lead = 0xc2;
constexpr unsigned char c1First = 0x80;
constexpr unsigned char c1Last = 0x9f;
constexpr unsigned char separatorLead = 0xe2;
constexpr unsigned char separatorSecond = 0x80;
constexpr unsigned char lineSeparatorLast = 0xa8;
constexpr unsigned char paragraphSeparatorLast = 0xa9;
constexpr uint32_t separatorBlock = 8192; // U+2000: U+2028 lies 0x28 past it

void appendHex(std::string& out, const char* prefix, uint32_t value, int digits) {
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hexDigits[(value >> shift) & 0xfu];
}

} // namespace

std::string oneLineText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += '\t';
        } else if (byte < firstPrintable || byte == deleteCode) {
            appendHex(out, "\\x", byte, 2);
        } else if (byte == c1Lead && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= c1First &&
                   static_cast<unsigned char>(text[i + 1]) <= c1Last) {
            appendHex(out, "\\u", static_cast<unsigned char>(text[i + 1]), 4);
            ++i;
        } else if (byte == separatorLead && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == separatorSecond &&
                   (static_cast<unsigned char>(text[i + 2]) == lineSeparatorLast ||
                    static_cast<unsigned char>(text[i + 2]) == paragraphSeparatorLast)) {
            appendHex(out, "\\u", separatorBlock + static_cast<unsigned char>(text[i + 2]) - separatorSecond, 4);
            i += 2;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string countText(uint64_t count, std::string_view noun) {
    char buffer[24];
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, count);
    std::string text(buffer, done.ptr);
    text += ' ';
    text += noun;
    if (count != 1)
        text += 's';
    return text;
}

} // namespace kvLog
