#include "mailSender/mailHeaders.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace mail {

namespace {

// Raw bytes per encoded word: 45 give 60 base64 characters, which with
// "=?UTF-8?B?" and "?=" stay within RFC 2047's 75.
constexpr size_t wordBytes = 45;

bool isPrintableAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

bool isUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
    return out;
}

std::string base64Text(std::string_view bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint32_t(uint8_t(bytes[i + 2]));
        out += {digits[(v >> 18) & 63], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        out += {digits[(v >> 18) & 63], digits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
        out += {digits[(v >> 18) & 63], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
    }
    return out;
}

std::string encodedText(std::string_view text, std::string_view charset) {
    if (isPrintableAscii(text))
        return std::string(text);
    const bool utf8 = charset == "UTF-8" || charset == "utf-8";
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + wordBytes);
        if (utf8)
            while (end < text.size() && end > start + 1 && isUtf8Continuation(uint8_t(text[end])))
                --end;
        if (!out.empty())
            out += "\r\n ";
        out += "=?";
        out += charset;
        out += "?B?";
        out += base64Text(text.substr(start, end - start));
        out += "?=";
        start = end;
    }
    return out;
}

std::string headerPhrase(std::string_view name) {
    if (!isPrintableAscii(name))
        return encodedText(name);
    if (name.find_first_of("()<>[]:;@\\,.\"") == std::string_view::npos)
        return std::string(name);
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string headerAddress(const address_t& address) {
    const std::string name = withoutLineBreaks(address.name());
    const std::string bracketed = address.format(true);
    return name.empty() ? bracketed : headerPhrase(name) + " " + bracketed;
}

std::string dateHeader(std::time_t instant) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&instant, &local);
    const long offsetMinutes = local.tm_gmtoff / 60;
    const long offset = std::labs(offsetMinutes);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday % 7],
                  local.tm_mday, months[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

std::string messageId(const address_t& sender) {
    static std::atomic<uint64_t> sequence{0};
    static const uint64_t processSalt = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }();
    const std::string& address = sender.address();
    const size_t at = address.rfind('@');
    std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
    if (domain.empty()) {
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0)
            domain = host;
        if (domain.empty())
            domain = "localhost";
    }
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char unique[96];
    std::snprintf(unique, sizeof unique, "%llx.%llx.%llx.%lu", static_cast<unsigned long long>(now),
                  static_cast<unsigned long long>(processSalt),
                  static_cast<unsigned long long>(sequence.fetch_add(1) + 1),
                  static_cast<unsigned long>(getpid()));
    return "<" + std::string(unique) + "@" + withoutLineBreaks(domain) + ">";
}

} // namespace mail
