#include "mailSender/mailHeaders.h"

#include "utilities/stringUtils.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace mail {

namespace {

// Raw bytes per encoded word: 45 give 60 base64 characters, which with
// "=?UTF-8?B?" and "?=" stay within RFC 2047's 75.
constexpr size_t wordBytes = 45;


bool isUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// RFC 5322's advice for a line (its limit is 998).
constexpr size_t foldWidth = 78;
// Characters of one RFC 2231 piece: with "filename*12*=" and "; " a piece
// keeps its line within the fold width.
constexpr size_t pieceWidth = 60;

// RFC 2231's attribute characters, which stand for themselves in a value.
bool isAttributeChar(unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c) != nullptr;
}

// The bytes of one UTF-8 character from `at`; a stray byte counts alone.
size_t characterLength(std::string_view text, size_t at) {
    size_t n = 1;
    while (at + n < text.size() && isUtf8Continuation(uint8_t(text[at + n])))
        ++n;
    return n;
}

// One physical line folded at blanks outside quoted strings (a parser may
// keep a fold inside one); `from` is where the first fold may fall (after
// the field name on the header's first line).
void foldLine(std::string_view line, size_t from, std::string& out) {
    while (line.size() > foldWidth) {
        std::vector<size_t> blanks; // where a fold may go
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && quoted) {
                ++i;
                continue;
            }
            if (line[i] == '"')
                quoted = !quoted;
            else if (!quoted && i > from && isBlank(line[i]) && !isBlank(line[i - 1]))
                blanks.push_back(i);
        }
        // The last blank that keeps the line within the width, else the first after it.
        size_t at = std::string_view::npos;
        for (size_t b : blanks)
            if (b <= foldWidth || at == std::string_view::npos)
                at = b;
            else
                break;
        if (at == std::string_view::npos)
            break;
        out.append(line.substr(0, at)).append("\r\n");
        line.remove_prefix(at);
        from = 0;
    }
    out.append(line);
}

} // namespace

bool isPrintableAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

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

std::string headerAddressList(const std::vector<address_t>& addresses) {
    std::string list;
    for (const address_t& a : addresses)
        list += (list.empty() ? "" : ", ") + headerAddress(a);
    return list;
}

std::string asciiFileName(std::string_view fileName) {
    std::string ascii;
    for (size_t at = 0; at < fileName.size();) {
        const size_t n = characterLength(fileName, at);
        const unsigned char first = uint8_t(fileName[at]);
        if (n == 1 && first >= 0x20 && first < 0x7F) {
            if (first == '"' || first == '\\')
                ascii.push_back('\\');
            ascii.push_back(char(first));
        } else {
            ascii.push_back('_');
        }
        at += n;
    }
    return "\"" + ascii + "\"";
}

std::string attachmentDisposition(std::string_view fileName) {
    if (isPrintableAscii(fileName))
        return foldedHeader("Content-Disposition: attachment; filename=" + asciiFileName(fileName));
    std::vector<std::string> pieces;
    std::string encoded;
    for (size_t at = 0; at < fileName.size();) {
        const size_t n = characterLength(fileName, at);
        std::string character;
        for (size_t i = at; i < at + n; ++i) {
            const unsigned char c = uint8_t(fileName[i]);
            if (isAttributeChar(c))
                character.push_back(char(c));
            else
                character += "%" + kvUtils::hexDump(fileName.substr(i, 1));
        }
        // A piece ends between characters: every piece decodes on its own.
        if (!encoded.empty() && encoded.size() + character.size() > pieceWidth) {
            pieces.push_back(std::move(encoded));
            encoded.clear();
        }
        encoded += character;
        at += n;
    }
    if (!encoded.empty())
        pieces.push_back(std::move(encoded));
    std::string header = "Content-Disposition: attachment";
    if (pieces.size() == 1) {
        header += "; filename*=UTF-8''" + pieces.front();
    } else {
        for (size_t i = 0; i < pieces.size(); ++i)
            header += "; filename*" + std::to_string(i) + "*=" + (i == 0 ? "UTF-8''" : "") + pieces[i];
    }
    return foldedHeader(header);
}

std::string foldedHeader(std::string_view line) {
    std::string out;
    const size_t colon = line.find(':');
    size_t from = colon == std::string_view::npos ? 1 : colon + 1;
    while (true) {
        const size_t end = line.find("\r\n");
        foldLine(line.substr(0, end), from, out);
        if (end == std::string_view::npos)
            return out;
        out.append("\r\n");
        line.remove_prefix(end + 2);
        from = 1;
    }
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
