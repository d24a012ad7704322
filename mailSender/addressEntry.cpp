#include "mailSender/addressEntry.h"

#include "utilities/translationMarks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

namespace mail {

namespace {

// RFC 5321's longest address.
constexpr size_t longestAddress = 254;

// The multi-byte blanks a paste brings (UTF-8): no-break space, the spaces
// U+2000..U+200A, zero-width space, narrow no-break space, word joiner,
// ideographic space, byte order mark.
constexpr std::array<std::string_view, 17> wideBlanks = {
    "\xC2\xA0",     "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\x8B", "\xE2\x80\xAF", "\xE2\x81\xA0", "\xE3\x80\x80", "\xEF\xBB\xBF"};

bool isAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The length of the blank the text starts with; 0 when it starts with none.
size_t blankAtStart(std::string_view text) {
    if (text.empty())
        return 0;
    if (isAsciiBlank(text.front()))
        return 1;
    for (std::string_view blank : wideBlanks)
        if (text.substr(0, blank.size()) == blank)
            return blank.size();
    return 0;
}

size_t blankAtEnd(std::string_view text) {
    if (text.empty())
        return 0;
    if (isAsciiBlank(text.back()))
        return 1;
    for (std::string_view blank : wideBlanks)
        if (text.size() >= blank.size() && text.substr(text.size() - blank.size()) == blank)
            return blank.size();
    return 0;
}

bool holdsBlankOrControl(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F || blankAtStart(text.substr(i)) > 0)
            return true;
    return false;
}

// The pattern with %1, %2 and %3 filled in one pass: an argument that holds "%2" stays as it is.
std::string filled(const std::string& pattern, const std::vector<std::string>& arguments) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const size_t n = i + 1 < pattern.size() ? static_cast<size_t>(pattern[i + 1] - '1') : arguments.size();
        if (pattern[i] == '%' && n < arguments.size()) {
            out += arguments[n];
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

// The mailboxes of an entry, as mail programs read an address list: a comma
// or a semicolon outside quotes and angle brackets ends one, and so does the
// ">" that closes one outside quotes. Blank pieces are dropped; an entry
// that is all blank is one empty piece.
std::vector<std::string> mailboxTexts(const std::string& entry) {
    std::vector<std::string> pieces;
    size_t start = 0;
    bool quoted = false;
    bool bracketed = false;
    const auto cut = [&](size_t end) {
        std::string piece = trimmedEntry(entry.substr(start, end - start));
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    };
    for (size_t i = 0; i < entry.size(); ++i) {
        const char c = entry[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (bracketed) {
            if (c == '>') {
                bracketed = false;
                cut(i + 1);
                start = i + 1;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '<') {
            bracketed = true;
        } else if (c == ',' || c == ';') {
            cut(i);
            start = i + 1;
        }
    }
    cut(entry.size());
    if (pieces.empty())
        pieces.push_back(trimmedEntry(entry));
    return pieces;
}

// A display name as written: quotes dropped, "\\x" read as x, blanks around it trimmed.
std::string displayName(const std::string& text) {
    std::string name;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (quoted && text[i] == '\\' && i + 1 < text.size())
            name.push_back(text[++i]);
        else if (text[i] == '"')
            quoted = !quoted;
        else
            name.push_back(text[i]);
    }
    return trimmedEntry(name);
}

} // namespace

mailbox_t readMailbox(const std::string& text) {
    mailbox_t box;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (quoted && text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && text[i] == '<') {
            const size_t close = text.find('>', i + 1);
            if (close == std::string::npos || !trimmedEntry(text.substr(close + 1)).empty())
                return {};
            box.name = displayName(text.substr(0, i));
            box.address = trimmedEntry(text.substr(i + 1, close - i - 1));
            box.isAddress = address_t::isValidAddress(box.address);
            return box;
        }
    }
    box.address = trimmedEntry(text);
    box.isAddress = address_t::isValidAddress(box.address);
    return box;
}

std::vector<mailbox_t> entryMailboxes(const std::string& entry) {
    std::vector<mailbox_t> boxes;
    for (const std::string& piece : mailboxTexts(entry)) {
        boxes.push_back(readMailbox(piece));
        boxes.back().text = piece;
    }
    return boxes;
}

std::string trimmedEntry(const std::string& text) {
    std::string_view rest(text);
    while (const size_t n = blankAtStart(rest))
        rest.remove_prefix(n);
    while (const size_t n = blankAtEnd(rest))
        rest.remove_suffix(n);
    return std::string(rest);
}

address_t entryAddress(const std::string& name, const std::string& entry, bool hidden) {
    const std::string ownName = trimmedEntry(name);
    const std::vector<mailbox_t> boxes = entryMailboxes(entry);
    // "Archive <archive@example.org>" typed where the address goes, as mail programs write it.
    if (boxes.size() == 1 && boxes.front().isAddress)
        return address_t(ownName.empty() ? boxes.front().name : ownName, boxes.front().address, hidden);
    return address_t(ownName, entry, hidden);
}

std::vector<address_t> entryAddresses(const std::string& name, const std::string& entry, bool hidden) {
    const std::vector<mailbox_t> boxes = entryMailboxes(entry);
    if (boxes.size() < 2 || !std::all_of(boxes.begin(), boxes.end(), [](const mailbox_t& b) { return b.isAddress; }))
        return {entryAddress(name, entry, hidden)};
    std::vector<address_t> recipients;
    for (const mailbox_t& box : boxes)
        recipients.emplace_back(box.name.empty() ? trimmedEntry(name) : box.name, box.address, hidden);
    return recipients;
}

dt::trString whyNotAnAddress(const std::string& entry) {
    if (entryAddress(std::string(), entry, false).isValid())
        return {};
    if (entryMailboxes(entry).size() > 1)
        return KV_TR("mail::address_t", "it holds more than one address");
    const std::string address = trimmedEntry(entry);
    if (address.empty())
        return KV_TR("mail::address_t", "it is empty");
    if (holdsBlankOrControl(address))
        return KV_TR("mail::address_t", "it holds a blank");
    const size_t at = address.find('@');
    if (at == std::string::npos)
        return KV_TR("mail::address_t", "it has no \"@\"");
    if (address.find('@', at + 1) != std::string::npos)
        return KV_TR("mail::address_t", "it has more than one \"@\"");
    if (address.size() > longestAddress)
        return KV_TR("mail::address_t", "it is longer than 254 characters");
    // Whether the part before "@" would do with a domain that surely does.
    if (!address_t::isValidAddress(address.substr(0, at) + "@example.org"))
        return KV_TR("mail::address_t", "the part before \"@\" is not a mailbox name");
    return KV_TR("mail::address_t", "the part after \"@\" is not a domain name such as example.org");
}

std::string quotedEntry(const std::string& entry) {
    std::string out = "\"";
    for (char c : entry) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

std::string invalidEntryText(const std::string& entry,
                             const std::function<std::string(const dt::trString&)>& translate) {
    const std::vector<mailbox_t> boxes = entryMailboxes(entry);
    if (boxes.size() > 1)
        for (const mailbox_t& box : boxes)
            if (!box.isAddress)
                return filled(translate(KV_TR("mail::address_t",
                                              "%1 holds more than one address, and %2 is not an e-mail address: %3")),
                              {quotedEntry(entry), quotedEntry(box.text), translate(whyNotAnAddress(box.text))});
    return filled(translate(KV_TR("mail::address_t", "%1 is not an e-mail address: %2")),
                  {quotedEntry(entry), translate(whyNotAnAddress(entry))});
}

} // namespace mail
